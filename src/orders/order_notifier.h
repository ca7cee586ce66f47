#pragma once

#include <QObject>
#include <QString>

// Where the console tells the person at the desk about something that happened while they were
// elsewhere: a desktop notification that can be clicked. Behind an interface so that the shell
// works (and is tested) the same with or without a notification service.
class OrderNotifier : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Whether notifications can be shown at all on this desktop.
    virtual bool available() = 0;
    // Shows one; a click on it later reports `key` through activated().
    virtual void notify(const QString &key, const QString &summary, const QString &body) = 0;

signals:
    void activated(const QString &key);
};
