// Benchmark, run by hand: the official TypeScript SDK client (v1) against `quindle mcp` on a
// big refreshed repository (bench/gen_repo.py makes one: 100000 repository skills and 2000
// packages of four give 108,000). It pages through resources/list and skills/list, runs a
// path query, and reports the time of each page and the server's resident memory.
// Usage: node big.mjs <path to quindle> <repository>
import { readFileSync } from "node:fs";

import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StdioClientTransport } from "@modelcontextprotocol/sdk/client/stdio.js";

const [quindle, repo] = process.argv.slice(2);
const rss = (pid) => Number(readFileSync(`/proc/${pid}/status`, "utf8").match(/VmRSS:\s+(\d+)/)[1]) / 1024;
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

const transport = new StdioClientTransport({ command: quindle, args: ["mcp", "--root", repo], stderr: "inherit" });
const client = new Client({ name: "quindle-big", version: "1.0.0" });
const started = performance.now();
await client.connect(transport);
console.log(`connected in ${(performance.now() - started).toFixed(0)} ms, server RSS ${rss(transport.pid).toFixed(1)} MB`);

async function walk(method, key) {
  const times = [];
  let count = 0;
  let cursor;
  do {
    const t = performance.now();
    const page = await client.request({ method, params: cursor ? { cursor } : {} }, { parse: (x) => x, safeParse: (x) => ({ success: true, data: x }) });
    times.push(performance.now() - t);
    count += page[key].length;
    cursor = page.nextCursor;
  } while (cursor);
  console.log(`${method}: ${count} items in ${times.length} pages, median ${median(times).toFixed(1)} ms, ` +
    `max ${Math.max(...times).toFixed(1)} ms a page; server RSS ${rss(transport.pid).toFixed(1)} MB`);
}

await walk("resources/list", "resources");
await walk("skills/list", "skills");
const t = performance.now();
const answer = await client.callTool({ name: "quindle_query", arguments: { path: "apps/web/src/index.ts", format: "summary" } });
console.log(`path query: ${answer.content[0].text.length} bytes of text in ${(performance.now() - t).toFixed(0)} ms`);
await client.close();
