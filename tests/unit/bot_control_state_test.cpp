/*
 * Checks BotControlScreenState by handing it replies and comparing what its getters then give.
 * Each table row builds a fresh state, attaches the context made in init() and drives the state by
 * text: loadingAndShownValues runs a list of steps through feed(), while changeReplies sets known
 * lists and a phone number, then passes the reply to one action. The outcome is flattened into one
 * line and compared with the row's text. Messages go another way, through the SnackQueue to the
 * SnackRecorder, and may come a turn of the event loop later, so the tests wait or process events
 * before the last count.
 */
#include "bot/bot_control_screen.h"
#include "common/palette.h"
#include "common/section_context.h"
#include "common/snack_queue.h"
#include "support/snack_recorder.h"

#include <QJsonDocument>
#include <QTest>

// The bot section's state fed replies directly, without a window or a server: when the busy
// indicator ends, what the screen shows before and after each reply, and what each change
// reply does to the values, the phone field and the messages.
class BotControlStateTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    // QtTest pairs a slot ending in `_data` with the slot of the same name and runs the latter
    // once per row, with init() and cleanup() around each run.
    void loadingAndShownValues_data();
    void loadingAndShownValues();
    void changeReplies_data();
    void changeReplies();
    void emptyFieldAsksForNumber();

private:
    using Kind = BotReply<BotSettings>::Kind;

    // Text that does not parse as a JSON object gives an empty object, not an error, so a typing
    // slip in a step acts like `{}` and shows up as defaults in the result.
    static QJsonObject object(const QByteArray &json) { return QJsonDocument::fromJson(json).object(); }

    // One step of a sequence: "settings JSON", "settings error", "settings 404", the same for
    // "status", or "reload".
    static void feed(BotControlScreenState &state, const QString &step)
    {
        const QString what = step.section(' ', 0, 0);
        // Everything after the first space, so JSON with spaces of its own stays whole: "settings
        // error" gives "error", and "reload" gives an empty text.
        const QString rest = step.section(' ', 1);
        if (what == "reload")
            return state.loadSettings();
        if (what == "settings") {
            // For "404" neither branch below touches the reply, so it goes over as
            // default-constructed; the 404 rows expect it to change no value and to leave the busy
            // indicator as it was.
            BotReply<BotSettings> reply;
            if (rest == "error")
                reply = {Kind::Failure, std::nullopt, "Connection refused"};
            else if (rest != "404")
                reply = {Kind::Success, BotSettings::fromJson(object(rest.toUtf8())).value(), {}};
            return state.takeSettingsReply(reply);
        }
        // A step whose first word is neither "reload" nor "settings" ends up here, so a misspelt
        // word is fed as a status. The status wraps the JSON object as it is, while settings must
        // first get through fromJson().
        BotReply<BotStatus> reply;
        if (rest == "error")
            reply = {BotReply<BotStatus>::Kind::Failure, std::nullopt, "Time-out"};
        else if (rest != "404")
            reply = {BotReply<BotStatus>::Kind::Success, BotStatus{object(rest.toUtf8())}, {}};
        state.takeStatusReply(reply);
    }

    // Everything the screen shows, in one line.
    static QString shown(const BotControlScreenState &s)
    {
        // Eight parts joined by bars: toggle text, the three switches as 1 or 0 (contacts,
        // non-contacts, groups), white list, black list, connection, phone number, messages
        // processed, attempts. An empty list leaves nothing between its bars, so "1,0,0|||" means
        // that both lists are empty.
        return QStringList{s.toggleText(),
                           QStringLiteral("%1,%2,%3")
                               .arg(int(s.respondToContacts()))
                               .arg(int(s.respondToNonContacts()))
                               .arg(int(s.respondToGroups())),
                           s.whitelist().join(';'),
                           s.blacklist().join(';'),
                           s.connectionText(),
                           s.phoneNumberText(),
                           s.messagesProcessedText(),
                           s.connectionAttemptsText()}
            .join('|');
    }

    // The section's context without a backend: the replies are fed in by hand.
    std::unique_ptr<SnackQueue> m_queue;
    // Built on *m_queue and so declared after it: members are destroyed in reverse order, which
    // keeps the queue alive for longer than the context.
    std::unique_ptr<SectionContext> m_context;
    std::unique_ptr<SnackRecorder> m_snacks;
};

