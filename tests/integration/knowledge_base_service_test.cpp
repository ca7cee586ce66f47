// The knowledge base against velora-server: every row through the row cap in priority order,
// and each write followed by its reload (add, edit, switch, delete) as the table then holds
// it; a write that fails leaves the list alone; the entry dialog and the section's state on
// top of the same service.

#include "common/iso_date_time.h"
#include "common/palette.h"
#include "common/section_context.h"
#include "knowledge_base/knowledge_base_dialog.h"
#include "knowledge_base/knowledge_base_screen.h"
#include "knowledge_base/knowledge_base_service.h"
#include "support/console_fixture.h"

#include <QSignalSpy>
#include <QTest>
#include <ctime>
#include <optional>

namespace {

const QString kTable = KnowledgeBaseService::table;

// The priority is a QJsonValue so that a test can pass null. All rows share one creation time, so
// it cannot decide the order between them.
QJsonObject row(const QString &id, const QJsonValue &priority, const QString &keywords = QStringLiteral("k"))
{
    return QJsonObject{{"id", id},
                       {"keywords", keywords},
                       {"answer", "Respuesta " + id},
                       {"priority", priority},
                       {"created_at", "2026-01-10T08:00:00+00:00"}};
}

QStringList idsOf(const QList<KnowledgeBaseEntry> &entries)
{
    QStringList ids;
    for (const KnowledgeBaseEntry &entry : entries)
        ids.append(entry.id());
    return ids;
}

// Gives a copy, which stays valid when a reload replaces the list. Callers that dereference the
// result directly count on the id being there.
std::optional<KnowledgeBaseEntry> find(const QList<KnowledgeBaseEntry> &entries, const QString &id)
{
    for (const KnowledgeBaseEntry &entry : entries) {
        if (entry.id() == id)
            return entry;
    }
    return std::nullopt;
}

// The instant a stored timestamp names.
qint64 instantOf(const QJsonValue &stored)
{
    // Compares moments rather than text, since one instant can be written with different offsets.
    // A value that does not parse gives -1, which no time used here equals.
    const auto parsed = IsoDateTime::parse(stored.toString());
    return parsed ? parsed->instantMicros() : -1;
}

} // namespace

// The tests share one console and one table, and Qt Test runs them in the order declared. Rows
// left by one are there for the next, and failedWritesLeaveTheList needs the list not to be empty,
// so adding or moving a test can change what later ones see.
class KnowledgeBaseServiceTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void loadsEveryRowByPriority();
    void writesThenReloads();
    void dialogSavesAndCloses();
    void screenFiltersAndWrites();
    void failedWritesLeaveTheList();

private:
    Result<void> wait(const std::function<void(KnowledgeBaseService::Done)> &start);
    // The instance the dialog and the screen use as well, so the clock set on it counts for their
    // writes, and their results can be read from its list.
    KnowledgeBaseService *service() { return m_console.app()->sections()->shared<KnowledgeBaseService>(); }

    ConsoleFixture m_console;
    // Read through the clock at each write, so a test moves time on by adding to it; 60'000'000 is
    // one minute.
    qint64 m_now = 1772738531123000; // 2026-03-05T19:22:11.123Z
};

void KnowledgeBaseServiceTest::initTestCase()
{
    // A console far from UTC: "updated_at" must still name the instant it was written at.
    qputenv("TZ", "America/Bogota");
    // The zone must be set and taken up before the console starts, so that the whole run happens
    // in it.
    tzset();
    // A cap of three rows per answer makes the client fetch a longer table in several pages.
    QVERIFY(m_console.start([](vserver::ServerConfig &config) { config.maxRows = 3; }));
    service()->setClock([this] { return m_now; });
}

// Clears the messages but not the table or the service's list, so waitFor(1) means the first
// message of the current test.
void KnowledgeBaseServiceTest::init()
{
    m_console.snacks->clear();
}

// Turns a call with a callback into one that returns its result, running the event loop meanwhile.
// After 15 seconds it gives a failure, "no answer", so a callback that is not called shows up as a
// failed check and not as a hang.
Result<void> KnowledgeBaseServiceTest::wait(const std::function<void(KnowledgeBaseService::Done)> &start)
{
    std::optional<Result<void>> outcome;
    start([&](Result<void> r) { outcome.emplace(std::move(r)); });
    if (!QTest::qWaitFor([&] { return outcome.has_value(); }, 15000))
        return Result<void>::failure(QStringLiteral("no answer"));
    return *outcome;
}

