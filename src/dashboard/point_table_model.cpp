/*
 * Serves a list of points as a flat table that is replaced whole through a model reset.
 */
#include "dashboard/point_table_model.h"

void PointTableModel::setPoints(QList<QPointF> points)
{
    // QPointF compares approximately, so a set differing only by rounding noise counts as equal
    // and causes no reset.
    if (points == m_points)
        return;
    beginResetModel();
    m_points = std::move(points);
    endResetModel();
}

int PointTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_points.size());
}

int PointTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 2;
}

QVariant PointTableModel::data(const QModelIndex &index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= m_points.size())
        return {};
    const QPointF &point = m_points.at(index.row());
    return index.column() == 0 ? point.x() : point.y();
}
