/*
 * Keeps one session as the raw bytes of a file. write() builds the new content under a temporary
 * name beside the target and then renames it over the old file, while save() wraps it and turns a
 * failure into a log line. A missing file counts as no session, not as an error.
 */
#include "backend/session_store_file.h"

#include "common/log_categories.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace

FileSessionStore::FileSessionStore(QString path)
    : m_path(std::move(path))
{
}

Result<QByteArray> FileSessionStore::load()
{
    QFile file(m_path);
    if (!file.exists())
        return Result<QByteArray>::success({});
    if (!file.open(QIODevice::ReadOnly))
        return Result<QByteArray>::failure(file.errorString());
    return Result<QByteArray>::success(file.readAll());
}

void FileSessionStore::save(const QByteArray &session)
{
    const Result<void> written = write(session);
    if (!written.ok())
        qCInfo(lcSession).noquote() << "Could not save the session in" << m_path << ":" << written.error();
}

Result<void> FileSessionStore::write(const QByteArray &session)
{
    const QString folder = QFileInfo(m_path).absolutePath();
    if (!QDir().mkpath(folder))
        return Result<void>::failure(QStringLiteral("cannot create ") + folder);
    ::chmod(QFile::encodeName(folder).constData(), 0700);

    // The temporary file is created owner-only, so the session is never readable by others,
    // not even for the moment between writing and renaming.
    const QByteArray target = QFile::encodeName(m_path);
    // O_EXCL refuses a name that exists, so a leftover of an interrupted write has to be unlinked
    // before the open.
    const QByteArray temporary = target + ".tmp";
    ::unlink(temporary.constData());
    const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return Result<void>::failure(systemError());
    qsizetype done = 0;
    // One call may take fewer bytes than offered: if 600 of 1000 are taken, the next call offers
    // 400 from offset 600.
    while (done < session.size()) {
        const ssize_t n = ::write(fd, session.constData() + done, size_t(session.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // Read before close() and unlink(), which may change errno.
            const QString error = systemError();
            ::close(fd);
            ::unlink(temporary.constData());
            return Result<void>::failure(error);
        }
        done += n;
    }
    // The bytes must reach the disk before the rename, or a power cut could leave the final name
    // on incomplete content.
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    if (!synced || ::rename(temporary.constData(), target.constData()) != 0) {
        const QString error = systemError();
        ::unlink(temporary.constData());
        return Result<void>::failure(error);
    }
    return Result<void>::success();
}

void FileSessionStore::clear()
{
    QFile::remove(m_path);
}