void KnowledgeBaseServiceTest::loadsEveryRowByPriority()
{
    // Inserted out of order, so the order read back has to come from the query. The priority of
    // "big" is 2 to the power of 60, too large for 32 bits.
    QVERIFY(m_console.insert(kTable, {row("p10", 10), row("none1", QJsonValue::Null), row("p90", 90),
                                      row("p-5", -5), row("p50", 50), row("none2", QJsonValue::Null),
                                      row("p70", 70), row("big", QJsonValue(qint64(1) << 60))}));
    QList<bool> loadingAtNotification;
    // The connection's context. It is declared after the list the lambda fills, so it is destroyed
    // first and the connection ends before that list goes.
    QObject listener;
    connect(service(), &KnowledgeBaseService::changed, &listener,
            [&] { loadingAtNotification.append(service()->isLoading()); });

    const Result<void> loaded = wait([&](auto done) { service()->loadEntries(this, done); });
    QVERIFY2(loaded.ok(), qPrintable(loaded.error()));
    // One notification with the flag up at the start and one with it down at the end. The pages in
    // between (3, 3 and 2 rows) do not announce themselves.
    QCOMPARE(loadingAtNotification, (QList<bool>{true, false}));
    // Eight rows through a cap of three; rows without a priority read as 50 but come last.
    const QStringList ids = idsOf(service()->entries());
    // Minus five is still a priority, so it comes after 10 but before the rows that have none.
    QCOMPARE(ids.mid(0, 6), (QStringList{"big", "p90", "p70", "p50", "p10", "p-5"}));
    // Compared as a set, because the order between two rows without a priority is not what this
    // test is about.
    QCOMPARE(QSet<QString>(ids.begin() + 6, ids.end()), (QSet<QString>{"none1", "none2"}));
    QCOMPARE(service()->entries().first().priority(), qint64(1) << 60);
    // The last row reads as 50 and yet stands behind -5: the order comes from the stored null, not
    // from the number shown in its place.
    QCOMPARE(service()->entries().last().priority(), 50);
}

// Follows a single entry through its life, from adding to deleting, and looks at both the stored
// row and the reloaded list after the steps.
void KnowledgeBaseServiceTest::writesThenReloads()
{
    // Added: the backend gives the id and the creation time, the reload brings them in.
    const KnowledgeBaseEntry draft(QString(), "envio, entrega", "En 48 horas", 75, true, std::nullopt, 0);
    Result<void> done = wait([&](auto d) { service()->addEntry(draft, this, d); });
    QVERIFY2(done.ok(), qPrintable(done.error()));
    std::optional<KnowledgeBaseEntry> added;
    // The callback carries no id, so the new row is found by its keywords, which no row inserted
    // before shares.
    for (const KnowledgeBaseEntry &entry : service()->entries()) {
        if (entry.keywords() == draft.keywords())
            added = entry;
    }
    QVERIFY(added);
    QVERIFY(!added->id().isEmpty());
    QCOMPARE(added->priority(), 75);
    QVERIFY(!added->hasCategory());
    const QJsonObject stored = *m_console.row(kTable, added->id());
    QVERIFY(stored.value("category").isNull());
    // Holds although the console runs in Bogota time, because the stored text names its offset and
    // the comparison is between instants.
    QCOMPARE(instantOf(stored.value("updated_at")), m_now);
    // Kept as the raw value, so that the check after the edit notices even a rewrite of the same
    // moment in another form.
    const QJsonValue createdAt = stored.value("created_at");
    QVERIFY(createdAt.isString());

    // Edited by its key, whatever id the entry carries; created_at stays, updated_at moves.
    m_now += 60'000'000;
    const KnowledgeBaseEntry edited("not-this-one", "envio", "En 24 horas", 80, true, "shipping", 0);
    done = wait([&](auto d) { service()->updateEntry(added->id(), edited, this, d); });
    QVERIFY2(done.ok(), qPrintable(done.error()));
    QJsonObject after = *m_console.row(kTable, added->id());
    QCOMPARE(after.value("created_at"), createdAt);
    QCOMPARE(instantOf(after.value("updated_at")), m_now);
    QCOMPARE(after.value("keywords").toString(), "envio");
    QCOMPARE(after.value("category").toString(), "shipping");
    const std::optional<KnowledgeBaseEntry> reloaded = find(service()->entries(), added->id());
    QVERIFY(reloaded);
    QCOMPARE(reloaded->answer(), "En 24 horas");
    // The edited entry carried a creation time of 0. The list still shows the stored one, so that
    // 0 was not written.
    QCOMPARE(reloaded->createdAtMicros(), added->createdAtMicros());

    // Edited to have no category: written as null.
    const KnowledgeBaseEntry uncategorised("", "envio", "En 24 horas", 80, true, std::nullopt, 0);
    done = wait([&](auto d) { service()->updateEntry(added->id(), uncategorised, this, d); });
    QVERIFY(done.ok());
    QVERIFY(m_console.row(kTable, added->id())->value("category").isNull());
    // Taken after the last edit, which wrote the column again; this is the value the switch must
    // leave alone.
    const QJsonValue updatedAt = m_console.row(kTable, added->id())->value("updated_at");

    // Switched off: "active" and nothing else, so "updated_at" stays as it was.
    m_now += 60'000'000;
    // The clock is a minute further on by now, so an "updated_at" sent along with the switch would
    // differ from the one kept above.
    done = wait([&](auto d) { service()->toggleActive(added->id(), false, this, d); });
    QVERIFY2(done.ok(), qPrintable(done.error()));
    after = *m_console.row(kTable, added->id());
    QCOMPARE(after.value("active").toBool(), false);
    QCOMPARE(after.value("updated_at"), updatedAt);
    QCOMPARE(find(service()->entries(), added->id())->active(), false);

    // Deleted: gone from the table and from the reloaded list.
    const qsizetype before = service()->entries().size();
    done = wait([&](auto d) { service()->deleteEntry(added->id(), this, d); });
    QVERIFY2(done.ok(), qPrintable(done.error()));
    // row() finds nothing for the id in the table itself, which shows that the entry was not
    // merely dropped from the list.
    QVERIFY(!m_console.row(kTable, added->id()));
    QVERIFY(!find(service()->entries(), added->id()));
    // Exactly one fewer, so the delete took no other row with it.
    QCOMPARE(service()->entries().size(), before - 1);
}

