// Knowledge base entries read from rows and written back (every fall-back, every way a row is
// unreadable, the written keys in order), the search over a fixed list, and the card texts.

#include "common/iso_date_time.h"
#include "knowledge_base/knowledge_base_entry.h"
#include "knowledge_base/knowledge_base_list_model.h"
#include "knowledge_base/knowledge_base_service.h"

#include <QJsonDocument>
#include <QTest>
#include <ctime>
#include <limits>

namespace {

// Turns a fixture into the object that fromJson takes. Broken JSON ends the run through qFatal,
// because a typo would otherwise give an empty object, and a refusal test could then fail or pass
// for the wrong reason.
QJsonObject object(const QByteArray &json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError)
        qFatal("bad fixture %s: %s", json.constData(), qPrintable(error.errorString()));
    return document.object();
}

// Builds an active entry from the fields the search rows care about. The rest stay fixed: creation
// time 0, priority 50 unless given, and no category unless given.
KnowledgeBaseEntry entry(const QString &id, const QString &keywords, const QString &answer,
                         std::optional<QString> category = std::nullopt, qint64 priority = 50)
{
    return KnowledgeBaseEntry(id, keywords, answer, priority, true, std::move(category), 0);
}

// The same word is planted in three places: "envio" in the keywords of "ship", "ENVÍO" with an
// accent in the answer of "pay", and "envio" as the category of "hours". A query for it therefore
// shows which fields are searched and how letters are compared. Changing one of these texts can
// change the result of several rows.
const QList<KnowledgeBaseEntry> kEntries{
    entry("ship", "envio, entrega, delivery", "Enviamos a todo el país en 48 horas.", "shipping", 90),
    entry("pay", "pago, tarjeta", "Aceptamos tarjeta y transferencia. El ENVÍO se paga aparte.", "payments"),
    entry("hours", "horario", "Abrimos de lunes a sábado.", "envio"),
    entry("returns", "devolución,cambio", "Tienes 30 días para devolver tu pedido."),
};

// Keeps the list's order, so comparing the ids also checks the order in which the search returns
// its entries.
QStringList idsOf(const QList<KnowledgeBaseEntry> &entries)
{
    QStringList ids;
    for (const KnowledgeBaseEntry &e : entries)
        ids.append(e.id());
    return ids;
}

} // namespace

// Qt Test pairs a slot with the "_data" slot of the same name and runs it once for each row added
// there. A slot without such a partner, like cardTexts, runs once.
class KnowledgeBaseEntryTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void readsRows_data();
    void readsRows();
    void refusesRows_data();
    void refusesRows();
    void writesRecord_data();
    void writesRecord();
    void searches_data();
    void searches();
    void cardTexts();
};

// Qt Test calls this once, before the first test and its data, so the zone is set before a record
// is written.
void KnowledgeBaseEntryTest::initTestCase()
{
    // "updated_at" is the local wall clock with its offset, which names the instant wherever the
    // console runs.
    qputenv("TZ", "America/Bogota");
    // Makes the C library read TZ again; without it a zone loaded earlier could stay in force.
    // Bogotá is at UTC-5, which is where the "-05:00" in the written records comes from.
    tzset();
}

