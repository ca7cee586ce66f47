// Serves every function of the hosted kit from one process, routed as the hosted gateway routes
// them: /functions/v1/<name> to the function in <functions folder>/<name>/index.ts.
//
//   deno run … serve_functions.ts <functions folder> <port, 0 for any>
//
// Prints "listening on <port>" once it serves. Each function calls Deno.serve itself, as the
// edge runtime wants it; its handler is taken as it does so.
type Handler = (request: Request, info: Deno.ServeHandlerInfo) => Response | Promise<Response>;

const [folder, portText] = Deno.args;
const handlers = new Map<string, Handler>();
const realServe = Deno.serve;

for (const entry of [...Deno.readDirSync(folder)].sort((a, b) => a.name.localeCompare(b.name))) {
  if (!entry.isDirectory || entry.name.startsWith("_")) continue;
  let taken: Handler | undefined;
  // deno-lint-ignore no-explicit-any
  (Deno as any).serve = (first: unknown, second?: unknown) => {
    taken = (typeof first === "function" ? first : second ?? (first as { handler: Handler }).handler) as Handler;
    return { finished: Promise.resolve(), shutdown: () => Promise.resolve(), ref() {}, unref() {} };
  };
  const path = `${Deno.realPathSync(folder)}/${entry.name}/index.ts`;
  await import(`file://${path.split("/").map(encodeURIComponent).join("/")}`);
  if (!taken) throw new Error(`${entry.name} serves nothing`);
  handlers.set(entry.name, taken);
}
// deno-lint-ignore no-explicit-any
(Deno as any).serve = realServe;

realServe({
  hostname: "127.0.0.1",
  port: Number(portText ?? 0),
  onListen: ({ port }) => console.log(`listening on ${port}`),
}, (request, info) => {
  const match = new URL(request.url).pathname.match(/^\/functions\/v1\/([^/]+)$/);
  const handler = match ? handlers.get(match[1]) : undefined;
  if (!handler) {
    return Response.json({ code: "NOT_FOUND", message: "Requested function was not found" }, { status: 404 });
  }
  return handler(request, info);
});
