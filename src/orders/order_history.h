#pragma once

#include "common/keyed_list_model.h"
#include "common/live_table.h"

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class SectionContext;

// One line of an order's history (a row of "order_history"), as the detail dialog shows it:
// "03/01/2027 14:22 · Laura Méndez · pending → processing".
class OrderHistoryEntry {
public:
    explicit OrderHistoryEntry(QJsonObject row)
        : m_row(std::move(row))
    {
    }

    // The moment on the local clock, "dd/MM/yyyy HH:mm"; empty when the row has none.
    QString whenText() const;
    // The account's name as it was then; "Sin nombre" for an account without one, "Sistema"
    // for a change made by no account (the market's own programs).
    QString whoText() const;
    // "pending → processing", "creado (pending)", "entrega: asignado → en_camino", "asignado a
    // Carlos Gómez", "asignación retirada", "ofrecido a todos los mensajeros", "ofrecido a …".
    QString whatText() const;
    QString text() const;

private:
    QString field(const char *column) const;

    QJsonObject m_row;
};

// The lines of one order's history, newest first.
class OrderHistoryModel : public KeyedListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by OrderHistory")

public:
    enum Role {
        LineRole = Qt::UserRole + 1, // the whole line
        WhenRole,
        WhoRole,
        WhatRole,
    };

    explicit OrderHistoryModel(QObject *parent = nullptr);

    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
};

// One order's history, read when the detail dialog opens and again on every new line while it
// is open (the "order_history" feed, narrowed to the order), so that a change made anywhere
// shows at once. A failed read keeps the lines already shown and says so in `note`.
class OrderHistory : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by OrderDetailDialogState")
    Q_PROPERTY(OrderHistoryModel *lines READ lines CONSTANT)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    // What shows in place of the lines, or under them after a failed read; empty when nothing
    // needs saying.
    Q_PROPERTY(QString note READ note NOTIFY changed)

public:
    static inline const QString table = QStringLiteral("order_history");

    // Without a context (a test of the dialog's other parts) nothing is read.
    OrderHistory(QString orderId, SectionContext *context, QObject *parent);

    OrderHistoryModel *lines() { return &m_lines; }
    bool loading() const { return m_table && m_table->loading(); }
    QString note() const;
    const LiveTable *liveTable() const { return m_table; }

    // The channel that follows one order's lines.
    static QString channelFor(const QString &orderId);

signals:
    void changed();

private:
    QString m_orderId;
    OrderHistoryModel m_lines;
    LiveTable *m_table = nullptr;
    bool m_loaded = false;
    QString m_error;
};
