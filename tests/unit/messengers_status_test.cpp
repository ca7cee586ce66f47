// The messenger status section's pure pieces: a report read as written, its state's colour and
// symbol, how long ago it was seen, and the chips over one fixed set of reports.

#include "common/material_icons.h"
#include "common/palette.h"
#include "messengers/messenger_status_screen.h"

#include <QDateTime>
#include <QSignalSpy>
#include <QTest>
#include <nlohmann/json.hpp>

namespace {

// Parses with nlohmann's ordered_json, which keeps whole numbers and numbers with a point as
// different types, so 3 and 3.0 can be shown differently. Malformed text throws here, before the
// record is built.
MessengerStatusRecord report(const char *json)
{
    return MessengerStatusRecord::fromJson(nlohmann::ordered_json::parse(json));
}

// The text must end in "Z" to be read as UTC; without it Qt would take it as local time.
// Milliseconds times 1000 give the microseconds that lastSeenText takes.
qint64 utcMicros(const char *isoUtc)
{
    return QDateTime::fromString(QString::fromLatin1(isoUtc), Qt::ISODate).toMSecsSinceEpoch() * 1000;
}

// Lists the ids of the shown rows in model order. QJsonValue::toString gives an empty text for a
// number, so the expected "1" and "2" also require the model to hold the numeric ids as text.
QStringList keys(const MessengerStatusListModel &model)
{
    QStringList list;
    for (const QJsonObject &row : model.rows())
        list.append(row.value("id").toString());
    return list;
}

} // namespace

class MessengersStatusTest : public QObject {
    Q_OBJECT

private slots:
    void readsReportAsWritten_data();
    void readsReportAsWritten();
    void stateColourAndSymbol_data();
    void stateColourAndSymbol();
    void lastSeen_data();
    void lastSeen();
    void chipsOverFixedReports_data();
    void chipsOverFixedReports();
    void chipsOverEmptyTable();
    void tappingSelectedChipKeepsIt();
    void reloadKeepsCardsInPlace();
};

void MessengersStatusTest::readsReportAsWritten_data()
{
    QTest::addColumn<QByteArray>("row");
    QTest::addColumn<QString>("statusText");
    QTest::addColumn<QString>("completedToday");
    QTest::addColumn<QString>("totalDeliveries");
    QTest::addColumn<QString>("rating");
    QTest::addColumn<QString>("distance");

    // Whole counters are shown without a point, while rating and distance have one decimal even
    // when the report holds a whole number: 5 becomes "5.0" and 42 becomes "42.0 km".
    QTest::newRow("whole numbers") << QByteArray(R"({"id":1,"status":"disponible","completed_today":3,
        "total_deliveries":120,"rating":5,"total_distance":42})")
                                   << "DISPONIBLE"
                                   << "3"
                                   << "120"
                                   << "5.0"
                                   << "42.0 km";
    // Counters keep the point they came with, so 3.0 stays "3.0". The decimals round a tie
    // upwards: 4.25 gives "4.3" and 12.25 gives "12.3 km". Both are exact in binary, so rounding
    // ties to the even digit would give 4.2 and 12.2.
    QTest::newRow("written with a point") << QByteArray(R"({"status":"en_descanso","completed_today":3.0,
        "total_deliveries":2.5,"rating":4.25,"total_distance":12.25})")
                                          << "EN DESCANSO"
                                          << "3.0"
                                          << "2.5"
                                          << "4.3"
                                          << "12.3 km";
    QTest::newRow("every field missing") << QByteArray("{}") << "DESCONOCIDO"
                                         << "0"
                                         << "0"
                                         << "0.0"
                                         << "0.0 km";
    // A null reads like a missing field, giving the same texts as the row before.
    QTest::newRow("every field null")
        << QByteArray(R"({"status":null,"completed_today":null,"total_deliveries":null,"rating":null,
        "total_distance":null,"last_seen":null})")
        << "DESCONOCIDO"
        << "0"
        << "0"
        << "0.0"
        << "0.0 km";
    // This is 2 to the power of 53, plus 1. A double would turn it into 9007199254740992, so the
    // last digit shows whether the counter stayed an integer.
    QTest::newRow("beyond a double's digits")
        << QByteArray(R"({"total_deliveries":9007199254740993})") << "DESCONOCIDO"
        << "0"
        << "9007199254740993"
        << "0.0"
        << "0.0 km";
    // A text is shown as it is for a counter, but not converted for the decimals: "7" appears as
    // 7, while the rating "4.5" and the distance "3" fall back to 0.0.
    QTest::newRow("counter as text, decimals as text")
        << QByteArray(
               R"({"status":"fuera_de_linea","completed_today":"7","rating":"4.5","total_distance":"3"})")
        << "FUERA DE LINEA"
        << "7"
        << "0"
        << "0.0"
        << "0.0 km";
    // A list is valid JSON, so parsing succeeds and the record must answer with its fall-backs
    // instead of failing.
    QTest::newRow("not an object") << QByteArray("[1,2]") << "DESCONOCIDO"
                                   << "0"
                                   << "0"
                                   << "0.0"
                                   << "0.0 km";
}

