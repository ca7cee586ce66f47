#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QPointF>

// Points as a table of two columns, x and y, for a chart series to take through a model mapper:
// the view binds to the points instead of being handed them, and a new set replaces the old at
// once.
class PointTableModel : public QAbstractTableModel {
    Q_OBJECT

public:
    using QAbstractTableModel::QAbstractTableModel;

    void setPoints(QList<QPointF> points);
    const QList<QPointF> &points() const { return m_points; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    QList<QPointF> m_points;
};
