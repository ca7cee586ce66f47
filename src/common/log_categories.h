#pragma once

#include <QLoggingCategory>

// The console's diagnostic log, by area. Each writes its info lines by default and its debug
// lines only when asked: QT_LOGGING_RULES="velora.orders.info=false" silences the orders'
// lines, QT_LOGGING_RULES="velora.*.debug=true" adds every trace.
Q_DECLARE_LOGGING_CATEGORY(lcApp)           // velora.app: start-up, platform services, the shell
Q_DECLARE_LOGGING_CATEGORY(lcSession)       // velora.session: the saved session and its renewal
Q_DECLARE_LOGGING_CATEGORY(lcFunctions)     // velora.functions: the backend's administrative functions
Q_DECLARE_LOGGING_CATEGORY(lcOrders)        // velora.orders
Q_DECLARE_LOGGING_CATEGORY(lcDashboard)     // velora.dashboard
Q_DECLARE_LOGGING_CATEGORY(lcKnowledgeBase) // velora.knowledgebase
Q_DECLARE_LOGGING_CATEGORY(lcUsers)         // velora.users
