/*
 * Stores reports as the JSON rows KeyedListModel holds: setReports() passes on each report's kept
 * record, and data() wraps a row in a report again when a view asks for ReportRole.
 */
#include "messenger_status_list_model.h"

MessengerStatusListModel::MessengerStatusListModel(QObject *parent)
    : KeyedListModel(parent)
{
}

QVariant MessengerStatusListModel::data(const QModelIndex &index, int role) const
{
    // Turns away an index outside the model or one with a parent, so reportAt() gets only rows
    // that exist.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    if (role == ReportRole)
        return QVariant::fromValue(reportAt(index.row()));
    return {};
}

QHash<int, QByteArray> MessengerStatusListModel::roleNames() const
{
    return {{ReportRole, "report"}};
}

void MessengerStatusListModel::setReports(const QList<MessengerStatusRecord> &reports)
{
    QList<QJsonObject> rows;
    rows.reserve(reports.size());
    for (const MessengerStatusRecord &report : reports)
        rows.append(report.json());
    setRows(rows);
}
