// How every function of the market is called: by POST, GET or DELETE with a signed-in user's
// token, answered with JSON, {"error": "<text>"} and a status on failure.
import { createClient, type SupabaseClient, type User } from "npm:@supabase/supabase-js@2.119.0";
import { callGrant, type Listed } from "./roles.ts";

export type Body = Record<string, unknown>;

export interface FunctionCall {
  // The project's auth admin interface and tables, with the service role's rights.
  admin: SupabaseClient;
  // The project's tables with the caller's own rights. Changes that the order history tells of
  // go through it, so that its lines name the caller (auth.uid()), as for a change the console
  // makes itself.
  asCaller: SupabaseClient;
  caller: User;
  // The accounts list_users shows this caller.
  listed: Listed;
  body: Body;
}

export function reply(body: unknown, status = 200): Response {
  return new Response(JSON.stringify(body), {
    status,
    headers: { "Content-Type": "application/json" },
  });
}

export function failure(status: number, text: string): Response {
  return reply({ error: text }, status);
}

// A failure the function answers with: thrown from deep in a call, answered by serveFunction.
export class Refusal extends Error {
  constructor(readonly response: Response) {
    super("refused");
  }
}

export function refuse(status: number, text: string): never {
  throw new Refusal(failure(status, text));
}

const noSession = { persistSession: false, autoRefreshToken: false, detectSessionInUrl: false };

function serviceClient(): SupabaseClient {
  const url = Deno.env.get("SUPABASE_URL");
  const key = Deno.env.get("SUPABASE_SERVICE_ROLE_KEY");
  if (!url || !key) throw new Error("SUPABASE_URL and SUPABASE_SERVICE_ROLE_KEY must be set");
  return createClient(url, key, { auth: noSession });
}

function callerClient(token: string): SupabaseClient {
  const url = Deno.env.get("SUPABASE_URL");
  const key = Deno.env.get("SUPABASE_ANON_KEY");
  if (!url || !key) throw new Error("SUPABASE_URL and SUPABASE_ANON_KEY must be set");
  return createClient(url, key, { auth: noSession, global: { headers: { Authorization: `Bearer ${token}` } } });
}

function bearerToken(request: Request): string {
  const value = (request.headers.get("Authorization") ?? "").trim();
  return value.slice(0, 7).toLowerCase() === "bearer " ? value.slice(7).trim() : "";
}

// A banned account keeps its access token until it runs out; it calls nothing meanwhile.
function isBanned(user: User): boolean {
  const until = (user as { banned_until?: string | null }).banned_until;
  return !!until && Date.parse(until) > Date.now();
}

// The caller's role: app_metadata, which only the service role can write. user_metadata is the
// user's own to edit, and rights are never read from it.
export function roleOf(user: User): string {
  const role = user.app_metadata?.role;
  return typeof role === "string" ? role : "";
}

// Serves one function: checks the method, the caller's token and role and the body, then runs it.
export function serveFunction(
  name: string,
  method: "GET" | "POST" | "DELETE",
  run: (call: FunctionCall) => Promise<Response>,
): void {
  Deno.serve(async (request: Request) => {
    try {
      if (request.method !== method) return failure(405, "Method not allowed");
      const token = bearerToken(request);
      if (!token) return failure(401, "Falta el token de autorización");
      const admin = serviceClient();
      // The auth server checks the token and answers with the account as it is stored now, so
      // a changed role or a ban counts at once.
      const { data, error } = await admin.auth.getUser(token);
      if (error || !data.user || isBanned(data.user)) return failure(401, "Token inválido o expirado");
      const listed = callGrant(roleOf(data.user), name);
      if (!listed) return failure(403, "No tienes permisos de administrador");

      let body: Body = {};
      if (method !== "GET") {
        let parsed: unknown;
        try {
          parsed = JSON.parse(await request.text());
        } catch {
          parsed = undefined;
        }
        if (typeof parsed !== "object" || parsed === null || Array.isArray(parsed)) {
          return failure(400, "El cuerpo de la solicitud no es un objeto JSON válido");
        }
        body = parsed as Body;
      }
      return await run({ admin, asCaller: callerClient(token), caller: data.user, listed, body });
    } catch (error) {
      if (error instanceof Refusal) return error.response;
      console.error(`${name}: ${error instanceof Error ? error.message : String(error)}`);
      return failure(500, "Error interno del servidor");
    }
  });
}
