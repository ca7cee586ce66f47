#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// One messenger in a drop-down list: shows the name, stands for the account's id.
class MessengerEntry {
    Q_GADGET
    QML_VALUE_TYPE(messengerEntry)
    Q_PROPERTY(QString name MEMBER name CONSTANT)
    Q_PROPERTY(QString id MEMBER id CONSTANT)

public:
    QString name;
    QString id;

    friend bool operator==(const MessengerEntry &, const MessengerEntry &) = default;
};