void MessengersStatusTest::readsReportAsWritten()
{
    QFETCH(QByteArray, row);
    QFETCH(QString, statusText);
    QFETCH(QString, completedToday);
    QFETCH(QString, totalDeliveries);
    QFETCH(QString, rating);
    QFETCH(QString, distance);

    const MessengerStatusRecord record = report(row.constData());
    QCOMPARE(record.statusText(), statusText);
    QCOMPARE(record.completedTodayText(), completedToday);
    QCOMPARE(record.totalDeliveriesText(), totalDeliveries);
    QCOMPARE(record.ratingText(), rating);
    QCOMPARE(record.distanceText(), distance);
    // What a list model keeps reads the same.
    QCOMPARE(MessengerStatusRecord(record.json()).completedTodayText(), completedToday);
}

void MessengersStatusTest::stateColourAndSymbol_data()
{
    QTest::addColumn<QByteArray>("row");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QRgb>("colour");
    QTest::addColumn<QString>("icon");

    QTest::newRow("disponible") << QByteArray(R"({"status":"disponible"})") << "disponible" << palette::green
                                << MaterialIcons::checkCircle();
    QTest::newRow("ocupado") << QByteArray(R"({"status":"ocupado"})") << "ocupado" << palette::orange
                             << MaterialIcons::localShipping();
    QTest::newRow("en_descanso") << QByteArray(R"({"status":"en_descanso"})") << "en_descanso"
                                 << palette::blue << MaterialIcons::pauseCircle();
    // Grey is shared with the unknown states below, so only the symbol sets "fuera_de_linea" apart
    // from them.
    QTest::newRow("fuera_de_linea") << QByteArray(R"({"status":"fuera_de_linea"})") << "fuera_de_linea"
                                    << palette::grey << MaterialIcons::offlineBolt();
    // States are matched exactly, capitals included. The status keeps its text as written, but
    // colour and symbol are those of an unknown state.
    QTest::newRow("capital letter") << QByteArray(R"({"status":"Disponible"})") << "Disponible"
                                    << palette::grey << MaterialIcons::helpOutline();
    QTest::newRow("missing") << QByteArray("{}") << "desconocido" << palette::grey
                             << MaterialIcons::helpOutline();
}

void MessengersStatusTest::stateColourAndSymbol()
{
    QFETCH(QByteArray, row);
    QFETCH(QString, status);
    QFETCH(QRgb, colour);
    QFETCH(QString, icon);

    const MessengerStatusRecord record = report(row.constData());
    QCOMPARE(record.status(), status);
    // fromRgba keeps the alpha part of the palette value, which the plain QColor constructor would
    // replace with full opacity.
    QCOMPARE(record.statusColor(), QColor::fromRgba(colour));
    QCOMPARE(record.statusIcon(), icon);
}

void MessengersStatusTest::lastSeen_data()
{
    QTest::addColumn<QByteArray>("row");
    QTest::addColumn<QString>("text");
    // The boundaries themselves are in the formats test; these are the ways a report holds its time.
    QTest::newRow("30 seconds") << QByteArray(R"({"last_seen":"2024-03-12T11:59:30Z"})")
                                << "Hace unos segundos";
    // The age is cut and not rounded: one second short of an hour is still 59 minutes.
    QTest::newRow("59 minutes 59 seconds")
        << QByteArray(R"({"last_seen":"2024-03-12T11:00:01+00:00"})") << "Hace 59m";
    // A blank for the "T", a fraction of a second and an offset of hours only are all readable.
    // The age is half a second short of 24 hours, so it shows 23h and not a day.
    QTest::newRow("PostgreSQL form") << QByteArray(R"({"last_seen":"2024-03-11 12:00:00.5+00"})")
                                     << "Hace 23h";
    // From this age the text is a date and no longer an age, with the day first and no leading
    // zeros.
    QTest::newRow("7 days") << QByteArray(R"({"last_seen":"2024-03-05T12:00:00Z"})") << "5/3/2024";
    // A time ahead of the clock reads as just seen, so no negative age appears.
    QTest::newRow("future") << QByteArray(R"({"last_seen":"2025-01-01T00:00:00Z"})") << "Hace unos segundos";
    QTest::newRow("unparsable") << QByteArray(R"({"last_seen":"ayer"})") << "N/A";
    // The number is the very second used as the current time below. Taken as seconds since 1970 it
    // would read "Hace unos segundos"; "N/A" shows that a number is not accepted as a time.
    QTest::newRow("a number") << QByteArray(R"({"last_seen":1710244800})") << "N/A";
    QTest::newRow("missing") << QByteArray("{}") << "N/A";
}

