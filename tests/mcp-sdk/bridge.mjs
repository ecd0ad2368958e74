// Puts `quindle mcp` (stdio) behind a Streamable HTTP endpoint on 127.0.0.1, so that suites
// which speak only HTTP to a server (the MCP conformance suite) can drive the stdio server.
// One POST carries one JSON-RPC message; ids are renamed on the way in so that clients that
// reuse ids never collide, and named back on the way out. Stateless requests go to one server
// process; each initialize begins a legacy session with a process of its own, named by the
// Mcp-Session-Id header as the HTTP binding does.
import { spawn } from "node:child_process";
import { createServer } from "node:http";
import { createInterface } from "node:readline";

export async function startBridge(quindle, repo) {
  const pending = new Map(); // bridge id -> { resolve, original }
  const streams = new Map(); // bridge id of a subscriptions/listen -> { res, original }
  const sessions = new Map(); // Mcp-Session-Id -> server process
  const children = [];
  let next = 0;
  const launch = () => {
    const child = spawn(quindle, ["mcp", "--root", repo], { stdio: ["pipe", "pipe", "inherit"] });
    children.push(child);
    createInterface({ input: child.stdout }).on("line", onLine);
    return child;
  };
  const onLine = (line) => {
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
  };
  const stateless = launch();

  const server = createServer((req, res) => {
    const session = req.headers["mcp-session-id"];
    if (req.method === "DELETE" && sessions.has(session)) {
      sessions.get(session).stdin.end();
      sessions.delete(session);
      res.writeHead(200).end();
      return;
    }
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
      // The header must say what the body says.
      const header = req.headers["mcp-protocol-version"];
      const stated = msg.params?._meta?.["io.modelcontextprotocol/protocolVersion"];
      if (header && stated && header !== stated && msg.id !== undefined) {
        res.writeHead(400, { "Content-Type": "application/json" }).end(JSON.stringify({
          jsonrpc: "2.0", id: msg.id, error: { code: -32020, message: "MCP-Protocol-Version header does not match _meta" },
        }));
        return;
      }
      let child = sessions.get(session) ?? stateless;
      const headers = { "Content-Type": "application/json" };
      if (msg.method === "initialize") {
        child = launch();
        const id = `session-${children.length}`;
        sessions.set(id, child);
        headers["Mcp-Session-Id"] = id;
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
        res.on("close", () => streams.delete(id));
        child.stdin.write(JSON.stringify({ ...msg, id }) + "\n");
        return;
      }
      const answer = new Promise((resolve) => pending.set(id, { resolve, original: msg.id }));
      child.stdin.write(JSON.stringify({ ...msg, id }) + "\n");
      const reply = await answer;
      // The HTTP binding answers a request the server refuses for its version or _meta with 400.
      const refused = reply.error && (reply.error.code === -32022 ||
        (reply.error.code === -32602 && reply.error.message.includes("_meta has no")));
      const unknown = reply.error?.code === -32601;
      res.writeHead(refused ? 400 : unknown ? 404 : 200, headers).end(JSON.stringify(reply));
    });
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  return {
    url: `http://127.0.0.1:${server.address().port}/mcp`,
    close: () => {
      server.close();
      server.closeAllConnections?.();
      for (const child of children) child.stdin.end();
    },
  };
}
