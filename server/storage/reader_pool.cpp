/*
 * Runs queued work on a fixed set of threads, each with its own database connection. start()
 * creates the threads and waits until every one has reported its connection; serve() is the loop
 * each then runs, taking jobs from the queue that submit() fills. One mutex guards the queue, the
 * flags of running jobs, the open count and the closing mark, and it is released while work runs.
 */
#include "storage/reader_pool.h"

#include "storage/sqlite_rows.h"

#include <QThread>
#include <algorithm>

namespace vserver {

int ReaderPool::defaultSize()
{
    // One core still gives 2 readers, sixteen give 4.
    return std::clamp(QThread::idealThreadCount(), 2, 4);
}

ReaderPool::ReaderPool(int size, int maxWaiting, QObject *parent)
    : QObject(parent)
    , m_size(std::max(1, size))
    , m_maxWaiting(std::max(1, maxWaiting))
    , m_running(m_size)
{
}

ReaderPool::~ReaderPool()
{
    {
        // Closing is marked under the mutex so that no reader can check it, miss the change and
        // then sleep through the wake-up.
        std::lock_guard lock(m_mutex);
        m_closing = true;
        m_queue.clear();
        for (const Flag &flag : m_running) {
            if (flag)
                flag->store(true);
        }
    }
    m_wake.notify_all();
    // The readers use this object's mutex, queue and flags, so each thread has to end before the
    // members go.
    for (QThread *thread : m_threads) {
        thread->wait();
        delete thread;
    }
    // What the readers posted back and has not run yet goes with this object, unrun.
}

bool ReaderPool::start(const QString &sqlitePath, const QString &postgresUrl, QString *error)
{
    for (int i = 0; i < m_size; ++i) {
        QThread *thread =
            QThread::create([this, i, sqlitePath, postgresUrl] { serve(i, sqlitePath, postgresUrl); });
        thread->setObjectName(QStringLiteral("reader-%1").arg(i));
        m_threads.push_back(thread);
        thread->start();
    }
    std::unique_lock lock(m_mutex);
    // A reader counts itself whether or not it opened, so a failure cannot leave this waiting.
    // Readers that did open stay until the pool is destroyed.
    m_opened.wait(lock, [this] { return m_openCount == m_size; });
    if (!m_openError.isEmpty()) {
        *error = QStringLiteral("a reader's connection: ") + m_openError;
        return false;
    }
    return true;
}

bool ReaderPool::submit(Work work, std::function<void()> then, Flag cancelled)
{
    {
        std::lock_guard lock(m_mutex);
        // Running jobs are not counted: with 2 busy readers and a limit of 256, the 257th waiting
        // job is refused. An accepted job needs a non-null flag, since serve() reads it unchecked.
        if (m_closing || qsizetype(m_queue.size()) >= m_maxWaiting)
            return false;
        m_queue.push_back(Job{std::move(work), std::move(then), std::move(cancelled)});
    }
    m_wake.notify_one();
    return true;
}

int ReaderPool::waiting() const
{
    std::lock_guard lock(m_mutex);
    return int(m_queue.size());
}

void ReaderPool::serve(int index, const QString &sqlitePath, const QString &postgresUrl)
{
    QString error;
    std::unique_ptr<Database> db = Database::open(sqlitePath, postgresUrl, &error);
    // The flag of the job under way, looked at by SQLite while a statement steps.
    const std::atomic_bool *stop = nullptr;
    if (db && !db->isPostgres()) {
        // A reader of the write-ahead log waits only in rare moments (the log being recovered
        // or restarted); it waits then instead of failing the read.
        db->exec(QStringLiteral("PRAGMA busy_timeout=5000"));
        // Registered once with the address of `stop`, so pointing `stop` at another flag is enough
        // to switch jobs.
        SqliteRows::stopWhen(SqliteRows::connectionOf(db->handle()), &stop);
    }
    {
        std::lock_guard lock(m_mutex);
        ++m_openCount;
        if (!db && m_openError.isEmpty())
            m_openError = error;
    }
    m_opened.notify_all();
    if (!db)
        return;

    {
        Reader reader{*db, db->statements()};
        for (;;) {
            Job job;
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [this] { return m_closing || !m_queue.empty(); });
                if (m_closing)
                    break;
                job = std::move(m_queue.front());
                m_queue.pop_front();
                // Set under the same lock that takes the job, so the destructor finds each job
                // either in the queue or here.
                m_running[index] = job.cancelled;
            }
            if (!job.cancelled->load()) {
                stop = job.cancelled.get();
                job.work(reader);
                stop = nullptr;
            }
            {
                std::lock_guard lock(m_mutex);
                m_running[index].reset();
            }
            QMetaObject::invokeMethod(this, std::move(job.then), Qt::QueuedConnection);
        }
    }
    // `stop` is a local that goes before the connection does, so the connection must let go of its
    // address first.
    if (!db->isPostgres())
        SqliteRows::stopWhen(SqliteRows::connectionOf(db->handle()), nullptr);
}

} // namespace vserver