// Runs before each row, so messages of one row cannot be counted in the next. The queue comes
// first because the context takes a reference to it and the recorder a pointer.
void BotControlStateTest::init()
{
    m_queue = std::make_unique<SnackQueue>(nullptr);
    m_context = std::make_unique<SectionContext>(nullptr, *m_queue, SectionContext::Addresses{});
    m_snacks = std::make_unique<SnackRecorder>(m_queue.get());
}

// The reverse of init(): the recorder and the context go before the queue they were given. The
// state under test is a local of the test function and is already gone by now.
void BotControlStateTest::cleanup()
{
    m_snacks.reset();
    m_context.reset();
    m_queue.reset();
}

void BotControlStateTest::loadingAndShownValues_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<bool>("loading");
    QTest::addColumn<QString>("shown");

    // What a state shows with no reply taken: bot on, answering contacts but neither non-contacts
    // nor groups, both lists empty, not connected.
    const QString defaults = "Bot Activo|1,0,0|||❌ Desconectado|N/A|0|0";
    // Differs from the defaults in each value it names. "respond_to_non_contacts" is left out, so
    // the middle switch in `fromSettings` is the default 0: "0,0,1".
    const QString settings = R"(settings {"bot_enabled":false,"respond_to_contacts":false,)"
                             R"("respond_to_groups":true,"whitelist_numbers":["573001","573002"],)"
                             R"("blacklist_numbers":["1800"]})";
    const QString fromSettings = "Bot Inactivo|0,0,1|573001;573002|1800|❌ Desconectado|N/A|0|0";
    const QString connected = R"(status {"connection_state":"connected","phone_number":"573000000000",)"
                              R"("metrics":{"messagesProcessed":12,"connectionAttempts":3},"uptime":40})";
    const QString fromStatus = "Bot Activo|1,0,0|||✅ Conectado|573000000000|12|3";

    QTest::newRow("opened, no reply yet") << QStringList{} << true << defaults;
    // Good settings alone do not end the busy indicator; a good status does, and so does a
    // settings failure, after which no status need be awaited.
    QTest::newRow("good settings keep the indicator") << QStringList{settings} << true << fromSettings;
    QTest::newRow("empty settings record: defaults")
        << QStringList{"settings {}", "status {}"} << false << defaults;
    QTest::newRow("failed settings end it, defaults shown")
        << QStringList{"settings error"} << false << defaults;
    QTest::newRow("settings 404 changes nothing") << QStringList{"settings 404"} << true << defaults;
    QTest::newRow("first good status ends it") << QStringList{connected} << false << fromStatus;
    QTest::newRow("empty status: not connected, N/A, 0, 0") << QStringList{"status {}"} << false << defaults;
    // Once settings are in, a status that fails or is ignored leaves the indicator on, so the
    // screen goes on waiting for the next status.
    QTest::newRow("failed and 404 status keep it")
        << QStringList{settings, "status error", "status 404"} << true << fromSettings;
    QTest::newRow("settings then status")
        << QStringList{settings, connected} << false
        << "Bot Inactivo|0,0,1|573001;573002|1800|✅ Conectado|573000000000|12|3";
    QTest::newRow("status before settings")
        << QStringList{connected, settings} << false
        << "Bot Inactivo|0,0,1|573001;573002|1800|✅ Conectado|573000000000|12|3";
    QTest::newRow("connected only when exactly so")
        << QStringList{R"(status {"connection_state":"Connected"})"} << false << defaults;
    // Values of the wrong JSON type must not break the getters: a null state counts as not
    // connected, the number 5730 is shown as text, and null metrics read as 0 and 0.
    QTest::newRow("nulls and numbers in the status")
        << QStringList{R"(status {"connection_state":null,"phone_number":5730,"metrics":null})"} << false
        << "Bot Activo|1,0,0|||❌ Desconectado|5730|0|0";
    QTest::newRow("failed status keeps the last one shown")
        << QStringList{connected, "status error", "status 404"} << false << fromStatus;
    // Reloading turns the indicator back on but clears nothing: the values of the last status stay
    // on show until new replies come.
    QTest::newRow("reload goes back to loading") << QStringList{connected, "reload"} << true << fromStatus;
    QTest::newRow("reload, good settings: waits for the status")
        << QStringList{connected, "reload", settings} << true
        << "Bot Inactivo|0,0,1|573001;573002|1800|✅ Conectado|573000000000|12|3";
    // An empty status replaces the earlier one as a whole instead of being merged into it:
    // connected, 573000000000, 12 and 3 go back to not connected, N/A, 0 and 0.
    QTest::newRow("reload, good settings, next status")
        << QStringList{connected, "reload", settings, "status {}"} << false << fromSettings;
    QTest::newRow("reload, failed settings: values kept")
        << QStringList{settings, connected, "reload", "settings error"} << false
        << "Bot Inactivo|0,0,1|573001;573002|1800|✅ Conectado|573000000000|12|3";
}

