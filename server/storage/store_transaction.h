#pragma once

#include "core/database.h"
#include "storage/store_error.h"

#include <optional>

namespace vserver {

class ChangeQueue;

// A transaction, or a savepoint inside the one already open, around one write. The depth counts
// the levels open on the connection. Changes queued inside are published when the outermost
// level commits and dropped when their level rolls back; a scope left uncommitted rolls back.
class WriteScope {
public:
    WriteScope(Database &db, int &depth, ChangeQueue &changes);
    ~WriteScope();
    WriteScope(const WriteScope &) = delete;
    WriteScope &operator=(const WriteScope &) = delete;

    bool isOpen() const { return m_open; }
    std::optional<StoreError> commit();

private:
    void rollback();
    bool exec(const QString &sql);

    Database &m_db;
    int &m_depth;
    ChangeQueue &m_changes;
    int m_level;
    qsizetype m_changesMark;
    bool m_open = false;
};

// A read-only transaction around a count and the page it counts. Reads run beside the writer, which
// may commit between two statements; inside it both see the same rows.
class ReadSnapshot {
public:
    ReadSnapshot(Database &db, bool wanted);
    ~ReadSnapshot();
    ReadSnapshot(const ReadSnapshot &) = delete;
    ReadSnapshot &operator=(const ReadSnapshot &) = delete;

private:
    Database &m_db;
    bool m_open = false;
};

} // namespace vserver