void KnowledgeBaseServiceTest::dialogSavesAndCloses()
{
    // Without an entry the dialog creates one; given an entry, as further down, it edits that one.
    KnowledgeBaseDialogState dialog(std::nullopt, m_console.context());
    QSignalSpy closing(&dialog, &KnowledgeBaseDialogState::closeRequested);
    dialog.setKeywords(QStringLiteral("  horario, abierto "));
    dialog.setAnswer(QStringLiteral("Abrimos a las 8"));
    dialog.setPriority(QStringLiteral(" 65 "));
    dialog.setCategory(QStringLiteral("  horarios  "));
    dialog.save();
    // save() returns while the write is still out, with the flag already up.
    QVERIFY(dialog.saving());
    QTRY_COMPARE_WITH_TIMEOUT(closing.count(), 1, 15000);
    QVERIFY(!dialog.saving());
    QVERIFY(m_console.snacks->waitFor(1));
    QCOMPARE(m_console.snacks->texts(), QStringList{"Entrada creada"});
    QCOMPARE(m_console.snacks->messages().first().background, QColor::fromRgba(palette::green));
    // Saved as trimmed, and already in the reloaded list when the dialog closes.
    std::optional<KnowledgeBaseEntry> saved;
    for (const KnowledgeBaseEntry &entry : service()->entries()) {
        // The outer spaces are gone and the one after the comma stays: the text is trimmed at its
        // ends, not squeezed inside.
        if (entry.keywords() == QLatin1String("horario, abierto"))
            saved = entry;
    }
    QVERIFY(saved);
    // The typed text " 65 " becomes the number 65, so spaces around it are no error.
    QCOMPARE(saved->priority(), 65);
    QCOMPARE(saved->categoryText(), "horarios");

    KnowledgeBaseDialogState edit(saved, m_console.context());
    QSignalSpy editClosing(&edit, &KnowledgeBaseDialogState::closeRequested);
    // A category of spaces trims to nothing, which must be stored as no category and not as an
    // empty one.
    edit.setCategory(QStringLiteral("   "));
    edit.setActive(false);
    edit.save();
    QTRY_COMPARE_WITH_TIMEOUT(editClosing.count(), 1, 15000);
    // Messages add up within a test, so the edit's message is the second.
    QVERIFY(m_console.snacks->waitFor(2));
    QCOMPARE(m_console.snacks->texts().last(), "Entrada actualizada");
    const std::optional<KnowledgeBaseEntry> updated = find(service()->entries(), saved->id());
    QVERIFY(updated);
    QVERIFY(!updated->hasCategory());
    QVERIFY(!updated->active());
}

