#pragma once

#include <QAbstractListModel>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The rows of a section's list, as JSON records identified by a key ("id" unless told otherwise).
//
// A reload hands over the whole new list; the model works out what changed by key and reports
// only that (rows removed, inserted, moved, changed), so the view keeps the delegates of
// unchanged rows, its scroll position and the row in view. A subclass names its roles and
// answers data() from rowAt().
class KeyedListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;

    int count() const { return int(m_rows.size()); }
    const QList<QJsonObject> &rows() const { return m_rows; }
    // The row at that index, or an empty object outside the list.
    QJsonObject rowAt(int row) const;
    QString keyOf(const QJsonObject &row) const;

    // Makes the model hold exactly these rows, in this order.
    void setRows(const QList<QJsonObject> &rows);

signals:
    void countChanged();

protected:
    explicit KeyedListModel(QObject *parent = nullptr, QString keyField = QStringLiteral("id"));

    // The roles that follow from a row's JSON, reported as changed when the row changes;
    // every role by default.
    virtual QList<int> rowRoles() const;

private:
    int findRow(const QString &key, int from) const;

    QString m_keyField;
    QList<QJsonObject> m_rows;
};
