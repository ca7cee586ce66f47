#include "messenger_status_screen.h"

#include "backend/postgrest_query.h"
#include "common/section_context.h"
#include "common/snack_queue.h"
#include "messenger_availability.h"

#include <QVariantMap>

MessengerStatusScreenState::MessengerStatusScreenState(QObject *parent)
    : SectionState(Refresh::Offered, parent)
    , m_shown(this)
    , m_table(table, *this)
{
    // Newest report first, reports never seen last; every row, through the server's row cap.
    m_table.setQuery([] { return PostgrestQuery(table).order(QStringLiteral("last_seen")); });
    m_table.onWrittenRows([this](const WrittenJsonRows &rows) {
        QList<MessengerStatusRecord> reports;
        reports.reserve(rows.size());
        for (const nlohmann::ordered_json &row : rows)
            reports.append(MessengerStatusRecord::fromJson(row));
        setLoaded(reports);
    });
    m_table.onFailure([this](const QString &error) {
        context()->messages().show(SnackMessage::Error, QStringLiteral("❌ Error: ") + error);
    });
    connect(&m_table, &LiveTable::loadingChanged, this, &MessengerStatusScreenState::loadingChanged);
}

QVariantList MessengerStatusScreenState::filterChips()
{
    QVariantList chips{QVariantMap{{QStringLiteral("label"), QStringLiteral("Todos")},
                                   {QStringLiteral("value"), allFilter}}};
    for (const QString &value : MessengerAvailability::values()) {
        chips.append(QVariantMap{{QStringLiteral("label"), MessengerAvailability::chipLabel(value)},
                                 {QStringLiteral("value"), value}});
    }
    return chips;
}

QList<MessengerStatusRecord> MessengerStatusScreenState::shownFor(const QList<MessengerStatusRecord> &loaded,
                                                                  const QString &filter)
{
    if (filter == allFilter)
        return loaded;
    QList<MessengerStatusRecord> shown;
    for (const MessengerStatusRecord &report : loaded) {
        // A missing status reads "desconocido", which no chip offers.
        if (report.status() == filter)
            shown.append(report);
    }
    return shown;
}

QString MessengerStatusScreenState::emptyTextFor(const QList<MessengerStatusRecord> &loaded)
{
    return loaded.isEmpty() ? QStringLiteral("No hay mensajeros registrados")
                            : QStringLiteral("No hay mensajeros con este estado");
}

void MessengerStatusScreenState::open()
{
    if (m_opened)
        return;
    // Must be set before loadingChanged() goes out: until then loading() is true whatever the
    // table does.
    m_opened = true;
    fetchMessengersStatus();
    // Without a backend no read starts, and the empty view is what there is to show.
    if (!m_table.loading())
        emit loadingChanged();
}

void MessengerStatusScreenState::chooseFilter(const QString &value)
{
    // A value without a chip is ignored, "desconocido" included, so the filter is one the user can
    // see as chosen.
    if (value != allFilter && !MessengerAvailability::values().contains(value))
        return;
    if (value == m_selectedFilter)
        return;
    m_selectedFilter = value;
    emit selectedFilterChanged();
    showReports();
}

void MessengerStatusScreenState::setLoaded(const QList<MessengerStatusRecord> &reports)
{
    const bool wasEmpty = m_loaded.isEmpty();
    m_loaded = reports;
    // The empty text depends only on whether there are reports at all. Going from 0 to 12 changes
    // it and is announced; going from 12 to 8 is not.
    if (wasEmpty != m_loaded.isEmpty())
        emit emptyTextChanged();
    showReports();
}

void MessengerStatusScreenState::showReports()
{
    m_shown.setReports(shownFor(m_loaded, m_selectedFilter));
}