void KnowledgeBaseEntryTest::readsRows_data()
{
    QTest::addColumn<QByteArray>("row");
    QTest::addColumn<QString>("keywords");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<qint64>("priority");
    QTest::addColumn<bool>("active");
    QTest::addColumn<QString>("category"); // "-" for none
    QTest::addColumn<qint64>("createdAt");

    // Microseconds since 1970: 1709648531 seconds for 14:22:11 UTC, then 123000 for the .123. The
    // rows below write this one instant in several forms and expect the same number.
    const qint64 created = 1709648531123000; // 2024-03-05T14:22:11.123Z
    // Priority 80 and active false both differ from the fall-backs 50 and true, so a reader that
    // ignored these columns would fail here.
    QTest::newRow("every column")
        << QByteArray(R"({"id":"k1","keywords":"envio, entrega","answer":"En 48 horas","priority":80,)"
                      R"("active":false,"category":"shipping","created_at":"2024-03-05T14:22:11.123+00:00",)"
                      R"("updated_at":"2024-03-06T10:00:00+00:00"})")
        << "envio, entrega"
        << "En 48 horas" << qint64(80) << false << "shipping" << created;
    // Shows the fall-backs for missing columns: empty keywords and answer, priority 50, active,
    // and no category.
    QTest::newRow("only the required columns")
        << QByteArray(R"({"id":"k2","created_at":"2024-03-05T14:22:11.123Z"})") << ""
        << "" << qint64(50) << true << "-" << created;
    // A null counts as a missing column and not as a wrong type. The time is in PostgreSQL's form,
    // with a blank for the "T" and an offset of hours only.
    QTest::newRow("nulls fall back")
        << QByteArray(R"({"id":"k3","keywords":null,"answer":null,"priority":null,"active":null,)"
                      R"("category":null,"created_at":"2024-03-05 14:22:11.123+00"})")
        << ""
        << "" << qint64(50) << true << "-" << created;
    // The smallest 64-bit number must be accepted. An empty category is kept as a category of its
    // own, apart from "-", which stands for none.
    QTest::newRow("64-bit priority, empty category")
        << QByteArray(R"({"id":"k4","priority":-9223372036854775808,"category":"",)"
                      R"("created_at":"2024-03-05T14:22:11.123Z"})")
        << ""
        << "" << std::numeric_limits<qint64>::min() << true << "" << created;
    // A double cannot hold 9223372036854775807 and would round it up to 9223372036854775808, so
    // this row fails if the priority passes through a double on its way.
    QTest::newRow("largest priority")
        << QByteArray(R"({"id":"k5","priority":9223372036854775807,"created_at":"2024-03-05T14:22:11.123Z"})")
        << ""
        << "" << std::numeric_limits<qint64>::max() << true << "-" << created;
}

void KnowledgeBaseEntryTest::readsRows()
{
    QFETCH(QByteArray, row);
    QFETCH(QString, keywords);
    QFETCH(QString, answer);
    QFETCH(qint64, priority);
    QFETCH(bool, active);
    QFETCH(QString, category);
    QFETCH(qint64, createdAt);

    const Result<KnowledgeBaseEntry> read = KnowledgeBaseEntry::fromJson(object(row));
    // On failure this leaves the function and prints the reader's own message, so value() below is
    // not reached for a refused row.
    QVERIFY2(read.ok(), qPrintable(read.error()));
    const KnowledgeBaseEntry &e = read.value();
    QCOMPARE(e.id(), object(row).value("id").toString());
    QCOMPARE(e.keywords(), keywords);
    QCOMPARE(e.answer(), answer);
    QCOMPARE(e.priority(), priority);
    QCOMPARE(e.active(), active);
    QCOMPARE(e.hasCategory(), category != "-");
    // category() is an optional, and reading through it when it is empty would be undefined, hence
    // the guard. The line above has already compared presence itself.
    if (e.hasCategory())
        QCOMPARE(*e.category(), category);
    QCOMPARE(e.createdAtMicros(), createdAt);
}

