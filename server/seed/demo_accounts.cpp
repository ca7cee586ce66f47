/*
 * Creates the demo's accounts through AccountStore in a fixed order: the admin, then staff, then
 * messengers. One seeded generator supplies ids and phones in turn, so each value depends on how
 * many draws came before it. Passwords stay outside that sequence. The first account refused ends
 * the run, with the reason in error and the ids made so far left in created.
 */
#include "seed/demo_accounts.h"

#include "auth/account_store.h"
#include "core/jwt.h"

#include <QJsonObject>
#include <QRandomGenerator>
#include <QUuid>
#include <openssl/rand.h>

namespace vserver {

namespace {

struct Person {
    const char *name; // nullptr: the account carries no name at all
    const char *role;
    bool disabled;
};

// A row's place matters here and in the messengers' table: inserting or moving one changes the ids
// and phones of the accounts created after it.
constexpr Person kStaff[] = {
    {"Laura Méndez", "Vendedor", false},
    {"Andrés Castillo", "Despachador", false},
    {"Valentina Rojas", "Vendedor", false},
};

constexpr Person kMessengers[] = {
    {"Carlos Gómez", "Mensajero", false},
    {"María Fernanda López", "Mensajero", false},
    {"Juan Pablo Herrera", "Mensajero", false},
    {"Diana Torres", "Mensajero", true},
    {nullptr, "Mensajero", false},
    {"Santiago Ramírez", "mensajero", false},
    {"Camila Vargas", "Mensajero", false},
    {"Felipe Moreno", "Mensajero", false},
};

// Four 32-bit draws fill the 16 bytes. The masks keep the low four bits of byte 6 and the low six
// of byte 8, so 0xab becomes 0x4b and 0xff becomes 0xbf.
QString uuidFrom(QRandomGenerator &random)
{
    QByteArray bytes(16, '\0');
    random.fillRange(reinterpret_cast<quint32 *>(bytes.data()), 4);
    bytes[6] = char((bytes[6] & 0x0f) | 0x40); // version 4
    bytes[8] = char((bytes[8] & 0x3f) | 0x80); // RFC 4122 variant
    return QUuid::fromRfc4122(bytes).toString(QUuid::WithoutBraces);
}

// Upper bounds are exclusive, so phones run from 300-000-0000 to 329-999-9999. Zero padding keeps
// the width: 15, 42 and 7 give 315-042-0007.
QString phoneFrom(QRandomGenerator &random)
{
    return QStringLiteral("3%1-%2-%3")
        .arg(random.bounded(0, 3) * 10 + random.bounded(0, 10), 2, 10, QLatin1Char('0'))
        .arg(random.bounded(0, 1000), 3, 10, QLatin1Char('0'))
        .arg(random.bounded(0, 10000), 4, 10, QLatin1Char('0'));
}

// Drawn from OpenSSL, not the seeded generator, because anyone knowing the seed number could
// otherwise work the passwords out. 18 bytes encode to 24 characters without padding.
QString randomPassword()
{
    QByteArray bytes(18, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char *>(bytes.data()), int(bytes.size())) != 1)
        return {};
    return QString::fromLatin1(jwt::base64UrlEncode(bytes));
}

// Sets id only once the account is stored, and error only when it is refused.
bool createPerson(AccountStore &accounts, QRandomGenerator &random, const Person &person, QString *id,
                  QString *error)
{
    NewAccount account;
    account.id = uuidFrom(random);
    account.phone = phoneFrom(random);
    account.password = randomPassword();
    // As create_user makes them: the name in app_metadata too, where the order history reads it.
    if (person.name) {
        account.userMetadata.insert(QStringLiteral("name"), QString::fromUtf8(person.name));
        account.appMetadata.insert(QStringLiteral("name"), QString::fromUtf8(person.name));
    }
    account.appMetadata.insert(QStringLiteral("role"), QString::fromUtf8(person.role));
    account.userMetadata.insert(QStringLiteral("role"), QString::fromUtf8(person.role));
    account.userMetadata.insert(QStringLiteral("is_disabled"), person.disabled);
    const AccountStore::Outcome outcome = accounts.create(account);
    if (!outcome.ok()) {
        *error = QStringLiteral("demo account %1: %2").arg(account.phone, outcome.message);
        return false;
    }
    *id = account.id;
    return true;
}

} // namespace

bool DemoAccounts::create(ServerContext &ctx, quint32 seedNumber, Created *created, QString *error)
{
    QRandomGenerator random(seedNumber);
    AccountStore accounts(*ctx.db);

    // The admin takes the first id and no phone; another draw here would shift the values of the
    // accounts that follow.
    NewAccount admin;
    admin.id = uuidFrom(random);
    admin.email = ctx.config.adminEmail;
    admin.password = ctx.config.adminPassword;
    admin.appMetadata = QJsonObject{{QStringLiteral("role"), QStringLiteral("admin")},
                                    {QStringLiteral("name"), QStringLiteral("Administrador Velora")}};
    admin.userMetadata = QJsonObject{{QStringLiteral("role"), QStringLiteral("admin")},
                                     {QStringLiteral("full_name"), QStringLiteral("Administrador Velora")}};
    const AccountStore::Outcome outcome = accounts.create(admin);
    if (!outcome.ok()) {
        *error = QStringLiteral("demo admin: ") + outcome.message;
        return false;
    }
    created->adminId = admin.id;

    for (const Person &person : kStaff) {
        QString id;
        if (!createPerson(accounts, random, person, &id, error))
            return false;
        created->staffIds << id;
    }
    for (const Person &person : kMessengers) {
        QString id;
        if (!createPerson(accounts, random, person, &id, error))
            return false;
        created->messengerIds << id;
    }
    return true;
}

} // namespace vserver
