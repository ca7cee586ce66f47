#include "common/keyed_list_model.h"

#include <QHash>
#include <QJsonValue>

KeyedListModel::KeyedListModel(QObject *parent, QString keyField)
    : QAbstractListModel(parent)
    , m_keyField(std::move(keyField))
{
}

int KeyedListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : count();
}

QJsonObject KeyedListModel::rowAt(int row) const
{
    return row >= 0 && row < m_rows.size() ? m_rows.at(row) : QJsonObject();
}

QString KeyedListModel::keyOf(const QJsonObject &row) const
{
    const QJsonValue key = row.value(m_keyField);
    // Numbers and texts alike; 7 and "7" are the same row.
    return key.isDouble() ? QString::number(key.toInteger()) : key.toVariant().toString();
}

QList<int> KeyedListModel::rowRoles() const
{
    return roleNames().keys();
}

int KeyedListModel::findRow(const QString &key, int from) const
{
    for (int row = from; row < m_rows.size(); ++row) {
        if (keyOf(m_rows.at(row)) == key)
            return row;
    }
    return -1;
}

void KeyedListModel::setRows(const QList<QJsonObject> &rows)
{
    const int countBefore = count();

    // First drop the rows whose key the new list no longer holds (as often as it no longer
    // holds it, so repeated keys stay paired), bottom up so the indexes stay valid.
    QHash<QString, int> wanted;
    for (const QJsonObject &row : rows)
        ++wanted[keyOf(row)];
    QHash<QString, int> kept;
    QList<bool> keep(m_rows.size());
    for (int row = 0; row < m_rows.size(); ++row) {
        const QString key = keyOf(m_rows.at(row));
        keep[row] = kept.value(key) < wanted.value(key);
        if (keep[row])
            ++kept[key];
    }
    for (int row = int(m_rows.size()) - 1; row >= 0; --row) {
        if (keep.at(row))
            continue;
        int first = row;
        while (first > 0 && !keep.at(first - 1))
            --first;
        beginRemoveRows({}, first, row);
        m_rows.remove(first, row - first + 1);
        endRemoveRows();
        row = first;
    }

    // Then walk the new list: a row already in place is updated when it changed, one further
    // down is moved up, a new one is inserted.
    const QList<int> roles = rowRoles();
    for (int target = 0; target < rows.size(); ++target) {
        const QJsonObject &row = rows.at(target);
        const int found = findRow(keyOf(row), target);
        if (found < 0) {
            beginInsertRows({}, target, target);
            m_rows.insert(target, row);
            endInsertRows();
            continue;
        }
        if (found != target) {
            beginMoveRows({}, found, found, {}, target);
            m_rows.move(found, target);
            endMoveRows();
        }
        if (m_rows.at(target) != row) {
            m_rows[target] = row;
            emit dataChanged(index(target), index(target), roles);
        }
    }

    if (count() != countBefore)
        emit countChanged();
}
