// The accounts of the project's auth server, as the functions read and answer them.
import type { SupabaseClient, User } from "npm:@supabase/supabase-js@2.119.0";
import { refuse } from "./function_call.ts";
import { requiredText, textOrNull } from "./body.ts";

export const minPasswordLength = 6;

// An account as the console reads it from the functions' replies.
export function accountJson(user: User): Record<string, unknown> {
  return {
    id: user.id,
    email: textOrNull(user.email ?? ""),
    phone: textOrNull(user.phone ?? ""),
    user_metadata: user.user_metadata ?? {},
    app_metadata: user.app_metadata ?? {},
    created_at: user.created_at,
    last_sign_in_at: user.last_sign_in_at ?? null,
  };
}

const uuid = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/i;

// The account with this id, or none. Any other failure of the auth server is thrown.
export async function findAccount(admin: SupabaseClient, id: string): Promise<User | null> {
  if (!uuid.test(id)) return null;
  const { data, error } = await admin.auth.admin.getUserById(id);
  if (error) {
    if (error.status === 404) return null;
    throw new Error(`auth server: ${error.message}`);
  }
  return data.user;
}

// The account named by the body's "user_id", or the refusal.
export async function targetAccount(admin: SupabaseClient, body: Record<string, unknown>): Promise<User> {
  const account = await findAccount(admin, requiredText(body, "user_id"));
  if (!account) refuse(404, "Usuario no encontrado");
  return account;
}

// Every account, oldest first.
export async function listAccounts(admin: SupabaseClient): Promise<User[]> {
  const perPage = 1000;
  const accounts: User[] = [];
  for (let page = 1;; ++page) {
    const { data, error } = await admin.auth.admin.listUsers({ page, perPage });
    if (error) throw new Error(`auth server: ${error.message}`);
    accounts.push(...data.users);
    if (data.users.length < perPage) break;
  }
  return accounts.sort((a, b) =>
    Date.parse(a.created_at) - Date.parse(b.created_at) || (a.id < b.id ? -1 : a.id > b.id ? 1 : 0)
  );
}

// A messenger: an account whose role, as the functions gave it (app_metadata, which only the
// service role writes; never user_metadata, which the account may edit itself), is exactly
// "Mensajero". An active one is neither switched off nor banned. Notifications and order offers
// reach these accounts only.
export function isMessenger(user: User): boolean {
  return user.app_metadata?.role === "Mensajero";
}

function isBanned(user: User): boolean {
  const until = (user as { banned_until?: string | null }).banned_until;
  return typeof until === "string" && Date.parse(until) > Date.now();
}

export function isActiveMessenger(user: User): boolean {
  return isMessenger(user) && user.user_metadata?.is_disabled !== true && !isBanned(user);
}

// Changes an account through the admin interface; the refusal or failure when it cannot.
export async function updateAccount(
  admin: SupabaseClient,
  id: string,
  change: Parameters<SupabaseClient["auth"]["admin"]["updateUserById"]>[1],
): Promise<User> {
  const { data, error } = await admin.auth.admin.updateUserById(id, change);
  if (error) {
    if (error.status === 404) refuse(404, "Usuario no encontrado");
    if (error.status === 400 || error.status === 422) refuse(400, error.message);
    throw new Error(`auth server: ${error.message}`);
  }
  return data.user;
}

export function checkPassword(password: string): void {
  if (password.length < minPasswordLength) {
    refuse(400, `La contraseña debe tener al menos ${minPasswordLength} caracteres`);
  }
}
