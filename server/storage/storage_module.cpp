/*
 * Creates the tables at start through TableSchema and then, on PostgreSQL only, searches the
 * system catalogue for a trigger whose presence sets ctx.historyFromDatabase. A TableStore takes
 * that flag over in its constructor, so a store built before this has run would not see the
 * result.
 */
#include "storage/storage_module.h"

#include "storage/table_schema.h"

namespace vserver {

bool StorageModule::createSchema(ServerContext &ctx, QString *error)
{
    if (!TableSchema::create(*ctx.db, error))
        return false;
    if (ctx.db->isPostgres()) {
        // The hosted kit's trigger (deploy/supabase/migrations) on the table it was found on.
        const SqlResult found = ctx.db->exec(QStringLiteral(
            "SELECT 1 FROM pg_trigger t JOIN pg_class c ON c.oid = t.tgrelid "
            "WHERE t.tgname = 'velora_order_status_history' AND c.relname = 'orders_velora' "
            "AND c.relnamespace = (SELECT oid FROM pg_namespace WHERE nspname = current_schema())"));
        if (!found.ok) {
            *error = QStringLiteral("looking for the order history's triggers: ") + found.error;
            return false;
        }
        ctx.historyFromDatabase = !found.rows.isEmpty();
    }
    return true;
}

} // namespace vserver
