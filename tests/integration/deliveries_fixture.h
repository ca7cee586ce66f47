#pragma once

// The delivery tracking section against a real backend (the console fixture), writing its
// table behind the console's back.

#include "deliveries/delivery_tracking_screen.h"
#include "support/console_fixture.h"

class DeliveriesFixture : public ConsoleFixture {
public:
    bool start(const Tweak &tweak = {}) { return ConsoleFixture::start(tweak); }

    bool insert(const QList<QJsonObject> &rows) { return ConsoleFixture::insert(table, rows); }
    bool update(const QString &id, const QJsonObject &patch)
    {
        return ConsoleFixture::update(table, id, patch);
    }

private:
    static inline const QString table = QStringLiteral("delivery_orders");
};
