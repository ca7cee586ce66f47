/*
 * Takes an exclusive flock on a file inside the data folder and hands the open descriptor to the
 * returned object, so the lock lasts as long as that object.
 */
#include "core/data_folder_lock.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace vserver {

std::unique_ptr<DataFolderLock> DataFolderLock::acquire(const QString &dataDir, QString *error)
{
    const QString path = QDir(dataDir).filePath(QStringLiteral("velora.lock"));
    // O_CLOEXEC keeps the descriptor out of programs the process executes: a flock belongs to the
    // open file, so an inherited copy would keep the folder locked after the server had ended.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        *error = QStringLiteral("cannot open %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return nullptr;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Saved first, since close may overwrite errno before the message is chosen.
        const int reason = errno;
        ::close(fd);
        *error = reason == EWOULDBLOCK
                     ? QStringLiteral("another velora-server is using the data folder %1; stop it, or give "
                                      "each server a data folder of its own (several servers share one "
                                      "database on PostgreSQL only)")
                           .arg(QDir(dataDir).absolutePath())
                     : QStringLiteral("cannot lock %1: %2")
                           .arg(path, QString::fromLocal8Bit(std::strerror(reason)));
        return nullptr;
    }
    return std::unique_ptr<DataFolderLock>(new DataFolderLock(fd));
}

DataFolderLock::~DataFolderLock()
{
    ::close(m_fd); // releases the lock
}

} // namespace vserver
