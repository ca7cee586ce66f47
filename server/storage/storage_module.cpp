/*
 * Creates the server's tables by handing the context's database to TableSchema.
 */
#include "storage/storage_module.h"

#include "storage/table_schema.h"

namespace vserver {

bool StorageModule::createSchema(ServerContext &ctx, QString *error)
{
    return TableSchema::create(*ctx.db, error);
}

} // namespace vserver
