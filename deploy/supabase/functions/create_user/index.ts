// Makes an account that signs in by phone, with its name and role.
import { accountJson, checkPassword } from "../_shared/accounts.ts";
import { requiredText } from "../_shared/body.ts";
import { failure, reply, serveFunction } from "../_shared/function_call.ts";
import { isOfferedRole } from "../_shared/roles.ts";

serveFunction("create_user", "POST", async ({ admin, body }) => {
  const phone = requiredText(body, "phone");
  const name = requiredText(body, "name");
  const password = requiredText(body, "password", "password");
  const role = requiredText(body, "role");
  checkPassword(password);
  if (!isOfferedRole(role)) return failure(400, `Rol no válido: ${role}`);

  // The role goes where rights are read from (app_metadata) and where the console shows it; the
  // name too, as the order history tells it from app_metadata, which the account cannot edit.
  const { data, error } = await admin.auth.admin.createUser({
    phone,
    password,
    phone_confirm: true,
    user_metadata: { name, role, is_disabled: false },
    app_metadata: { role, name },
  });
  if (error) {
    if (error.code === "phone_exists") return failure(409, "El teléfono ya está registrado");
    if (error.status === 400 || error.status === 422) return failure(400, error.message);
    throw new Error(`auth server: ${error.message}`);
  }
  return reply({ success: true, message: "Usuario creado", user: accountJson(data.user) }, 201);
});
