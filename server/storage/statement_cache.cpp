#include "storage/statement_cache.h"

namespace vserver {

QSqlQuery *StatementCache::prepared(const QString &sql)
{
    auto it = m_queries.find(sql);
    if (it != m_queries.end())
        return it->get();
    if (m_queries.size() >= kMaxStatements)
        m_queries.clear();
    auto query = std::make_shared<QSqlQuery>(m_db);
    query->setForwardOnly(true);
    if (!query->prepare(sql))
        return nullptr;
    return m_queries.insert(sql, std::move(query))->get();
}

} // namespace vserver