void BotControlStateTest::loadingAndShownValues()
{
    QFETCH(QStringList, steps);
    QFETCH(bool, loading);
    QFETCH(QString, shown);

    BotControlScreenState state;
    state.setContext(m_context.get());
    for (const QString &step : steps)
        feed(state, step);
    QCOMPARE(state.loading(), loading);
    // The class name is needed here because the fetched column `shown` hides the static function
    // of the same name.
    QCOMPARE(BotControlStateTest::shown(state), shown);
    // Nothing the status or settings do raises a message, not even one a turn of the event loop
    // later.
    QCoreApplication::processEvents();
    QCOMPARE(m_snacks->texts(), QStringList{});
}

void BotControlStateTest::changeReplies_data()
{
    // What was done, how the reply ended, and what it carried. Lists start as white "111",
    // black "999"; the field holds "573001" (the number sent) unless `typedLater` says that it
    // was changed while the request was out.
    QTest::addColumn<QString>("action");
    // Carried as an int because each BotReply<T> names its own Kind; the `reply` lambda casts it
    // to the Kind of the reply type it builds.
    QTest::addColumn<int>("kind"); // BotReply kind
    // Independent of `kind`: a failed reply may still carry a value, and the state must then take
    // the value and report the error as well.
    QTest::addColumn<bool>("withValue");
    QTest::addColumn<QString>("typedLater");
    // Expected: toggle text, switches, white list, black list, field, messages as "colour text".
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QStringList>("messages");

    const int ok = int(Kind::Success), ignored = int(Kind::Ignored), failed = int(Kind::Failure);
    // The replies carry just "Unexpected reply"; the "Error: " in front has to come from the
    // state.
    const QString error = "Error: Unexpected reply";

    QTest::newRow("toggle: new state and its message")
        << "toggle" << ok << true << ""
        << "Bot Inactivo|1,0,0|111|999|573001" << QStringList{"green Bot desactivado"};
    QTest::newRow("toggle without message: state taken, then the error")
        << "toggle" << failed << true << ""
        << "Bot Inactivo|1,0,0|111|999|573001" << QStringList{"red " + error};
    QTest::newRow("toggle failed") << "toggle" << failed << false << ""
                                   << "Bot Activo|1,0,0|111|999|573001" << QStringList{"red " + error};
    QTest::newRow("toggle 404") << "toggle" << ignored << false << ""
                                << "Bot Activo|1,0,0|111|999|573001" << QStringList{};

    QTest::newRow("switch flipped, saved")
        << "groups" << ok << true << ""
        << "Bot Activo|1,0,1|111|999|573001" << QStringList{"green Configuración actualizada"};
    // The switch moves when it is set, before the reply, and a failure does not move it back, so
    // the third figure stays 1.
    QTest::newRow("switch flipped, failed: keeps its new position")
        << "groups" << failed << false << ""
        << "Bot Activo|1,0,1|111|999|573001" << QStringList{"red " + error};
    QTest::newRow("switch flipped, 404: keeps it, silently")
        << "groups" << ignored << false << ""
        << "Bot Activo|1,0,1|111|999|573001" << QStringList{};
    QTest::newRow("contacts switched off")
        << "contacts" << ok << true << ""
        << "Bot Activo|0,0,0|111|999|573001" << QStringList{"green Configuración actualizada"};

    // The emptied field is the last part, hence the line that ends in a bar: "111;573001|999|".
    QTest::newRow("white add: list replaced, field emptied")
        << "add white" << ok << true << ""
        << "Bot Activo|1,0,0|111;573001|999|" << QStringList{"green Número agregado"};
    QTest::newRow("black add: list replaced, field emptied")
        << "add black" << ok << true << ""
        << "Bot Activo|1,0,0|111|999;573001|" << QStringList{"green Número agregado"};
    QTest::newRow("add without message: list and emptied field, then the error")
        << "add white" << failed << true << ""
        << "Bot Activo|1,0,0|111;573001|999|" << QStringList{"red " + error};
    QTest::newRow("add failed: field kept")
        << "add black" << failed << false << ""
        << "Bot Activo|1,0,0|111|999|573001" << QStringList{"red " + error};
    QTest::newRow("add 404: nothing changes, nothing shown")
        << "add white" << ignored << false << ""
        << "Bot Activo|1,0,0|111|999|573001" << QStringList{};
    // The field is emptied when it still holds the number that was sent. Here 573001 was sent and
    // 573009 typed since, so the list gains the first and the field keeps the second.
    QTest::newRow("add while another number was typed: that one stays")
        << "add white" << ok << true << "573009"
        << "Bot Activo|1,0,0|111;573001|999|573009" << QStringList{"green Número agregado"};

    // The reply brings an empty list, so nothing stands between the bars where "111" was. It
    // carries no message either: the text shown is the state's own, and differs by list.
    QTest::newRow("white remove: list replaced, field kept")
        << "remove white" << ok << true << ""
        << "Bot Activo|1,0,0||999|573001" << QStringList{"green Removido de lista blanca"};
    QTest::newRow("black remove") << "remove black" << ok << true << ""
                                  << "Bot Activo|1,0,0|111||573001"
                                  << QStringList{"green Removido de lista negra"};
    QTest::newRow("remove failed") << "remove white" << failed << false << ""
                                   << "Bot Activo|1,0,0|111|999|573001" << QStringList{"red " + error};
    QTest::newRow("remove 404") << "remove black" << ignored << false << ""
                                << "Bot Activo|1,0,0|111|999|573001" << QStringList{};
}

