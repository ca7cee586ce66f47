#pragma once

// What an assistive tool (a screen reader, switch access, speech control) sees of a program and
// does with it, over the accessibility bus (AT-SPI 2 on D-Bus): the tree of objects a program
// publishes, each with its role, name, states, screen extents, actions and text; their actions
// run, the keyboard focus moved and keys typed as such a tool does. Speaks the bus itself over
// QtDBus, so it needs nothing but the bus.

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

// One object on the bus: the program's bus name and the object's path.
struct AtspiRef {
    QString service;
    QDBusObjectPath path;

    bool operator==(const AtspiRef &other) const { return service == other.service && path == other.path; }
};

// The AT-SPI states a check reads (AtspiStateType).
enum class AtspiState : int {
    Checked = 4,
    Enabled = 8,
    Focusable = 11,
    Focused = 12,
    Sensitive = 24,
    Showing = 25,
    Visible = 30,
};

// An object as read at one moment.
struct AtspiNode {
    AtspiRef ref;
    QString role;    // the role's name: "push button", "text", "list", …
    uint roleId = 0; // AtspiRole: 40 is a password field, whose role name some bridges leave "text"
    QString name;
    QString description;
    quint64 states = 0;
    QRect extents; // on the screen; empty where the object gives none
    QStringList actions;
    QStringList interfaces;
    std::optional<QString> text; // the Text interface's whole text, where it has one
    QList<AtspiRef> children;
    // Where it sits: its ancestors' role and name, for a failure message.
    QString where;

    bool has(AtspiState state) const { return states & (quint64(1) << int(state)); }
    bool isPassword() const { return roleId == 40; }
    bool showing() const { return has(AtspiState::Showing) && has(AtspiState::Visible); }
    // The name and role a failure names it by, with where it sits.
    QString describe() const;
};

class AtspiTextRecorder;

class AtspiClient {
public:
    // Connects to the accessibility bus of the D-Bus session at `sessionAddress`, as a tool
    // does: it asks the session's org.a11y.Bus where that bus is.
    bool connect(const QByteArray &sessionAddress, QString *error);

    // The program registered under that application name, once it has registered.
    std::optional<AtspiRef> application(const QString &name) const;

    // Reads one object; nothing once it is gone.
    std::optional<AtspiNode> read(const AtspiRef &ref, const QString &where = QString()) const;

    // Every object under `root`, depth first, root first. Stops after `limit` objects.
    QList<AtspiNode> tree(const AtspiRef &root, int limit = 20000) const;

    // The first object under `root` (depth first) that `match` accepts.
    template<typename Match> std::optional<AtspiNode> find(const AtspiRef &root, Match match) const
    {
        for (const AtspiNode &node : tree(root)) {
            if (match(node))
                return node;
        }
        return std::nullopt;
    }

    // Runs the object's action of that name ("Press", "Toggle", "SetFocus", …), as a tool does
    // by its index; false, with why in *error, when it has no such action or the call failed.
    bool doAction(const AtspiRef &ref, const QString &action, QString *error) const;

    // Moves the keyboard focus to the object (Component.GrabFocus).
    bool grabFocus(const AtspiRef &ref) const;

    // Presses and releases a key, given by its X keysym, through the registry's device event
    // controller, as tools that type for their user do.
    bool pressKey(quint32 keysym) const;
    // Types the text key by key.
    bool typeText(const QString &text) const;

    // From now on, keeps what every text change the program announces says (the "insert" and
    // "delete" of object:text-changed, as a reader echoes typing).
    bool recordTextChanges();
    QStringList textChanges() const;

private:
    QDBusConnection m_session{QString()};
    QDBusConnection m_bus{QString()};
    std::shared_ptr<AtspiTextRecorder> m_recorder;
};

// X keysyms the tests press.
namespace Keysym {
constexpr quint32 Tab = 0xff09;
constexpr quint32 Return = 0xff0d;
constexpr quint32 Escape = 0xff1b;
constexpr quint32 KeypadEnter = 0xff8d;
constexpr quint32 Space = 0x20;
constexpr quint32 Down = 0xff54;
constexpr quint32 BackSpace = 0xff08;
constexpr quint32 End = 0xff57;
} // namespace Keysym
