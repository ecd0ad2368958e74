// A refresh during an MCP session, seen through the official MCP TypeScript SDK client: the
// client subscribes to a skill, another process refreshes the registry after the skill and the
// configuration were edited, and the client must hear both that the resource list changed and
// that the subscribed skill's text changed.
// Usage: node notifications.mjs <path to quindle>
import assert from "node:assert/strict";
import {
  ResourceListChangedNotificationSchema,
  ResourceUpdatedNotificationSchema,
} from "@modelcontextprotocol/sdk/types.js";

import { config, refresh, run, withClient, write } from "./session.mjs";

// Resolves with the first notification of a kind, after handing every one of them to
// `seen`; rejects if none comes in time.
function waitFor(client, schema, what, seen = () => {}) {
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`no ${what} notification within 20 s`)), 20000);
    client.setNotificationHandler(schema, (note) => {
      seen(note);
      clearTimeout(timer);
      resolve(note);
    });
  });
}

config(["skills/auth.md", "skills/forms.md"]);
write("skills/auth.md", "---\nname: Auth\ndescription: Login\ntopics: [auth]\n---\n# Auth body\n");
write("skills/forms.md", "---\nname: Forms\ndescription: Form widgets\ntopics: [ui]\n---\n# Forms body\n");

run(() => withClient("quindle-sdk-notifications", async (client) => {
  assert.deepEqual(client.getServerCapabilities().resources, { subscribe: true, listChanged: true });
  const auth = "quindle://skills/**/repo/skills/auth.md";
  const forms = "quindle://skills/**/repo/skills/forms.md";
  assert.equal((await client.listResources()).resources.length, 4);
  assert.deepEqual(await client.subscribeResource({ uri: auth }), {});
  // Subscribed and unsubscribed again: its change must not be reported.
  assert.deepEqual(await client.subscribeResource({ uri: forms }), {});
  assert.deepEqual(await client.unsubscribeResource({ uri: forms }), {});
  await assert.rejects(client.subscribeResource({ uri: "quindle://missing" }), (err) => err.code === -32602);

  const updates = [];
  const listChanged = waitFor(client, ResourceListChangedNotificationSchema, "list_changed");
  const updated = waitFor(client, ResourceUpdatedNotificationSchema, "updated",
    (note) => updates.push(note.params.uri));

  write("skills/auth.md", "---\nname: Auth\ndescription: Login\ntopics: [auth]\n---\n# Auth body, edited\n");
  write("skills/forms.md", "---\nname: Forms\ndescription: Form widgets\ntopics: [ui]\n---\n# Forms, edited\n");
  write("skills/new.md", "---\nname: New\n---\n# New body\n");
  config(["skills/auth.md", "skills/forms.md", "skills/new.md"]);
  refresh();

  await listChanged;
  assert.equal((await updated).params.uri, auth);
  const { resources } = await client.listResources();
  assert.deepEqual(resources.filter((r) => r.uri.startsWith("quindle:")).map((r) => r.name).sort(),
    ["skills/auth.md", "skills/forms.md", "skills/new.md"]);
  assert.equal((await client.readResource({ uri: auth })).contents[0].text, "# Auth body, edited\n");
  // One more request round trip, so that any stray notification has arrived by now.
  await client.ping();
  assert.deepEqual(updates, [auth]);
  console.log("MCP SDK notifications: all checks passed");
}));
