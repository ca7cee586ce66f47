// The project's accounts, oldest first: all of them, or the messengers alone for a dispatcher.
import { accountJson, isMessenger, listAccounts } from "../_shared/accounts.ts";
import { reply, serveFunction } from "../_shared/function_call.ts";

serveFunction("list_users", "GET", async ({ admin, listed }) => {
  const accounts = await listAccounts(admin);
  const shown = listed === "messengers" ? accounts.filter(isMessenger) : accounts;
  return reply({ users: shown.map(accountJson) });
});
