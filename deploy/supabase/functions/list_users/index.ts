// Every account of the project, oldest first.
import { accountJson, listAccounts } from "../_shared/accounts.ts";
import { reply, serveFunction } from "../_shared/function_call.ts";

serveFunction("list_users", "GET", async ({ admin }) => {
  const accounts = await listAccounts(admin);
  return reply({ users: accounts.map(accountJson) });
});
