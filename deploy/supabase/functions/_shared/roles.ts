// Who may call each function, by the caller's role in app_metadata, and which accounts
// list_users shows it: every one, or the messengers alone (what a dispatcher picks from when it
// assigns an order or notifies a messenger).
export type Listed = "every account" | "messengers";

const callers: Record<string, Record<string, Listed>> = {
  admin: {
    create_user: "every account",
    list_users: "every account",
    delete_user: "every account",
    toggle_user_status: "every account",
    update_user_password: "every account",
    update_user_role: "every account",
    send_notification: "every account",
    assign_order_to_messenger: "every account",
  },
  Despachador: {
    list_users: "messengers",
    send_notification: "every account",
    assign_order_to_messenger: "every account",
  },
};

// What the role may list through the function, or null when it may not call it.
export function callGrant(role: string, name: string): Listed | null {
  return Object.hasOwn(callers, role) ? callers[role][name] ?? null : null;
}

// The roles an account can be given from the console; "admin" is never among them.
export function isOfferedRole(role: string): boolean {
  return role === "Mensajero" || role === "Vendedor" || role === "Despachador";
}
