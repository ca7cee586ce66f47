#pragma once

#include <QFont>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

// A short label in at most a few lines of a given width, broken only between its words: a word
// too wide for its line is cut short with "…" there and never carried on to the next line, and
// whatever the last line cannot hold is cut the same way. The words are those between spaces and
// those of a joined name ("SendNotifications": "Send", "Notifications"), which join again
// without a space where they share a line.
class WordLines : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // The lines, top to bottom; the label whole on one line where it fits.
    static QStringList fit(const QString &text, const QFont &font, qreal width, int maxLines);
    // For a Text that neither wraps nor elides by itself: the lines joined by line breaks.
    Q_INVOKABLE static QString fitted(const QString &text, const QFont &font, qreal width, int maxLines);
};