void MessengersStatusTest::lastSeen()
{
    QFETCH(QByteArray, row);
    QFETCH(QString, text);
    // The current time is passed in, so the ages stay the same whenever the test runs.
    QCOMPARE(report(row.constData()).lastSeenText(utcMicros("2024-03-12T12:00:00Z")), text);
}

namespace {

// One report per kind of state, twice for "ocupado", in the order a read returns them.
QList<MessengerStatusRecord> fleet()
{
    return {report(R"({"id":1,"status":"ocupado"})"),
            report(R"({"id":2,"status":"disponible"})"),
            report(R"({"id":3})"),
            report(R"({"id":4,"status":"Disponible"})"),
            report(R"({"id":5,"status":"ocupado"})"),
            report(R"({"id":6,"status":"en_descanso"})"),
            report(R"({"id":7,"status":"desconocido"})"),
            report(R"({"id":8,"status":null})")};
}

} // namespace

void MessengersStatusTest::chipsOverFixedReports_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("shown");

    QTest::newRow("Todos") << "todos" << QStringList{"1", "2", "3", "4", "5", "6", "7", "8"};
    QTest::newRow("Disponible") << "disponible" << QStringList{"2"};
    QTest::newRow("Ocupado") << "ocupado" << QStringList{"1", "5"};
    QTest::newRow("En descanso") << "en_descanso" << QStringList{"6"};
    QTest::newRow("Fuera de línea, none") << "fuera_de_linea" << QStringList{};
}

void MessengersStatusTest::chipsOverFixedReports()
{
    QFETCH(QString, filter);
    QFETCH(QStringList, shown);

    MessengerStatusScreenState state;
    state.setLoaded(fleet());
    state.chooseFilter(filter);
    QCOMPARE(state.selectedFilter(), filter);
    QCOMPARE(keys(*state.reports()), shown);
    // This text is expected for each filter, even those that show cards: it depends on whether
    // reports were loaded, not on how many pass the filter.
    QCOMPARE(state.emptyText(), QStringLiteral("No hay mensajeros con este estado"));
}

void MessengersStatusTest::chipsOverEmptyTable()
{
    MessengerStatusScreenState state;
    state.setLoaded({});
    // Goes through the chips the screen really offers. With no reports loaded, each must give the
    // other text, that no messengers are registered, whatever filter is chosen.
    for (const QVariant &chip : MessengerStatusScreenState::filterChips()) {
        state.chooseFilter(chip.toMap().value("value").toString());
        QCOMPARE(state.reports()->count(), 0);
        QCOMPARE(state.emptyText(), QStringLiteral("No hay mensajeros registrados"));
    }
    QStringList labels;
    for (const QVariant &chip : MessengerStatusScreenState::filterChips())
        labels << chip.toMap().value("label").toString();
    // The order counts too. The extra parentheses keep the macro from splitting the braced list at
    // its commas.
    QCOMPARE(labels, (QStringList{"Todos", "Disponible", "Ocupado", "En descanso", "Fuera de línea"}));
}

void MessengersStatusTest::tappingSelectedChipKeepsIt()
{
    MessengerStatusScreenState state;
    state.setLoaded(fleet());
    state.chooseFilter("ocupado");
    state.chooseFilter("ocupado");
    QCOMPARE(state.selectedFilter(), QStringLiteral("ocupado"));
    QCOMPARE(keys(*state.reports()), (QStringList{"1", "5"}));
    // A value no chip offers changes nothing.
    state.chooseFilter("desconocido");
    // "desconocido" is the state of some loaded reports but not the value of a chip, so the
    // earlier choice must still stand.
    QCOMPARE(state.selectedFilter(), QStringLiteral("ocupado"));
}

void MessengersStatusTest::reloadKeepsCardsInPlace()
{
    MessengerStatusScreenState state;
    state.setLoaded(fleet());
    // The spies are attached after the first load, so they count only what the second one does.
    QSignalSpy removed(state.reports(), &QAbstractItemModel::rowsRemoved);
    QSignalSpy reset(state.reports(), &QAbstractItemModel::modelReset);
    // A newer report arrives on top; the others stay where they were.
    QList<MessengerStatusRecord> next{report(R"({"id":9,"status":"disponible"})")};
    // fleet() builds new records here, so the model has to recognise the old rows by what they
    // hold and not by being the same objects.
    next.append(fleet());
    state.setLoaded(next);
    QCOMPARE(state.reports()->count(), 9);
    // Without removals and without a reset, a view can keep the cards it already has and need only
    // add the new one.
    QCOMPARE(removed.count(), 0);
    QCOMPARE(reset.count(), 0);
}

QTEST_GUILESS_MAIN(MessengersStatusTest)
#include "messengers_status_test.moc"
