#pragma once

#include "core/database.h"
#include "storage/statement_cache.h"

#include <QObject>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class QThread;

namespace vserver {

// Connections that serve reads beside the server's one writer, each opened on and used by a
// thread of its own (QtSql connections belong to the thread that opened them), so that a long
// read holds up neither the server's other requests nor the other reads. SQLite readers read the
// last commit of the write-ahead log, PostgreSQL readers are sessions of their own: a read sees
// every write committed before it starts.
//
// Work waits in a queue of bounded length for the next free reader, and what follows it runs
// back on the thread that owns the pool. Work whose caller has gone (its flag set) before a
// reader takes it is skipped; on SQLite a read already running stops at the flag. Work that must
// run whatever the caller does (a write) is given a flag that nothing sets. On PostgreSQL the
// server keeps a second pool of these for the tables' writes (ServerContext::writers).
class ReaderPool : public QObject {
public:
    // What a piece of work reads with: its reader's connection and that connection's statements.
    struct Reader {
        Database &db;
        StatementCache &cache;
    };
    using Work = std::function<void(Reader &)>;
    using Flag = std::shared_ptr<std::atomic_bool>;

    // As many readers as the machine has cores, at least 2 (one long read leaves another reader
    // free) and at most 4 (each holds a connection, and the writer still serialises writes).
    static int defaultSize();

    // Reads waiting for a free reader, beyond which a read is refused at once: a client with many
    // connections cannot line up work without end, while the bursts of a busy console fit.
    static constexpr int kMaxWaiting = 256;

    explicit ReaderPool(int size, int maxWaiting = kMaxWaiting, QObject *parent = nullptr);
    // Reads running on SQLite stop; every reader's connection closes on its own thread.
    ~ReaderPool() override;

    // Opens the readers' connections, each on its own thread; false, with the reason, when one
    // cannot open.
    bool start(const QString &sqlitePath, const QString &postgresUrl, QString *error);

    // Queues work for the next free reader; `then` runs afterwards on this pool's thread, also
    // when the work was skipped because `cancelled` was set. False, and nothing queued, when
    // the queue is full.
    bool submit(Work work, std::function<void()> then, Flag cancelled);

    int size() const { return m_size; }
    // Work queued that no reader has taken yet.
    int waiting() const;

private:
    struct Job {
        Work work;
        std::function<void()> then;
        Flag cancelled;
    };

    void serve(int index, const QString &sqlitePath, const QString &postgresUrl);

    const int m_size;
    const int m_maxWaiting;
    std::vector<QThread *> m_threads;

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;   // a job queued, or the pool closing
    std::condition_variable m_opened; // a reader opened its connection, or failed to
    std::deque<Job> m_queue;
    std::vector<Flag> m_running; // per reader: the flag of the job it runs
    int m_openCount = 0;
    QString m_openError;
    bool m_closing = false;
};

} // namespace vserver
