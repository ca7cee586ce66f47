#pragma once

#include "common/result.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QUrl>
#include <functional>

// The files the console writes where the user chose in the save dialog. A file is written whole
// or not at all: into a temporary file beside it that replaces it only once complete, so that a
// failed or cancelled export leaves no half-written file, nor harms one that was there.
namespace export_file {

// The local path of the dialog's choice: a "file:" URL, or a path.
QString localPath(const QUrl &chosen);
// The file's name, for the messages that tell of it.
QString fileName(const QString &path);
// Where the save dialog first offers to put a file of that name: the user's documents folder.
QUrl suggestedFile(const QString &name);

Result<void> write(const QString &path, const QByteArray &contents);
// The same for a writer that needs the device itself (a PDF); it returns false when it could not
// write the whole file.
Result<void> write(const QString &path, const std::function<bool(QIODevice &)> &writer);

} // namespace export_file
