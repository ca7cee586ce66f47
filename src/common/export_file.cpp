/*
 * Turns the save dialog's choice into a path, suggests a first location and writes the file
 * through QSaveFile. Both write() forms end in the one that takes a writer, and each failure comes
 * back as a Result with a text for the user.
 */
#include "common/export_file.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace export_file {

QString localPath(const QUrl &chosen)
{
    return chosen.isLocalFile() ? chosen.toLocalFile() : chosen.toString(QUrl::PreferLocalFile);
}

QString fileName(const QString &path)
{
    return QFileInfo(path).fileName();
}

QUrl suggestedFile(const QString &name)
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QStandardPaths::writableLocation(QStandardPaths::HomeLocation);
    return QUrl::fromLocalFile(QDir(folder).filePath(name));
}

Result<void> write(const QString &path, const std::function<bool(QIODevice &)> &writer)
{
    const auto failed = [&](const QString &why) {
        // Both values go in through one arg() call, so a file name that itself contains "%2" stays
        // as it is.
        return Result<void>::failure(QStringLiteral("No se pudo guardar %1: %2").arg(fileName(path), why));
    };
    if (path.isEmpty())
        return Result<void>::failure(QStringLiteral("No se eligió dónde guardar el archivo"));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return failed(file.errorString());
    if (!writer(file)) {
        // The reason is read before cancelWriting(), which sets an error of its own. The fixed
        // text serves a writer that gave up without a device error.
        const QString why =
            file.error() != QFileDevice::NoError ? file.errorString() : QStringLiteral("no se pudo escribir");
        file.cancelWriting();
        return failed(why);
    }
    // The target is replaced only here; an earlier return leaves an existing file untouched.
    if (!file.commit())
        return failed(file.errorString());
    return Result<void>::success();
}

Result<void> write(const QString &path, const QByteArray &contents)
{
    // A short write counts as a failure, as does the -1 of an error.
    return write(path, [&contents](QIODevice &device) { return device.write(contents) == contents.size(); });
}

} // namespace export_file
