// Every skill of a repository as a native skill, through the skills extension client of the
// official MCP TypeScript SDK (v2) over stdio: listing, reading and verifying every file,
// reading a directory, the containment rules, and hearing of a refresh by another process.
// Usage: node skills.mjs <path to quindle> legacy|modern
import assert from "node:assert/strict";
import { createHash } from "node:crypto";
import { readFileSync, symlinkSync } from "node:fs";
import { join } from "node:path";

import { Client } from "@modelcontextprotocol/client";
import { StdioClientTransport } from "@modelcontextprotocol/client/stdio";
import { SkillsClient } from "@modelcontextprotocol/client/ext/skills";

import { quindle, refresh, repo, run, write } from "./session.mjs";

const era = process.argv[3];
assert.ok(era === "legacy" || era === "modern", "era: legacy or modern");

function writeConfig(extra = []) {
  write("quindle.json", JSON.stringify({
    Version: 4,
    Rules: [
      { Scope: "**", Skills: [".claude/skills/*/SKILL.md", "skills/deploy.md", ...extra], DependencyBoundary: "." },
      { Scope: "docs/**", Skills: ["docs/deploy.md"] },
    ],
  }));
}

writeConfig();
write(".claude/skills/pdf/SKILL.md",
  "---\nname: pdf\ndescription: Fill and merge PDF forms\nlicense: MIT\nmetadata:\n  version: \"1.2\"\n---\n" +
  "# PDF\n\nSee references/forms.md and run scripts/fill.py.\n");
write(".claude/skills/pdf/references/forms.md", "# Forms reference\n");
write(".claude/skills/pdf/scripts/fill.py", "print('fill')\n");
write(".claude/skills/pdf/assets/logo.png", Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x00, 0xff, 0x10]));
write("outside.txt", "a secret beside the skill folder\n");
symlinkSync(join(repo, "outside.txt"), join(repo, ".claude/skills/pdf/leak.txt"));
write("skills/deploy.md", "---\nname: Deploy\ndescription: Ship a release\ntopics: [ops, release]\ntags: [ci]\nsource: https://example.com/deploy.md\n---\n# Deploy\n");
write("docs/deploy.md", "---\nname: Deploy\ndescription: Publish the docs\n---\n# Docs deploy\n");
write("package.json", JSON.stringify({ dependencies: { "ui-kit": "*" } }));
write("node_modules/ui-kit/package.json", JSON.stringify({ name: "ui-kit", version: "2.1.0", quindle: true }));
write("node_modules/ui-kit/quindle/public/button.md", "---\nname: Button\ndescription: Buttons and links\n---\n# Button\n");
write("quindle/vendor/local/review/SKILL.md", "---\nname: review\ndescription: Review a change\n---\n# Review\n");

const expected = {
  "skill://repo/.claude/skills/pdf/SKILL.md": "pdf",
  "skill://repo/skills/deploy.md/deploy/SKILL.md": "deploy",
  "skill://repo/docs/deploy.md/deploy/SKILL.md": "deploy",
  "skill://npm/ui-kit/quindle/public/button.md/button/SKILL.md": "button",
  "skill://vendor/local/review/SKILL.md": "review",
};
const pdf = "skill://repo/.claude/skills/pdf";

function sha256(bytes) {
  return "sha256:" + createHash("sha256").update(bytes).digest("hex");
}

function waitForListChanged(client) {
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error("no list_changed within 20 s")), 20000);
    client.setNotificationHandler("notifications/resources/list_changed", () => {
      clearTimeout(timer);
      resolve();
    });
  });
}

