/*
 * Gives each declared logging category its single definition and its name; the QtInfoMsg threshold
 * leaves debug output off until a logging rule enables it.
 */
#include "common/log_categories.h"

Q_LOGGING_CATEGORY(lcApp, "velora.app", QtInfoMsg)
Q_LOGGING_CATEGORY(lcSession, "velora.session", QtInfoMsg)
Q_LOGGING_CATEGORY(lcFunctions, "velora.functions", QtInfoMsg)
Q_LOGGING_CATEGORY(lcOrders, "velora.orders", QtInfoMsg)
Q_LOGGING_CATEGORY(lcDashboard, "velora.dashboard", QtInfoMsg)
Q_LOGGING_CATEGORY(lcKnowledgeBase, "velora.knowledgebase", QtInfoMsg)
Q_LOGGING_CATEGORY(lcUsers, "velora.users", QtInfoMsg)
