// Gives an account other than the caller's another of the roles the console offers.
import { accountJson, targetAccount, updateAccount } from "../_shared/accounts.ts";
import { requiredText } from "../_shared/body.ts";
import { failure, reply, roleOf, serveFunction } from "../_shared/function_call.ts";
import { isOfferedRole } from "../_shared/roles.ts";

serveFunction("update_user_role", "POST", async ({ admin, caller, body }) => {
  const target = await targetAccount(admin, body);
  const role = requiredText(body, "role");
  if (!isOfferedRole(role)) return failure(400, `Rol no válido: ${role}`);
  // The caller's role is the right it calls with: as with deleting or switching off oneself,
  // no account changes its own.
  if (target.id === caller.id) return failure(400, "No puedes cambiar tu propio rol");
  // The role is the admin's rights: changing it would take them away.
  if (roleOf(target) === "admin") return failure(400, "No se puede cambiar el rol de un administrador");
  // Rights follow app_metadata; the console shows user_metadata.
  const updated = await updateAccount(admin, target.id, {
    user_metadata: { ...target.user_metadata, role },
    app_metadata: { role },
  });
  return reply({ success: true, message: "Rol actualizado", user: accountJson(updated) });
});
