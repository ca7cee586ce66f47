#pragma once

#include "core/velora_server.h"

#include <QString>
#include <QStringList>

namespace vserver {

// Fills an empty market with realistic data: 1,500+ orders over the last 120 days in every
// state (with a few odd rows the console must cope with), deliveries for part of them, 20
// knowledge base entries, 300 messenger status reports and the customers' bot queries.
// The same seed number gives the same market, placed relative to the moment of seeding.
// Does nothing when orders exist already. Everything goes in one transaction.
bool seedMarket(ServerContext &ctx, const QStringList &messengerIds, quint32 seedNumber, QString *error);

} // namespace vserver
