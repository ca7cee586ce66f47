#pragma once

#include <QString>
#include <memory>

namespace vserver {

// Holds a data folder's SQLite database for one server. SQLite is a file that one server alone
// may write through: a second server on the same folder would neither see the first one's
// changes in its feeds nor the first one its own. The lock is the kernel's (flock) on a file in the
// folder, so it ends with the process however the process ends.
class DataFolderLock {
public:
    // The lock, or nullptr with the reason (another server holds the folder, or the lock file
    // cannot be made).
    static std::unique_ptr<DataFolderLock> acquire(const QString &dataDir, QString *error);
    ~DataFolderLock();
    DataFolderLock(const DataFolderLock &) = delete;
    DataFolderLock &operator=(const DataFolderLock &) = delete;

private:
    explicit DataFolderLock(int fd)
        : m_fd(fd)
    {
    }
    int m_fd;
};

} // namespace vserver
