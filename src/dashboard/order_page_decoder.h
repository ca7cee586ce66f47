#pragma once

#include "backend/postgrest_client.h"
#include "dashboard/dashboard_calculator.h"

#include <QList>
#include <QStringList>
#include <functional>

// Decodes a page of order rows straight into what the dashboard reads of them, without building
// a JSON object per row: a 90-day period can hold a hundred thousand orders, and building their
// objects cost the client more than the server spent on the whole read.
class OrderPageDecoder {
public:
    // The decoder of a paged read: keeps the `continuationKeys` of each page's last row and hands
    // the page's facts to `onPage`.
    static PostgrestClient::PageDecoder forRead(QStringList continuationKeys,
                                                std::function<bool(QList<OrderFacts>)> onPage);

    // A reply's body as the read continues from it: how many rows it holds and the
    // `continuationKeys` of the last of its first `maxRows` rows. The failure texts are those of
    // a reply Qt's reader refuses.
    struct Shape {
        qint64 rows = 0;
        QJsonObject last;
    };
    static Result<Shape> scan(const QByteArray &body, qint64 maxRows, const QStringList &continuationKeys);
    // The facts of the first `maxRows` rows of a body that scan accepted.
    static QList<OrderFacts> facts(const QByteArray &body, qint64 maxRows);
};
