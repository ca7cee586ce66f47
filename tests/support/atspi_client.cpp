/*
 * Builds D-Bus messages in small helpers, sends them over the accessibility bus and turns the
 * replies into plain Qt values. AtspiClient::connect has to succeed first, because the other calls
 * go through the m_bus it sets up. Requests are sent asynchronously and collected with answer(),
 * which lets tree() put many on the wire before it waits; read() is a tree of one node. Key
 * synthesis and event registration go to the registry as blocking calls. Text changes arrive as
 * signals, which AtspiTextRecorder stores until textChanges() is asked for them.
 */
#include "support/atspi_client.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QUuid>
#include <functional>
#include <utility>

namespace {

const QString kAccessible = QStringLiteral("org.a11y.atspi.Accessible");
const QString kComponent = QStringLiteral("org.a11y.atspi.Component");
const QString kAction = QStringLiteral("org.a11y.atspi.Action");
const QString kText = QStringLiteral("org.a11y.atspi.Text");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
// Serves both as the registry's bus name and as the interface that RegisterEvent is called on.
const QString kRegistry = QStringLiteral("org.a11y.atspi.Registry");
const QString kRootPath = QStringLiteral("/org/a11y/atspi/accessible/root");

// A program may be slow to answer on a loaded machine; one that takes this long is stuck.
constexpr int kCallTimeoutMs = 20000;

// AtspiKeySynthType
constexpr uint kKeySym = 3;
constexpr uint kKeyString = 4;

// Only builds the message and sends nothing, so the caller chooses between a blocking and an
// asynchronous send.
QDBusMessage call(const AtspiRef &ref, const QString &interface, const QString &method,
                  QVariantList arguments = {})
{
    QDBusMessage message = QDBusMessage::createMethodCall(ref.service, ref.path.path(), interface, method);
    message.setArguments(std::move(arguments));
    return message;
}

// The reply to Get carries the value inside a D-Bus variant, which answer() takes off again.
QDBusMessage property(const AtspiRef &ref, const QString &interface, const QString &name)
{
    return call(ref, kProperties, QStringLiteral("Get"), {interface, name});
}

// Decodes an array of (bus name, object path) structures, the form in which GetChildren lists
// objects.
QList<AtspiRef> refsFrom(const QVariant &value)
{
    QList<AtspiRef> refs;
    // const matters here: on a non-const QDBusArgument, beginStructure() picks the overload that
    // writes instead of the one that reads.
    const auto argument = value.value<QDBusArgument>();
    argument.beginArray();
    while (!argument.atEnd()) {
        AtspiRef ref;
        argument.beginStructure();
        argument >> ref.service >> ref.path;
        argument.endStructure();
        refs << ref;
    }
    argument.endArray();
    return refs;
}

// Accepts both forms an array of numbers may come in: a list already converted, or a raw
// QDBusArgument still to be streamed out. The type check keeps a raw argument on the streaming
// path even if a conversion to the list is registered.
QList<uint> uintsFrom(const QVariant &value)
{
    if (value.canConvert<QList<uint>>() && value.userType() != qMetaTypeId<QDBusArgument>())
        return value.value<QList<uint>>();
    QList<uint> numbers;
    const auto argument = value.value<QDBusArgument>();
    argument >> numbers;
    return numbers;
}

QRect rectFrom(const QVariant &value)
{
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    const auto argument = value.value<QDBusArgument>();
    argument.beginStructure();
    argument >> x >> y >> width >> height;
    argument.endStructure();
    return QRect(x, y, width, height);
}

// Keeps the order of the reply, because the position of a name is the index DoAction takes.
// Description and key binding are dropped, but must still be read to get through the structure.
QStringList actionNamesFrom(const QVariant &value)
{
    QStringList names;
    const auto argument = value.value<QDBusArgument>();
    argument.beginArray();
    while (!argument.atEnd()) {
        QString name;
        QString description;
        QString keys;
        argument.beginStructure();
        argument >> name >> description >> keys;
        argument.endStructure();
        names << name;
    }
    argument.endArray();
    return names;
}

// The first argument of a reply, unwrapped from the variant a property comes in; nothing for an
// error.
std::optional<QVariant> answer(QDBusPendingCall &pending)
{
    pending.waitForFinished();
    const QDBusMessage reply = pending.reply();
    // An error, a timeout and a reply without arguments all end here, so a caller can't tell them
    // apart from the result alone.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    QVariant value = reply.arguments().constFirst();
    if (value.userType() == qMetaTypeId<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value;
}

} // namespace

// Receives the bus's object:text-changed signals: (detail, start, length, the text, sender).
class AtspiTextRecorder : public QObject {
    Q_OBJECT

public:
    // One entry per signal, as "path detail text", for example "/org/a11y/atspi/accessible/7
    // insert a".
    QStringList texts;

public slots:
    // Takes the whole message instead of its arguments, since the path of the object that changed
    // is found only there.
    void changed(const QDBusMessage &message)
    {
        const QVariantList arguments = message.arguments();
        // The text is at index 3, so a shorter signal is ignored.
        if (arguments.size() >= 4)
            texts << message.path() + QLatin1Char(' ') + arguments.at(0).toString() + QLatin1Char(' ') +
                         arguments.at(3).value<QDBusVariant>().variant().toString();
    }
};

// Gives, for example, push button "Save" in frame "Main"; the part from "in" on is left out when
// where is empty.
QString AtspiNode::describe() const
{
    QString text = role + QStringLiteral(" \"") + name + QLatin1Char('"');
    if (!where.isEmpty())
        text += QStringLiteral(" in ") + where;
    return text;
}

// Works in two hops: the session bus is asked for the address of the accessibility bus, which is
// then opened as m_bus. error is written without a check, so it must not be null.
bool AtspiClient::connect(const QByteArray &sessionAddress, QString *error)
{
    // connectToBus hands back an existing connection when the name is already in use, so a fresh
    // id keeps clients, and repeated calls, from sharing one.
    const QString id = QUuid::createUuid().toString(QUuid::Id128);
    m_session =
        QDBusConnection::connectToBus(QString::fromUtf8(sessionAddress), QStringLiteral("session-") + id);
    if (!m_session.isConnected()) {
        *error = QStringLiteral("cannot reach the session bus: ") + m_session.lastError().message();
        return false;
    }
    QDBusMessage ask =
        QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                       QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress"));
    const QDBusMessage reply = m_session.call(ask, QDBus::Block, kCallTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        *error = QStringLiteral("no accessibility bus on the session: ") + reply.errorMessage();
        return false;
    }
    m_bus = QDBusConnection::connectToBus(reply.arguments().constFirst().toString(),
                                          QStringLiteral("a11y-") + id);
    if (!m_bus.isConnected()) {
        *error = QStringLiteral("cannot reach the accessibility bus: ") + m_bus.lastError().message();
        return false;
    }
    return true;
}

// The children of the registry's root are the running applications. They are asked for their names
// one after another and the first exact match wins; one that doesn't answer is passed over.
std::optional<AtspiRef> AtspiClient::application(const QString &name) const
{
    const AtspiRef registry{kRegistry, QDBusObjectPath(kRootPath)};
    QDBusPendingCall children =
        m_bus.asyncCall(call(registry, kAccessible, QStringLiteral("GetChildren")), kCallTimeoutMs);
    const std::optional<QVariant> listed = answer(children);
    if (!listed)
        return std::nullopt;
    for (const AtspiRef &app : refsFrom(*listed)) {
        QDBusPendingCall named =
            m_bus.asyncCall(property(app, kAccessible, QStringLiteral("Name")), kCallTimeoutMs);
        if (const std::optional<QVariant> appName = answer(named); appName && appName->toString() == name)
            return app;
    }
    return std::nullopt;
}

// With a limit of 1 tree() stops after ref itself: its children are listed in the node but not
// read. tree() starts from an empty where, so the caller's text is put in afterwards.
std::optional<AtspiNode> AtspiClient::read(const AtspiRef &ref, const QString &where) const
{
    const QList<AtspiNode> nodes = tree(ref, 1);
    if (nodes.isEmpty())
        return std::nullopt;
    AtspiNode node = nodes.constFirst();
    node.where = where;
    return node;
}

QList<AtspiNode> AtspiClient::tree(const AtspiRef &root, int limit) const
{
    // Read level by level, every call of a level sent before the first answer is awaited: one
    // round trip per level instead of one per call.
    QList<AtspiNode> all;
    QList<std::pair<AtspiRef, QString>> level{{root, QString()}};
    while (!level.isEmpty() && all.size() < limit) {
        // Cuts the last level to what is still allowed: with a limit of 10, 7 nodes read and 6
        // waiting, 3 are kept. The limit also ends the walk if objects name each other as
        // children.
        if (all.size() + level.size() > limit)
            level.resize(limit - all.size());
        // The aggregate below is filled by position, so the order of these members must match the
        // order of the calls there.
        struct Pending {
            QDBusPendingCall roleId, role, name, description, states, children, interfaces;
        };
        QList<Pending> first;
        for (const auto &[ref, where] : std::as_const(level)) {
            first.append(
                {m_bus.asyncCall(call(ref, kAccessible, QStringLiteral("GetRole")), kCallTimeoutMs),
                 m_bus.asyncCall(call(ref, kAccessible, QStringLiteral("GetRoleName")), kCallTimeoutMs),
                 m_bus.asyncCall(property(ref, kAccessible, QStringLiteral("Name")), kCallTimeoutMs),
                 m_bus.asyncCall(property(ref, kAccessible, QStringLiteral("Description")), kCallTimeoutMs),
                 m_bus.asyncCall(call(ref, kAccessible, QStringLiteral("GetState")), kCallTimeoutMs),
                 m_bus.asyncCall(call(ref, kAccessible, QStringLiteral("GetChildren")), kCallTimeoutMs),
                 m_bus.asyncCall(call(ref, kAccessible, QStringLiteral("GetInterfaces")), kCallTimeoutMs)});
        }
        QList<AtspiNode> read;
        for (qsizetype i = 0; i < level.size(); ++i) {
            Pending &p = first[i];
            // The role name doubles as the sign of life: an object that fails to give it is left
            // out, and its children with it.
            const std::optional<QVariant> role = answer(p.role);
            if (!role)
                continue; // gone meanwhile
            AtspiNode node;
            node.ref = level[i].first;
            node.where = level[i].second;
            node.role = role->toString();
            // An invalid QVariant converts to 0, an empty string or an empty list, so one failed
            // call leaves that field at its default and the node is kept.
            node.roleId = answer(p.roleId).value_or(QVariant()).toUInt();
            node.name = answer(p.name).value_or(QVariant()).toString();
            node.description = answer(p.description).value_or(QVariant()).toString();
            if (const std::optional<QVariant> states = answer(p.states)) {
                const QList<uint> words = uintsFrom(*states);
                // The state set comes as 32-bit words, low word first: {0x2000000, 1} sets bits 25
                // (Showing) and 32. Widening to 64 bits before the shift is needed, as shifting a
                // 32-bit value by 32 is undefined; the bound of 2 prevents a shift by 64.
                for (qsizetype w = 0; w < words.size() && w < 2; ++w)
                    node.states |= quint64(words[w]) << (32 * w);
            }
            if (const std::optional<QVariant> children = answer(p.children))
                node.children = refsFrom(*children);
            node.interfaces = answer(p.interfaces).value_or(QVariant()).toStringList();
            read << node;
        }

        // What only some objects have, asked of those that say they have it.
        struct Extra {
            // An empty optional means the call was not made. QDBusPendingCall has no default
            // constructor, so the list below could not be created without it.
            std::optional<QDBusPendingCall> extents, actions, text;
        };
        // Runs parallel to read, not to level, because objects that are gone have already been
        // dropped.
        QList<Extra> second(read.size());
        for (qsizetype i = 0; i < read.size(); ++i) {
            const AtspiNode &node = read[i];
            if (node.interfaces.contains(kComponent))
                second[i].extents = m_bus.asyncCall(
                    call(node.ref, kComponent, QStringLiteral("GetExtents"), {QVariant::fromValue(uint(0))}),
                    kCallTimeoutMs);
            if (node.interfaces.contains(kAction))
                second[i].actions =
                    m_bus.asyncCall(call(node.ref, kAction, QStringLiteral("GetActions")), kCallTimeoutMs);
            if (node.interfaces.contains(kText))
                second[i].text = m_bus.asyncCall(call(node.ref, kText, QStringLiteral("GetText"), {0, -1}),
                                                 kCallTimeoutMs);
        }
        QList<std::pair<AtspiRef, QString>> next;
        for (qsizetype i = 0; i < read.size(); ++i) {
            AtspiNode &node = read[i];
            if (second[i].extents) {
                if (const std::optional<QVariant> extents = answer(*second[i].extents))
                    node.extents = rectFrom(*extents);
            }
            if (second[i].actions) {
                if (const std::optional<QVariant> actions = answer(*second[i].actions))
                    node.actions = actionNamesFrom(*actions);
            }
            // If the object has the interface but the call fails, text holds an empty string; it
            // stays unset only where the interface is absent.
            if (second[i].text)
                node.text = answer(*second[i].text).value_or(QVariant()).toString();
            // Builds the path handed to the children, such as frame "Main" > push button "Save";
            // an unnamed object adds its role alone.
            const QString here =
                (node.where.isEmpty() ? QString() : node.where + QStringLiteral(" > ")) + node.role +
                (node.name.isEmpty() ? QString() : QStringLiteral(" \"") + node.name + QLatin1Char('"'));
            for (const AtspiRef &child : std::as_const(node.children))
                next.append({child, here});
            all << node;
        }
        level = next;
    }
    return all;
}

// DoAction takes an index, so the list is fetched anew for each call and the name looked up in it,
// case-sensitively. error must not be null.
bool AtspiClient::doAction(const AtspiRef &ref, const QString &action, QString *error) const
{
    QDBusPendingCall listed =
        m_bus.asyncCall(call(ref, kAction, QStringLiteral("GetActions")), kCallTimeoutMs);
    const std::optional<QVariant> names = answer(listed);
    if (!names) {
        *error = QStringLiteral("it has no actions");
        return false;
    }
    const QStringList actions = actionNamesFrom(*names);
    const qsizetype index = actions.indexOf(action);
    if (index < 0) {
        *error = QStringLiteral("it has no action \"%1\" (it has: %2)")
                     .arg(action, actions.join(QStringLiteral(", ")));
        return false;
    }
    // The index is narrowed to int because a qsizetype would be sent as a 64-bit integer, which is
    // another D-Bus signature.
    QDBusPendingCall done =
        m_bus.asyncCall(call(ref, kAction, QStringLiteral("DoAction"), {int(index)}), kCallTimeoutMs);
    const std::optional<QVariant> result = answer(done);
    // The object may also answer false without any D-Bus error; the message after the colon is
    // then empty.
    if (!result || !result->toBool()) {
        *error = QStringLiteral("the action \"%1\" failed: %2").arg(action, done.reply().errorMessage());
        return false;
    }
    return true;
}

// True only if the object itself answered true; an error or a timeout counts as false.
bool AtspiClient::grabFocus(const AtspiRef &ref) const
{
    QDBusPendingCall done =
        m_bus.asyncCall(call(ref, kComponent, QStringLiteral("GrabFocus")), kCallTimeoutMs);
    const std::optional<QVariant> result = answer(done);
    return result && result->toBool();
}

namespace {

// type decides which argument counts: kKeySym uses the number, kKeyString the string, and the
// other is filled with a neutral value. A true result means that the registry replied, not that a
// program has handled the key yet.
bool generate(const QDBusConnection &bus, int keycode, const QString &keystring, uint type)
{
    QDBusMessage message = QDBusMessage::createMethodCall(
        kRegistry, QStringLiteral("/org/a11y/atspi/registry/deviceeventcontroller"),
        QStringLiteral("org.a11y.atspi.DeviceEventController"), QStringLiteral("GenerateKeyboardEvent"));
    message.setArguments({keycode, keystring, QVariant::fromValue(type)});
    const QDBusMessage reply = bus.call(message, QDBus::Block, kCallTimeoutMs);
    return reply.type() == QDBusMessage::ReplyMessage;
}

} // namespace

bool AtspiClient::pressKey(quint32 keysym) const
{
    return generate(m_bus, int(keysym), QString(), kKeySym);
}

bool AtspiClient::typeText(const QString &text) const
{
    return generate(m_bus, 0, text, kKeyString);
}

// A new recorder replaces the old one, so earlier texts are dropped; destroying the old object
// also ends its signal connection. The slot is connected before the event is registered, so the
// first announcements are not missed.
bool AtspiClient::recordTextChanges()
{
    m_recorder = std::make_shared<AtspiTextRecorder>();
    // Empty service and path match any sender and any object.
    if (!m_bus.connect(QString(), QString(), QStringLiteral("org.a11y.atspi.Event.Object"),
                       QStringLiteral("TextChanged"), m_recorder.get(), SLOT(changed(QDBusMessage))))
        return false;
    // A program announces an event only while the registry says someone listens for it.
    QDBusMessage message = QDBusMessage::createMethodCall(
        kRegistry, QStringLiteral("/org/a11y/atspi/registry"), kRegistry, QStringLiteral("RegisterEvent"));
    message.setArguments({QStringLiteral("object:text-changed")});
    return m_bus.call(message, QDBus::Block, kCallTimeoutMs).type() == QDBusMessage::ReplyMessage;
}

// Empty before recordTextChanges(). Signals are delivered through the event loop, so a caller has
// to let it run before new texts appear here.
QStringList AtspiClient::textChanges() const
{
    return m_recorder ? m_recorder->texts : QStringList();
}

#include "atspi_client.moc"