void KnowledgeBaseServiceTest::screenFiltersAndWrites()
{
    // Written straight to the table, so the service does not know these rows until the screen
    // loads.
    QVERIFY(m_console.insert(kTable, {row("s1", 5, "ENVIO rapido"), row("s2", 4, "pago")}));
    KnowledgeBaseScreenState screen;
    screen.setContext(m_console.context());
    // The list of the last visit shows at once, before any load.
    QCOMPARE(screen.shownEntries().size(), service()->entries().size());
    screen.loadEntries();
    // Waits for the row rather than for the flag, since the new row is what proves that the load
    // arrived.
    QTRY_VERIFY_WITH_TIMEOUT(find(screen.shownEntries(), "s1").has_value(), 15000);
    QVERIFY(!screen.loading());

    screen.setSearchText(QStringLiteral("envio r"));
    // The search ignores case and spans words: "envio r" finds "ENVIO rapido".
    QCOMPARE(idsOf(screen.shownEntries()), QStringList{"s1"});
    screen.setSearchText(QStringLiteral("nada de esto"));
    QVERIFY(screen.shownEntries().isEmpty());
    QCOMPARE(screen.emptyText(), "No se encontraron resultados");
    screen.setSearchText(QString());
    QCOMPARE(idsOf(screen.shownEntries()), idsOf(service()->entries()));
    // The list is not empty here, so the wording follows the search text alone: with a search it
    // says nothing was found, without one that there are no entries.
    QCOMPARE(screen.emptyText(), "No hay entradas");

    // Switched off: after both reloads the card reads "INACTIVO".
    screen.setEntryActive(QStringLiteral("s2"), false);
    QTRY_VERIFY_WITH_TIMEOUT(!find(screen.shownEntries(), "s2")->active(), 15000);
    // The row's position is looked up next, and a reload still running could move it.
    QTRY_VERIFY(!screen.loading());
    const int s2Row = int(idsOf(screen.shownEntries()).indexOf("s2"));
    QCOMPARE(screen.entries()->data(screen.entries()->index(s2Row), KnowledgeBaseListModel::StateLabelRole),
             "INACTIVO");

    // Deleted: the green message, then the list without it.
    screen.deleteEntry(QStringLiteral("s1"));
    // The message can come before the list is up to date, so the row's absence is waited for
    // separately below.
    QVERIFY(m_console.snacks->waitFor(1));
    QCOMPARE(m_console.snacks->texts(), QStringList{"Entrada eliminada"});
    QTRY_VERIFY_WITH_TIMEOUT(!find(screen.shownEntries(), "s1").has_value(), 15000);
    QVERIFY(!find(service()->entries(), "s1"));
}

// Takes the server away and brings it back, to see that a failed write costs neither the list nor
// what was typed.
void KnowledgeBaseServiceTest::failedWritesLeaveTheList()
{
    const QList<KnowledgeBaseEntry> before = service()->entries();
    QVERIFY(!before.isEmpty());
    const KnowledgeBaseEntry first = before.first();
    // Noted before the stop, because the client keeps the address it was given and the server has
    // to come back on the same port.
    const quint16 port = m_console.server().server().port();
    m_console.server().stop();

    // No reload follows a failed write: the flag never rises and the list stays.
    QSignalSpy notified(service(), &KnowledgeBaseService::changed);
    Result<void> done = wait([&](auto d) { service()->deleteEntry(first.id(), this, d); });
    QVERIFY(!done.ok());
    QVERIFY(!done.error().isEmpty());
    // No signal at all means that neither the flag nor the list changed, not even for a moment.
    QCOMPARE(notified.count(), 0);
    QCOMPARE(service()->entries(), before);

    // The dialog stays as typed and can be saved again.
    KnowledgeBaseDialogState dialog(first, m_console.context());
    QSignalSpy closing(&dialog, &KnowledgeBaseDialogState::closeRequested);
    dialog.setKeywords(QStringLiteral("nuevo texto"));
    dialog.setPriority(QStringLiteral("-3"));
    dialog.save();
    QVERIFY(dialog.saving());
    // The flag has to fall after a failure too, or the dialog could not be saved again.
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.saving(), 15000);
    QVERIFY(m_console.snacks->waitFor(1));
    QVERIFY2(m_console.snacks->texts().first().startsWith("Error: "),
             qPrintable(m_console.snacks->texts().first()));
    // The prefix "Error: " is seven characters long, so a longer text has a reason behind it.
    QVERIFY(m_console.snacks->texts().first().size() > 7);
    QCOMPARE(m_console.snacks->messages().first().background, QColor::fromRgba(palette::red));
    // A failed save must not ask to close, as that would lose the text.
    QCOMPARE(closing.count(), 0);
    QCOMPARE(dialog.keywords(), "nuevo texto");
    QCOMPARE(dialog.priority(), "-3");
    QCOMPARE(service()->entries(), before);

    // Back up, the same dialog saves.
    QVERIFY(m_console.server().restart(port));
    // Nothing is typed again: the fields kept from the failed attempt are what gets written now.
    dialog.save();
    QTRY_COMPARE_WITH_TIMEOUT(closing.count(), 1, 15000);
    QCOMPARE(find(service()->entries(), first.id())->keywords(), "nuevo texto");
    // A negative priority is accepted, and the text "-3" arrives in the list as that number.
    QCOMPARE(find(service()->entries(), first.id())->priority(), -3);
}

// A core application is enough, because the dialog and the screen are used here through their
// state objects and no window is opened.
QTEST_GUILESS_MAIN(KnowledgeBaseServiceTest)
#include "knowledge_base_service_test.moc"