void KnowledgeBaseEntryTest::refusesRows_data()
{
    QTest::addColumn<QByteArray>("row");
    QTest::addColumn<QString>("error");

    // A valid creation time, appended to the rows that test another field. Without it those rows
    // could be refused for the missing "created_at" instead of the fault they are about.
    const QByteArray created = R"("created_at":"2024-03-05T14:22:11Z")";
    // The two id rows expect "of a knowledge base entry", since there is no usable id to name.
    // Later rows name the entry as "k".
    QTest::newRow("no id") << QByteArray("{" + created + "}")
                           << R"(Exception: "id" of a knowledge base entry is missing)";
    QTest::newRow("numeric id") << QByteArray(R"({"id":7,)" + created + "}")
                                << R"(Exception: "id" of a knowledge base entry is not a text)";
    QTest::newRow("no created_at") << QByteArray(R"({"id":"k"})")
                                   << R"(Exception: "created_at" of knowledge base entry k is missing)";
    QTest::newRow("created_at no date")
        << QByteArray(R"({"id":"k","created_at":"ayer"})")
        << R"(Exception: "created_at" of knowledge base entry k is not a date-time)";
    // A number gets the same message as unreadable text: "created_at" has one wording for both,
    // while the other fields name the type they expected.
    QTest::newRow("created_at a number")
        << QByteArray(R"({"id":"k","created_at":1709648531})")
        << R"(Exception: "created_at" of knowledge base entry k is not a date-time)";
    QTest::newRow("priority as text")
        << QByteArray(R"({"id":"k","priority":"80",)" + created + "}")
        << R"(Exception: "priority" of knowledge base entry k is not a whole number)";
    // A fraction is refused and not rounded, so 80.5 becomes neither 80 nor 81.
    QTest::newRow("priority with a fraction")
        << QByteArray(R"({"id":"k","priority":80.5,)" + created + "}")
        << R"(Exception: "priority" of knowledge base entry k is not a whole number)";
    // This is 2 to the power of 63, one more than the largest qint64. It must be refused, not
    // wrapped to a negative number or cut to the maximum.
    QTest::newRow("priority past 64 bits")
        << QByteArray(R"({"id":"k","priority":9223372036854775808,)" + created + "}")
        << R"(Exception: "priority" of knowledge base entry k is not a whole number)";
    QTest::newRow("priority a boolean")
        << QByteArray(R"({"id":"k","priority":true,)" + created + "}")
        << R"(Exception: "priority" of knowledge base entry k is not a whole number)";
    // Neither the text "true" nor the number 1 in the next row is converted: only a JSON boolean,
    // a null or a missing column is accepted.
    QTest::newRow("active as text") << QByteArray(R"({"id":"k","active":"true",)" + created + "}")
                                    << R"(Exception: "active" of knowledge base entry k is not a boolean)";
    QTest::newRow("active as number") << QByteArray(R"({"id":"k","active":1,)" + created + "}")
                                      << R"(Exception: "active" of knowledge base entry k is not a boolean)";
    QTest::newRow("keywords a list") << QByteArray(R"({"id":"k","keywords":["envio"],)" + created + "}")
                                     << R"(Exception: "keywords" of knowledge base entry k is not a text)";
    QTest::newRow("answer a number") << QByteArray(R"({"id":"k","answer":5,)" + created + "}")
                                     << R"(Exception: "answer" of knowledge base entry k is not a text)";
    QTest::newRow("category an object") << QByteArray(R"({"id":"k","category":{},)" + created + "}")
                                        << R"(Exception: "category" of knowledge base entry k is not a text)";
}

void KnowledgeBaseEntryTest::refusesRows()
{
    QFETCH(QByteArray, row);
    QFETCH(QString, error);

    const Result<KnowledgeBaseEntry> read = KnowledgeBaseEntry::fromJson(object(row));
    QVERIFY(!read.ok());
    QCOMPARE(read.error(), error);
}

// The records hold neither the id nor the creation time 5 given to each entry. The current time is
// passed in as a value, which keeps the expected text fixed.
void KnowledgeBaseEntryTest::writesRecord_data()
{
    QTest::addColumn<KnowledgeBaseEntry>("entry");
    QTest::addColumn<qint64>("now");
    QTest::addColumn<QByteArray>("record");

    // 2026-03-05T19:22:11.123Z, 14:22:11.123 in Bogotá.
    const qint64 now = 1772738531123000;
    QTest::newRow("with category")
        << KnowledgeBaseEntry("k1", "envio, entrega", "En 48 horas", 80, true, "shipping", 5) << now
        << QByteArray(R"({"keywords":"envio, entrega","answer":"En 48 horas","priority":80,"active":true,)"
                      R"("category":"shipping","updated_at":"2026-03-05T14:22:11.123-05:00"})");
    // Adding 456 microseconds turns .123 into .123456, while the other rows end in whole
    // milliseconds and show three digits. A missing category is written as null, so its key is
    // still there.
    QTest::newRow("no category, microseconds")
        << KnowledgeBaseEntry("k2", "", "¿Dónde?", -3, false, std::nullopt, 5) << now + 456
        << QByteArray(R"({"keywords":"","answer":"¿Dónde?","priority":-3,"active":false,)"
                      R"("category":null,"updated_at":"2026-03-05T14:22:11.123456-05:00"})");
    QTest::newRow("64-bit priority stays exact")
        << KnowledgeBaseEntry("", "a", "b", std::numeric_limits<qint64>::max(), true, std::nullopt, 5) << now
        << QByteArray(R"({"keywords":"a","answer":"b","priority":9223372036854775807,"active":true,)"
                      R"("category":null,"updated_at":"2026-03-05T14:22:11.123-05:00"})");
}

