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
    if (key.isString())
        return key.toString();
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
    QStringList keys;
    keys.reserve(rows.size());
    QHash<QString, int> wanted;
    for (const QJsonObject &row : rows) {
        keys.append(keyOf(row));
        ++wanted[keys.last()];
    }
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
    // down is moved up, and a run of rows the list does not hold goes in as one block. Which
    // keys are still to be placed is counted, so a new row is known at once instead of by a
    // search of the rest of the list: widening a filter from a few rows to thousands stays
    // linear, and the view hears one insertion per run. What is left of the list is exactly
    // what was kept, so those are the keys to place.
    QHash<QString, int> &unplaced = kept;

    const QList<int> roles = rowRoles();
    int target = 0;
    while (target < rows.size()) {
        const QString &key = keys.at(target);
        auto pending = unplaced.find(key);
        if (pending == unplaced.end() || *pending == 0) {
            int end = target + 1;
            while (end < rows.size() && unplaced.value(keys.at(end)) == 0)
                ++end;
            beginInsertRows({}, target, end - 1);
            QList<QJsonObject> merged;
            merged.reserve(m_rows.size() + (end - target));
            merged.append(m_rows.mid(0, target));
            merged.append(rows.mid(target, end - target));
            merged.append(m_rows.mid(target));
            m_rows = std::move(merged);
            endInsertRows();
            target = end;
            continue;
        }
        --*pending;
        const QJsonObject &row = rows.at(target);
        const int found = findRow(key, target);
        if (found != target) {
            beginMoveRows({}, found, found, {}, target);
            m_rows.move(found, target);
            endMoveRows();
        }
        if (m_rows.at(target) != row) {
            m_rows[target] = row;
            emit dataChanged(index(target), index(target), roles);
        }
        ++target;
    }

    if (count() != countBefore)
        emit countChanged();
}
