#include "seed/seed_module.h"

#include "auth/account_store.h"
#include "seed/demo_accounts.h"

namespace vserver {

bool SeedModule::createSchema(ServerContext &ctx, QString *error)
{
    if (ctx.config.seed != QLatin1String("demo"))
        return true;
    if (AccountStore(*ctx.db).count() > 0)
        return true;
    if (ctx.config.adminEmail.isEmpty() ||
        ctx.config.adminPassword.size() < AccountStore::kMinPasswordLength) {
        *error =
            QStringLiteral("--seed demo needs --admin-email and --admin-password (at least %1 characters)")
                .arg(AccountStore::kMinPasswordLength);
        return false;
    }
    DemoAccounts::Created accounts;
    if (!DemoAccounts::create(ctx, ctx.config.seedNumber, &accounts, error))
        return false;
    return true;
}

} // namespace vserver
