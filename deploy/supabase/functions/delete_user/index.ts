// Deletes an account, never the caller's own.
import { targetAccount } from "../_shared/accounts.ts";
import { failure, reply, serveFunction } from "../_shared/function_call.ts";

serveFunction("delete_user", "DELETE", async ({ admin, caller, body }) => {
  const target = await targetAccount(admin, body);
  if (target.id === caller.id) return failure(400, "No puedes eliminar tu propia cuenta");
  const { error } = await admin.auth.admin.deleteUser(target.id);
  if (error) {
    if (error.status === 404) return failure(404, "Usuario no encontrado");
    throw new Error(`auth server: ${error.message}`);
  }
  return reply({ success: true, message: "Usuario eliminado" });
});
