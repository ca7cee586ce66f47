#pragma once

// The orders section against a real backend (the console fixture), with orders made as the shop
// writes them.

#include "orders/orders_dashboard_screen.h"
#include "support/console_fixture.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QTest>
#include <memory>
#include <optional>

class OrdersFixture : public ConsoleFixture {
public:
    // Opens the section as the shell does and waits for its first orders and deliveries.
    std::unique_ptr<OrdersDashboardScreenState> openScreen()
    {
        auto screen = std::make_unique<OrdersDashboardScreenState>();
        screen->setContext(context());
        screen->open();
        if (!QTest::qWaitFor([&] { return !screen->loading(); }, 15000))
            qWarning("the orders did not load");
        return screen;
    }

    // An order as the shop writes it; "created_at" decides its place in the list.
    static QJsonObject order(const QString &id, const QString &status, const QString &createdAt,
                             const QJsonObject &extra = {})
    {
        QJsonObject row{{"id", id},
                        {"status", status},
                        {"user_name", "Cliente " + id.left(4)},
                        {"user_phone", "300 000 0000"},
                        {"delivery_address", "Calle 1 # 2-3"},
                        {"items", QJsonArray{QJsonObject{{"name", "Pan"}, {"price", 2.5}, {"quantity", 3}}}},
                        {"total", 7.5},
                        {"created_at", createdAt}};
        for (auto it = extra.begin(); it != extra.end(); ++it)
            row.insert(it.key(), it.value());
        return row;
    }
};
