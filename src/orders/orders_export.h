#pragma once

#include "backend/postgrest_query.h"
#include "common/csv_table.h"
#include "common/order_record.h"
#include "common/result.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <optional>

class SectionContext;
class SectionState;

// The orders of the "Pedidos" list taken away as CSV: every order that matches the filter or
// search (not only the newest 50 shown), newest first, with every column a person reads on the
// card and in the detail dialog.
//
// An export counts the orders first, reads which of them are assigned, then reads the orders page
// by page; once it needs more than a page its progress shows, and it can be cancelled until the
// file is written. The file is written whole at the end or not at all.
class OrdersExport : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by OrdersDashboardScreenState")
    Q_PROPERTY(bool running READ running NOTIFY changed)
    // An export of more than a page of orders shows how far it has come.
    Q_PROPERTY(bool showsProgress READ showsProgress NOTIFY changed)
    // From 0 to 1.
    Q_PROPERTY(qreal progress READ progress NOTIFY changed)
    // "1000 de 2345 pedidos".
    Q_PROPERTY(QString progressText READ progressText NOTIFY changed)

public:
    static constexpr int defaultPageSize = 1000;

    // Reads and tells of its outcome through the context of the section that owns it.
    explicit OrdersExport(SectionState &owner);

    // The table's header and one order's row. "Fecha" is the creation time on the local clock,
    // ISO 8601 with its offset; amounts have a dot and two decimals; "Artículos" joins the items
    // ("3x Pan (7.50); 1x Leche (2.00)"). Outside text cannot pass for a formula.
    static QStringList header();
    static QStringList row(const OrderRecord &order, bool assigned);

    // Starts an export of the orders `query` reads (its limit is left out) to `path`; does
    // nothing while one runs.
    void start(PostgrestQuery query, const QString &path);
    // Ends the export under way: nothing is written.
    Q_INVOKABLE void cancel();

    bool running() const { return m_running; }
    bool showsProgress() const { return m_running && m_total > m_pageSize; }
    qreal progress() const;
    QString progressText() const;

    // Orders read per request (the server's row cap by default).
    void setPageSize(int rows) { m_pageSize = rows; }

signals:
    void changed();

private:
    // Each step checks that the export it belongs to is still the one under way.
    void readAssigned(quint64 run);
    void readOrders(quint64 run);
    void finish();
    void fail(const QString &error);
    void stop();

    SectionContext *context() const;

    const SectionState &m_owner;
    int m_pageSize = defaultPageSize;
    quint64 m_run = 0;
    bool m_running = false;
    PostgrestQuery m_query{QString()};
    QString m_path;
    qint64 m_total = 0;
    qint64 m_read = 0;
    QSet<QString> m_assigned;
    std::optional<CsvTable> m_table;
};