void BotControlStateTest::changeReplies()
{
    QFETCH(QString, action);
    QFETCH(int, kind);
    QFETCH(bool, withValue);
    QFETCH(QString, typedLater);
    QFETCH(QString, expected);
    QFETCH(QStringList, messages);

    BotControlScreenState state;
    state.setContext(m_context.get());
    // Sets the two lists and nothing else, so the toggle and the switches start from their
    // defaults, "Bot Activo|1,0,0".
    state.takeSettingsReply(
        {Kind::Success,
         BotSettings::fromJson(object(R"({"whitelist_numbers":["111"],"blacklist_numbers":["999"]})"))
             .value(),
         {}});
    state.setPhoneNumber("573001");

    // Builds the BotReply that fits the type of `value`, so one lambda serves toggles, switches
    // and lists. The value is attached on `withValue` alone, and the error text when the reply
    // counts itself as failed.
    const auto reply = [&](auto value) {
        using Reply = BotReply<decltype(value)>;
        Reply r{typename Reply::Kind(kind), std::nullopt, {}};
        if (withValue)
            r.value = value;
        if (r.failed())
            r.error = "Unexpected reply";
        return r;
    };
    const auto list = action.section(' ', 1) == "white" ? BotControlScreenState::PhoneList::White
                                                        : BotControlScreenState::PhoneList::Black;
    if (action == "toggle") {
        // The message is filled in for a success only, which makes the row with a failed kind and
        // a value the case of a new state that came without its message.
        state.takeToggleReply(reply(BotToggleResult{
            false, withValue && kind == int(Kind::Success) ? QStringLiteral("Bot desactivado") : QString()}));
    } else if (action == "groups" || action == "contacts") {
        // Each call flips a default, groups from 0 to 1 and contacts from 1 to 0, so the result
        // shows whether the new position outlived the reply.
        action == "groups" ? state.setRespondToGroups(true) : state.setRespondToContacts(false);
        state.takeResponseTypesReply(reply(std::monostate{}));
    } else if (action.startsWith("add")) {
        // Stands for typing while the request is out, so it must come after the first number was
        // set and before the reply is taken.
        if (!typedLater.isEmpty())
            state.setPhoneNumber(typedLater);
        const QStringList before =
            list == BotControlScreenState::PhoneList::White ? state.whitelist() : state.blacklist();
        // The number sent is passed along with the reply, since the field may hold another by now.
        // The list in the reply is complete, old entries included: "111" becomes "111;573001".
        state.takeAddReply(list, "573001",
                           reply(BotListResult{before + QStringList{"573001"}, "Número agregado"}));
    } else {
        state.takeRemoveReply(list, reply(BotListResult{{}, {}}));
    }

    const QString shown =
        QStringList{state.toggleText(),
                    QStringLiteral("%1,%2,%3")
                        .arg(int(state.respondToContacts()))
                        .arg(int(state.respondToNonContacts()))
                        .arg(int(state.respondToGroups())),
                    state.whitelist().join(';'), state.blacklist().join(';'), state.phoneNumber()}
            .join('|');
    QCOMPARE(shown, expected);

    // Waits for the messages to reach the recorder. With none expected it passes at once, which is
    // why the count is checked again after the events below have run.
    QTRY_COMPARE(m_snacks->messages().size(), messages.size());
    // No other message follows: none waits in the queue, not even one a turn of the event loop
    // later.
    QCoreApplication::processEvents();
    QCOMPARE(m_snacks->messages().size(), messages.size());
    QCOMPARE(m_queue->pending(), 0);
    for (qsizetype i = 0; i < messages.size(); ++i) {
        const SnackRecorder::Message &message = m_snacks->messages().at(i);
        // A colour other than the two expected is given by its own name, so a failed comparison
        // shows which one was used.
        const QString colour = message.background == Palette::green() ? "green"
                               : message.background == Palette::red() ? "red"
                                                                      : message.background.name();
        QCOMPARE(colour + ' ' + message.text, messages.at(i));
        QCOMPARE(message.durationMs, 2000);
    }
}

// The first add, with the field empty, must raise the orange message; the second, with a space in
// it, must add none and leave the field as typed.
void BotControlStateTest::emptyFieldAsksForNumber()
{
    BotControlScreenState state;
    state.setContext(m_context.get());
    state.addToWhitelist();
    state.setPhoneNumber(" ");
    state.addToBlacklist(); // a space is a number as typed: no message here
    QTRY_COMPARE(m_snacks->messages().size(), 1);
    QCOMPARE(m_snacks->messages().at(0).text, QStringLiteral("Ingresa un número de teléfono"));
    QCOMPARE(m_snacks->messages().at(0).background, Palette::orange());
    QCOMPARE(m_snacks->messages().at(0).durationMs, 2000);
    QCOMPARE(state.phoneNumber(), QStringLiteral(" "));
}

// Supplies main() with an application object, which the event loop needs. The include below it is
// required because a Q_OBJECT class declared in a .cpp file has its moc output compiled along with
// it.
QTEST_MAIN(BotControlStateTest)
#include "bot_control_state_test.moc"
