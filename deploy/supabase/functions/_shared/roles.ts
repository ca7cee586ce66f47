// Who may call each function, by the caller's role in app_metadata.
const callers: Record<string, readonly string[]> = {
  create_user: ["admin"],
  list_users: ["admin"],
  delete_user: ["admin"],
  toggle_user_status: ["admin"],
  update_user_password: ["admin"],
  update_user_role: ["admin"],
  send_notification: ["admin"],
  assign_order_to_messenger: ["admin"],
};

export function mayCall(role: string, name: string): boolean {
  return (callers[name] ?? []).includes(role);
}

// The roles an account can be given from the console; "admin" is never among them.
export function isOfferedRole(role: string): boolean {
  return role === "Mensajero" || role === "Vendedor" || role === "Despachador";
}
