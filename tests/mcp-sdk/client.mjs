// Drives `quindle mcp` with the official MCP TypeScript SDK client, the way agent harnesses
// do: connect over stdio, list and call the tool, list and read resources.
// Usage: node client.mjs <path to quindle>
import assert from "node:assert/strict";

import { config, run, withClient, write } from "./session.mjs";

config(["skills/auth.md", "skills/forms.md"]);
write("skills/auth.md", "---\nname: Auth\ndescription: Login & sessions\ntopics: [auth]\n---\n# Auth body\n");
write("skills/forms.md", "---\nname: Forms\ndescription: Form widgets\ntopics: [ui]\n---\n# Forms body\n");

run(() => withClient("quindle-sdk-test", async (client) => {
  assert.deepEqual(client.getServerVersion(), { name: "quindle", version: "0.8.0" });

  const { tools } = await client.listTools();
  assert.equal(tools.length, 1);
  assert.equal(tools[0].name, "quindle_query");
  assert.deepEqual(Object.keys(tools[0].inputSchema.properties),
    ["path", "topic", "tags", "package", "search", "format", "limit", "offset", "cursor"]);

  const vocab = await client.callTool({ name: "quindle_query", arguments: {} });
  const doc = JSON.parse(vocab.content[0].text);
  assert.equal(doc.type, "vocabulary");
  assert.equal(doc.vocabulary.total_skills, 2);

  const found = await client.callTool({ name: "quindle_query", arguments: { search: "login" } });
  assert.equal(found.isError, undefined);
  assert.match(found.content[0].text, /^1 skill matched\.\n\n\*\*skills\/auth\.md\*\*\n  Name: Auth\n  Description: Login & sessions\n/);
  // Each skill of the answer also comes as a link to its resource, which the client reads.
  assert.equal(found.content[1].type, "resource_link");
  assert.equal(found.content[1].uri, "quindle://skills/**/repo/skills/auth.md");

  const misspelt = await client.callTool({ name: "quindle_query", arguments: { serach: "login" } });
  assert.equal(misspelt.isError, true);
  assert.match(misspelt.content[0].text, /^unknown argument "serach"/);

  const content = await client.callTool({ name: "quindle_query", arguments: { topic: "ui", format: "content" } });
  assert.equal(content.content[0].text,
    "1 skill matched.\n\nSkill file: skills/forms.md\nName: Forms\n\n# Forms body\n");

  const outside = await client.callTool({ name: "quindle_query", arguments: { path: "../elsewhere" } });
  assert.equal(JSON.parse(outside.content[0].text).note, "path is outside this repository: ../elsewhere");

  // Each skill as skill://…/SKILL.md first, then as its quindle:// resource.
  const { resources } = await client.listResources();
  assert.deepEqual(resources.map((r) => r.uri), [
    "skill://repo/skills/auth.md/auth/SKILL.md", "skill://repo/skills/forms.md/forms/SKILL.md",
    "quindle://skills/**/repo/skills/auth.md", "quindle://skills/**/repo/skills/forms.md",
  ]);
  const auth = resources.find((r) => r.name === "skills/auth.md");
  assert.equal(auth.uri, "quindle://skills/**/repo/skills/auth.md");
  assert.equal(auth.mimeType, "text/markdown");
  const read = await client.readResource({ uri: auth.uri });
  assert.equal(read.contents[0].text, "# Auth body\n");

  await assert.rejects(client.callTool({ name: "nope", arguments: {} }), (err) => err.code === -32602);
  await assert.rejects(client.readResource({ uri: "quindle://missing" }), (err) => err.code === -32602);
  console.log("MCP SDK client: all checks passed");
}));
