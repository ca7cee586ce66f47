// Gives an account a new password, taken as typed (blanks included).
import { checkPassword, targetAccount, updateAccount } from "../_shared/accounts.ts";
import { requiredText } from "../_shared/body.ts";
import { reply, serveFunction } from "../_shared/function_call.ts";

serveFunction("update_user_password", "POST", async ({ admin, body }) => {
  const target = await targetAccount(admin, body);
  const password = requiredText(body, "password", "password");
  checkPassword(password);
  await updateAccount(admin, target.id, { password });
  return reply({ success: true, message: "Contraseña actualizada" });
});
