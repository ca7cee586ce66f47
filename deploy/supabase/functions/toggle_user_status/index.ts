// Switches an account off or on again. A switched-off account is banned, so it can neither sign
// in nor renew its session, and the row policies stop reaching anything for it at once.
import { accountJson, targetAccount, updateAccount } from "../_shared/accounts.ts";
import { requiredBool } from "../_shared/body.ts";
import { failure, reply, serveFunction } from "../_shared/function_call.ts";

// As long as a ban can be: a hundred years.
const switchedOff = "876000h";

serveFunction("toggle_user_status", "POST", async ({ admin, caller, body }) => {
  const target = await targetAccount(admin, body);
  const disabled = requiredBool(body, "is_disabled");
  if (disabled && target.id === caller.id) return failure(400, "No puedes desactivar tu propia cuenta");
  const updated = await updateAccount(admin, target.id, {
    user_metadata: { ...target.user_metadata, is_disabled: disabled },
    ban_duration: disabled ? switchedOff : "none",
  });
  return reply({
    success: true,
    message: disabled ? "Usuario desactivado" : "Usuario activado",
    user: accountJson(updated),
  });
});
