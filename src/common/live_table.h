#pragma once

#include "backend/postgrest_client.h"
#include "backend/postgrest_query.h"
#include "backend/realtime_channel.h"
#include "common/latest_request.h"
#include "common/snack_queue.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

class SectionContext;
class SectionState;
class SupabaseClient;

// One table that a section shows, read through the backend client of the section's context.
//
// The section says how to read it (a query made afresh for every read, so that it follows the
// section's filters) and what to do with the rows. Reads may overlap; only the newest one's
// reply is handed over, older ones are dropped, and so is any reply that arrives after the
// section has gone (this object is the reads' context and belongs to the section). `loading`
// follows the newest read. A failure becomes the section's message: by default the error
// "Error: …", or whatever the section sets instead.
//
// With followChanges() the table's change feed reloads it on every change (and once after the
// feed reconnects, since changes made meanwhile are not replayed). The feed's channel is
// released with this object, and only this object's part of it: the section shown next may
// already have subscribed to the same channel.
class LiveTable : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)

public:
    using QueryMaker = std::function<PostgrestQuery()>;
    using RowsHandler = std::function<void(const JsonRows &)>;
    using WrittenRowsHandler = std::function<void(const WrittenJsonRows &)>;
    using FailureHandler = std::function<void(const QString &error)>;
    using ChangeHandler = std::function<void(const PostgresChange &change)>;
    using ReadEnded = std::function<void(const Result<void> &)>;

    // A table of a section's state, read through the context the shell hands the state.
    LiveTable(QString table, SectionState &owner);
    // A table read through that context for whoever owns it (a service shared by every visit).
    LiveTable(QString table, SectionContext &context, QObject *parent);
    ~LiveTable() override;

    const QString &table() const { return m_table; }

    // By default every row of the table, through the server's row cap.
    void setQuery(QueryMaker makeQuery) { m_makeQuery = std::move(makeQuery); }
    void onRows(RowsHandler handler) { m_onRows = std::move(handler); }
    // Instead of onRows(): the rows decoded as written, for a section that shows numbers in the
    // form the backend wrote them (3.0 stays 3.0).
    void onWrittenRows(WrittenRowsHandler handler) { m_onWrittenRows = std::move(handler); }
    void onFailure(FailureHandler handler) { m_onFailure = std::move(handler); }

    // Hears each change the feed reports, before the reload it causes (not the notice after a
    // rejoin, which only reloads).
    void onChange(ChangeHandler handler) { m_onChange = std::move(handler); }
    // Subscribes to the channel of that name for every change of the table, or of its rows that
    // pass a filter ("order_id=eq.42").
    void followChanges(const QString &channelName, const QString &filter = {});
    // The feed's channel state (Closed before followChanges or without a backend).
    RealtimeChannel::State feedState() const;

    // Starts a read; does nothing without a backend client. `ended` hears how this read went:
    // the newest one once its rows were handed over (or its failure reported), an older one when
    // its reply came, whose rows are dropped.
    void load(ReadEnded ended = {});
    bool loading() const { return m_loading; }

    // For a rows handler that cannot take the rows it was handed (a row it cannot read): the
    // read ends as this failure instead, reported as any other.
    void refuse(const QString &error) { m_refusal = error; }

    // The message every section shows for a failed read unless it says otherwise.
    static SnackMessage failureMessage(const QString &error);

signals:
    void loadingChanged();
    void feedStateChanged();

private:
    SectionContext *context() const;
    SupabaseClient *client() const;
    void showFailure(const QString &error) const;
    void setLoading(bool loading);
    // Hands the rows of a read to the section, or its failure, when the read is the newest.
    template<typename Rows, typename Handler>
    void deliver(quint64 ticket, const Result<Rows> &rows, const Handler &onRows, const ReadEnded &ended);
    void fail(const QString &error);

    QString m_table;
    // The one of the two that says where the context is.
    const SectionState *m_owner = nullptr;
    SectionContext *m_context = nullptr;
    QueryMaker m_makeQuery;
    RowsHandler m_onRows;
    WrittenRowsHandler m_onWrittenRows;
    FailureHandler m_onFailure;
    ChangeHandler m_onChange;
    LatestRequest m_reads;
    bool m_loading = false;
    std::optional<QString> m_refusal;
    QPointer<RealtimeChannel> m_channel;
};
