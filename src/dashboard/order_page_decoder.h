#pragma once

#include "backend/postgrest_client.h"
#include "dashboard/dashboard_calculator.h"

#include <QList>
#include <QStringList>
#include <functional>

// Decodes a page of order rows straight into what the dashboard reads of them, without building
// a JSON object per row: a 90-day period can hold a hundred thousand orders, and building their
// objects cost the client more than the server spent on the whole read. The reply is parsed
// once, and only the few fields the figures need are taken from each row.
class OrderPageDecoder {
public:
    // The decoder of a paged read: keeps the `continuationKeys` of each page's last row and hands
    // the page's facts to `onPage`.
    static PostgrestClient::PageDecoder forRead(QStringList continuationKeys,
                                                std::function<bool(QList<OrderFacts>)> onPage);

    // A reply's body as the read takes it in: how many rows it holds, the `continuationKeys` of
    // the last of its first `maxRows` rows, and the facts of those rows. The failure texts are
    // those of a reply Qt's reader refuses.
    struct Page {
        qint64 rows = 0;
        QJsonObject last;
        QList<OrderFacts> facts;
    };
    static Result<Page> decode(const QByteArray &body, qint64 maxRows, const QStringList &continuationKeys);
};
