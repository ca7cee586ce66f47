// Whom messages and order offers reach, and writing them to the tables.
import type { SupabaseClient } from "npm:@supabase/supabase-js@2.119.0";
import { findAccount, isActiveMessenger, listAccounts } from "./accounts.ts";
import { refuse } from "./function_call.ts";

// The named account, or every active messenger.
export async function recipients(admin: SupabaseClient, messengerId: string): Promise<string[]> {
  if (messengerId !== "") {
    if (!await findAccount(admin, messengerId)) refuse(404, "Mensajero no encontrado");
    return [messengerId];
  }
  return (await listAccounts(admin)).filter(isActiveMessenger).map((account) => account.id);
}

// What a failed table request answers: the database's refusal of a bad value, or an internal
// failure whose text stays in the log.
export function tableFailure(status: number, error: { message: string }): never {
  if (status >= 500 || status === 0) throw new Error(`table request failed: ${error.message}`);
  refuse(400, error.message);
}

export function nowText(): string {
  return new Date().toISOString();
}
