// Reading the fields of a request body. Each reader refuses a missing field, one of the wrong
// type or one holding a character it never holds with 400 and the text the console shows.
import { type Body, refuse } from "./function_call.ts";

// Blanks at both ends, as the market's server trims them: Unicode spaces and line breaks, but
// not U+FEFF.
const ends = /^[\t\n\v\f\r \u0085\u00a0\u1680\u2000-\u200a\u2028\u2029\u202f\u205f\u3000]+|[\t\n\v\f\r \u0085\u00a0\u1680\u2000-\u200a\u2028\u2029\u202f\u205f\u3000]+$/g;

export function trimmed(text: string): string {
  return text.replace(ends, "");
}

// What a text field holds. None holds NUL. A line (a name, a phone, an id, a role) holds no
// control character; lines (a message, an address) may hold tabs and line breaks; both lose the
// blanks at their ends. A password is taken as typed.
export type TextKind = "line" | "lines" | "password";

// C0, DEL and C1; lines keep their tabs and line breaks.
const refused: Record<TextKind, RegExp> = {
  line: /[\u0000-\u001f\u007f-\u009f]/,
  lines: /[\u0000-\u0008\u000b\u000c\u000e-\u001f\u007f-\u009f]/,
  password: /\u0000/,
};

function missing(key: string): never {
  refuse(400, `Falta el campo "${key}"`);
}

export function checkCharacters(key: string, text: string, kind: TextKind): string {
  if (refused[kind].test(text)) refuse(400, `El campo "${key}" contiene caracteres no permitidos`);
  return text;
}

function readText(value: string, kind: TextKind): string {
  return kind === "password" ? value : trimmed(value);
}

export function requiredText(body: Body, key: string, kind: TextKind = "line"): string {
  const value = body[key];
  if (value === undefined || value === null) missing(key);
  if (typeof value !== "string") refuse(400, `El campo "${key}" debe ser un texto`);
  const text = readText(value, kind);
  if (text === "") missing(key);
  return checkCharacters(key, text, kind);
}

// A text or null (also when the key is missing); null gives the empty text.
export function optionalText(body: Body, key: string, kind: TextKind = "line"): string {
  const value = body[key];
  if (value === undefined || value === null) return "";
  if (typeof value !== "string") refuse(400, `El campo "${key}" debe ser un texto o null`);
  return checkCharacters(key, readText(value, kind), kind);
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