run(async () => {
  refresh();
  const client = new Client({ name: "quindle-skills-test", version: "1.0.0" },
    era === "modern" ? { versionNegotiation: { mode: "auto" } } : {});
  await client.connect(new StdioClientTransport({ command: quindle, args: ["mcp"], cwd: repo, stderr: "pipe" }));
  try {
    const version = client.getNegotiatedProtocolVersion();
    assert.equal(version, era === "modern" ? "2026-07-28" : "2025-11-25");
    const skills = new SkillsClient(client);
    assert.ok(skills.supported && skills.directoryRead);

    const { skills: entries } = await skills.list();
    assert.deepEqual(Object.fromEntries(entries.map((e) => [e.uri, e.frontmatter.name])), expected);

    // Every file of every skill reads back verified against its digest and size.
    for (const entry of entries) {
      for (const file of entry.resources) {
        const read = await skills.read(entry, file.uri);
        assert.ok(read.verified, file.uri);
        assert.equal(sha256(read.bytes), file.digest);
        assert.equal(read.bytes.length, file.size);
      }
    }
    const byUri = Object.fromEntries(entries.map((e) => [e.uri, e]));
    const folder = byUri[`${pdf}/SKILL.md`];
    assert.deepEqual(folder.resources.map((r) => r.uri).sort(), [
      `${pdf}/SKILL.md`, `${pdf}/assets/logo.png`, `${pdf}/references/forms.md`, `${pdf}/scripts/fill.py`,
    ]);
    assert.deepEqual(folder.frontmatter, { name: "pdf", description: "Fill and merge PDF forms", license: "MIT", metadata: { version: "1.2" } });
    assert.equal(folder._meta["quindle/scopes"][0], "**");
    const disk = readFileSync(join(repo, ".claude/skills/pdf/SKILL.md"));
    assert.equal((await skills.read(folder)).text, disk.toString());
    const logo = await skills.read(folder, "assets/logo.png");
    assert.deepEqual([...logo.bytes], [0x89, 0x50, 0x4e, 0x47, 0x00, 0xff, 0x10]);
    assert.equal(logo.text, undefined);
    assert.equal((await skills.read(folder, "scripts/fill.py")).text, "print('fill')\n");

    // A classic skill file is presented as a SKILL.md with a valid name and its keys as metadata.
    const classic = byUri["skill://repo/skills/deploy.md/deploy/SKILL.md"];
    assert.deepEqual(classic.frontmatter, {
      name: "deploy", description: "Ship a release",
      metadata: { source: "https://example.com/deploy.md", topics: "ops,release", tags: "ci" },
    });
    assert.match((await skills.read(classic)).body, /^# Deploy\n$/);
    assert.deepEqual(byUri["skill://repo/docs/deploy.md/deploy/SKILL.md"]._meta["quindle/scopes"], ["docs/**"]);
    const got = await skills.get(classic.uri);
    assert.deepEqual(got.skill.resources, classic.resources);

    const dir = await skills.readDirectory(pdf);
    assert.deepEqual(dir.resources.map((r) => [r.name, r.mimeType]), [
      ["SKILL.md", "text/markdown"], ["assets", "inode/directory"],
      ["references", "inode/directory"], ["scripts", "inode/directory"],
    ]);
    assert.deepEqual((await skills.readDirectory(`${pdf}/references`)).resources.map((r) => r.uri), [`${pdf}/references/forms.md`]);

    // Nothing outside the folder, nothing the manifest does not list.
    for (const uri of [`${pdf}/leak.txt`, `${pdf}/../../../../outside.txt`, `${pdf}/%2e%2e/pdf/SKILL.md`,
      `${pdf}/references/missing.md`, "skill://repo/outside.txt"]) {
      await assert.rejects(client.readResource({ uri }), (err) => err.code === -32602, uri);
    }
    await assert.rejects(skills.get(`${pdf}/references/forms.md`), (err) => err.code === -32602);

    // Skills come first in resources/list, the quindle:// resources after them.
    const { resources } = await client.listResources();
    assert.deepEqual(resources.slice(0, 5).map((r) => r.uri).sort(), Object.keys(expected).sort());
    assert.ok(resources.slice(5).every((r) => r.uri.startsWith("quindle://skills/")));
    assert.equal(resources.length, 10);

    // A refresh by another process reaches the client.
    if (era === "modern") await client.listen({ resourcesListChanged: true });
    const changed = waitForListChanged(client);
    write("skills/release.md", "---\nname: release-notes\ndescription: Write release notes\n---\n# Notes\n");
    writeConfig(["skills/release.md"]);
    refresh();
    await changed;
    const after = await skills.list();
    assert.ok(after.skills.some((e) => e.uri === "skill://repo/skills/release.md/release-notes/SKILL.md"));
    console.log(`skills extension over a ${era} session: all checks passed`);
  } finally {
    await client.close();
  }
});
