// Reading the fields of a request body. Each reader refuses a missing field or one of the wrong
// type with 400 and the text the console shows.
import { type Body, refuse } from "./function_call.ts";

// Blanks at both ends, as the market's server trims them: Unicode spaces and line breaks, but
// not U+FEFF.
const ends = /^[\t\n\v\f\r \u0085\u00a0\u1680\u2000-\u200a\u2028\u2029\u202f\u205f\u3000]+|[\t\n\v\f\r \u0085\u00a0\u1680\u2000-\u200a\u2028\u2029\u202f\u205f\u3000]+$/g;

export function trimmed(text: string): string {
  return text.replace(ends, "");
}

function missing(key: string): never {
  refuse(400, `Falta el campo "${key}"`);
}

export function requiredText(body: Body, key: string, trim = true): string {
  const value = body[key];
  if (value === undefined || value === null) missing(key);
  if (typeof value !== "string") refuse(400, `El campo "${key}" debe ser un texto`);
  const text = trim ? trimmed(value) : value;
  if (text === "") missing(key);
  return text;
}

// A text or null (also when the key is missing); null gives the empty text.
export function optionalText(body: Body, key: string): string {
  const value = body[key];
  if (value === undefined || value === null) return "";
  if (typeof value !== "string") refuse(400, `El campo "${key}" debe ser un texto o null`);
  return trimmed(value);
}

export function requiredBool(body: Body, key: string): boolean {
  const value = body[key];
  if (value === undefined || value === null) missing(key);
  if (typeof value !== "boolean") refuse(400, `El campo "${key}" debe ser true o false`);
  return value;
}

// A number, 0 when missing or null.
export function optionalNumber(body: Body, key: string): number {
  const value = body[key];
  if (value === undefined || value === null) return 0;
  if (typeof value !== "number" || !Number.isFinite(value)) refuse(400, `El campo "${key}" debe ser un número`);
  return value;
}

export function textOrNull(text: string): string | null {
  return text === "" ? null : text;
}
