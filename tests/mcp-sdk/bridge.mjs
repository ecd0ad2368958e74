// Puts `quindle mcp` (stdio) behind a Streamable HTTP endpoint on 127.0.0.1, so that suites
// which speak only HTTP to a server (the MCP conformance suite) can drive the stdio server.
// One POST carries one JSON-RPC message; ids are renamed on the way in so that clients that
// reuse ids never collide, and named back on the way out.
import { spawn } from "node:child_process";
import { createServer } from "node:http";
import { createInterface } from "node:readline";

export async function startBridge(quindle, repo) {
  const child = spawn(quindle, ["mcp", "--root", repo], { stdio: ["pipe", "pipe", "inherit"] });
  const pending = new Map(); // bridge id -> { resolve, original }
  const streams = new Map(); // bridge id of a subscriptions/listen -> { res, original }
  let next = 0;
  createInterface({ input: child.stdout }).on("line", (line) => {
    const msg = JSON.parse(line);
    if (msg.method === undefined) {
      const waiting = pending.get(msg.id);
      if (!waiting) return;
      pending.delete(msg.id);
      waiting.resolve({ ...msg, id: waiting.original });
      return;
    }
    const sub = msg.params?._meta?.["io.modelcontextprotocol/subscriptionId"];
    const stream = streams.get(sub);
    if (!stream) return; // untagged notifications have no stream to go on over plain POSTs
    msg.params._meta["io.modelcontextprotocol/subscriptionId"] = stream.original;
    stream.res.write(`event: message\ndata: ${JSON.stringify(msg)}\n\n`);
  });

  const server = createServer((req, res) => {
    if (req.method !== "POST") {
      res.writeHead(405, { Allow: "POST" }).end();
      return;
    }
    let body = "";
    req.on("data", (chunk) => { body += chunk; });
    req.on("end", async () => {
      let msg;
      try {
        msg = JSON.parse(body);
      } catch {
        res.writeHead(400, { "Content-Type": "application/json" })
          .end(JSON.stringify({ jsonrpc: "2.0", id: null, error: { code: -32700, message: "Parse error" } }));
        return;
      }
      if (msg.method === undefined || msg.id === undefined) {
        if (msg.method === "notifications/cancelled") {
          for (const [id, s] of streams) {
            if (s.original === msg.params?.requestId) {
              msg = { ...msg, params: { ...msg.params, requestId: id } };
              streams.delete(id);
              s.res.end();
            }
          }
        }
        child.stdin.write(JSON.stringify(msg) + "\n");
        res.writeHead(202).end();
        return;
      }
      const id = `bridge-${next++}`;
      if (msg.method === "subscriptions/listen") {
        res.writeHead(200, { "Content-Type": "text/event-stream", "Cache-Control": "no-cache" });
        streams.set(id, { res, original: msg.id });
        req.on("close", () => streams.delete(id));
        child.stdin.write(JSON.stringify({ ...msg, id }) + "\n");
        return;
      }
      const answer = new Promise((resolve) => pending.set(id, { resolve, original: msg.id }));
      child.stdin.write(JSON.stringify({ ...msg, id }) + "\n");
      const reply = await answer;
      res.writeHead(200, { "Content-Type": "application/json" }).end(JSON.stringify(reply));
    });
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  return {
    url: `http://127.0.0.1:${server.address().port}/mcp`,
    close: () => { server.close(); server.closeAllConnections?.(); child.stdin.end(); },
  };
}
