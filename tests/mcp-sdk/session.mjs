// What every SDK-driven check shares: a scratch repository, a client connected to
// `quindle mcp` in it, and a run that cleans up and sets the exit status.
import { execFileSync } from "node:child_process";
import { mkdtempSync, mkdirSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StdioClientTransport } from "@modelcontextprotocol/sdk/client/stdio.js";

export const quindle = process.argv[2];
export const repo = mkdtempSync(join(tmpdir(), "quindle-sdk-"));

export function write(rel, text) {
  const file = join(repo, rel);
  mkdirSync(join(file, ".."), { recursive: true });
  writeFileSync(file, text);
}

// A configuration with one rule over the whole repository.
export function config(skills) {
  write("quindle.json", JSON.stringify({
    Version: 4, Rules: [{ Scope: "**", Skills: skills, DependencyBoundary: "" }],
  }));
}

export function refresh() {
  execFileSync(quindle, ["refresh", "-q"], { cwd: repo });
}

// Refreshes the registry, connects a client to a new server and hands it to `body`.
export async function withClient(name, body) {
  refresh();
  const transport = new StdioClientTransport({ command: quindle, args: ["mcp"], cwd: repo, stderr: "pipe" });
  const client = new Client({ name, version: "1.0.0" });
  await client.connect(transport);
  try {
    await body(client);
  } finally {
    await client.close();
  }
}

// Runs `main`, removes the repository and exits 0 on success, 1 with the error otherwise.
export function run(main) {
  main()
    .then(() => { rmSync(repo, { recursive: true, force: true }); process.exit(0); })
    .catch((err) => { console.error(err); rmSync(repo, { recursive: true, force: true }); process.exit(1); });
}