void KnowledgeBaseEntryTest::writesRecord()
{
    QFETCH(KnowledgeBaseEntry, entry);
    QFETCH(qint64, now);
    QFETCH(QByteArray, record);

    // Comparing the dumped bytes checks key order, spacing and number form together. Sorted keys
    // would fail, because "answer" would then come before "keywords".
    QCOMPARE(QByteArray::fromStdString(entry.toJson(now).dump()), record);
}

void KnowledgeBaseEntryTest::searches_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("ids");

    QTest::newRow("empty: all, in order") << "" << QStringList{"ship", "pay", "hours", "returns"};
    // Only "ship" matches: the "ENVÍO" in the answer of "pay" differs by its accent, and "hours"
    // has the word only as its category.
    QTest::newRow("capitals find lower case") << "ENVIO" << QStringList{"ship"};
    // The accented query finds the capital "ENVÍO" in the answer of "pay", so case is ignored for
    // accented letters too, yet the plain "envio" of "ship" is not found.
    QTest::newRow("accents are not folded") << "envío" << QStringList{"pay"};
    // The keywords of "pay" end at "tarjeta", so the text with " y" after it can only come from
    // the answer.
    QTest::newRow("answer when keywords miss") << "tarjeta y" << QStringList{"pay"};
    QTest::newRow("category alone is not searched") << "payments" << QStringList{};
    QTest::newRow("priority is not searched") << "90" << QStringList{};
    // The keywords of "hours" start with "horario" and have no blank before it. A trimmed query
    // would find that entry, so the empty result shows the query is used as typed.
    QTest::newRow("leading blank counts") << " horario" << QStringList{};
    QTest::newRow("inner blank counts") << "o, c" << QStringList{};
    QTest::newRow("a blank between words") << "a todo" << QStringList{"ship"};
    QTest::newRow("nothing matches") << "zzz" << QStringList{};
}

void KnowledgeBaseEntryTest::searches()
{
    QFETCH(QString, query);
    QFETCH(QStringList, ids);

    QCOMPARE(idsOf(KnowledgeBaseService::search(kEntries, query)), ids);
}

void KnowledgeBaseEntryTest::cardTexts()
{
    const KnowledgeBaseEntry on("a", "envio,  entrega", "x", 80, true, std::nullopt, 0);
    // The counterpart of the first entry: inactive, a negative priority, and a category that is
    // present but empty.
    const KnowledgeBaseEntry off("b", "", "y", -7, false, "", 0);
    QCOMPARE(KnowledgeBaseListModel::stateLabel(on), "ACTIVO");
    QCOMPARE(KnowledgeBaseListModel::stateLabel(off), "INACTIVO");
    QCOMPARE(KnowledgeBaseListModel::priorityLabel(on), "Prioridad: 80");
    QCOMPARE(KnowledgeBaseListModel::priorityLabel(off), "Prioridad: -7");
    // The keywords exactly as stored, blanks and all.
    QCOMPARE(KnowledgeBaseListModel::keywordsLabel(on), "Keywords: envio,  entrega");

    KnowledgeBaseListModel model;
    model.setEntries({on, off});
    QCOMPARE(model.count(), 2);
    const QModelIndex second = model.index(1);
    QCOMPARE(model.data(second, KnowledgeBaseListModel::StateLabelRole).toString(), "INACTIVO");
    // The whole entry must survive the trip through a QVariant and compare equal to the one that
    // was put in.
    QCOMPARE(model.data(second, KnowledgeBaseListModel::EntryRole).value<KnowledgeBaseEntry>(), off);
    // An empty category is a category: its label shows, empty.
    QVERIFY(model.data(second, KnowledgeBaseListModel::EntryRole).value<KnowledgeBaseEntry>().hasCategory());
}

// Starts the tests with a QCoreApplication and no GUI. The include after it brings in the moc
// code, which is needed here because the class is declared in a .cpp file.
QTEST_GUILESS_MAIN(KnowledgeBaseEntryTest)
#include "knowledge_base_entry_test.moc"
