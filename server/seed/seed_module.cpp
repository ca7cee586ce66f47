#include "seed/seed_module.h"

#include "auth/account_store.h"
#include "seed/demo_accounts.h"
#include "seed/market_seed.h"

namespace vserver {

bool SeedModule::createSchema(ServerContext &ctx, QString *error)
{
    if (ctx.config.seed != QLatin1String("demo"))
        return true;
    if (AccountStore(*ctx.db).count() > 0)
        return true;
    if (ctx.config.adminEmail.isEmpty() ||
        ctx.config.adminPassword.size() < AccountStore::kMinPasswordLength) {
        *error =
            QStringLiteral("--seed demo needs --admin-email and --admin-password (at least %1 characters)")
                .arg(AccountStore::kMinPasswordLength);
        return false;
    }
    DemoAccounts::Created accounts;
    if (DemoAccounts::create(ctx, ctx.config.seedNumber, &accounts, error) &&
        seedMarket(ctx, accounts.messengerIds, ctx.config.seedNumber, error))
        return true;
    // Accounts decide whether the demo was seeded: take back those made, so that the next start
    // tries the whole demo again instead of leaving it half done.
    AccountStore store(*ctx.db);
    for (const QString &id : QStringList{accounts.adminId} + accounts.staffIds + accounts.messengerIds)
        store.remove(id);
    return false;
}

} // namespace vserver
