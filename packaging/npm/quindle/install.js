// Runs after npm installs quindle, reads nothing from the network and never fails the install.
// Where npm links node_modules/.bin/quindle to bin/quindle, it puts the platform's binary itself
// in bin/quindle's place (a hard link, else a copy), so every later run starts the binary
// directly instead of a Node.js process that starts it. Where this does not run (scripts
// ignored, another package manager, an unsupported platform), the launcher stays and works.
"use strict";

const { execFileSync } = require("node:child_process");
const fs = require("node:fs");
const path = require("node:path");

const launcher = path.join(__dirname, "bin", "quindle");

// Package managers other than npm may start bin entries through generated scripts that run
// the file with node, which a binary in its place would break.
function installedByNpm() {
  return (process.env.npm_config_user_agent || "").startsWith("npm/");
}

function isScript(file) {
  const head = Buffer.alloc(2);
  const fd = fs.openSync(file, "r");
  try {
    fs.readSync(fd, head, 0, 2, 0);
  } finally {
    fs.closeSync(fd);
  }
  return head.toString("latin1") === "#!";
}

// The platform's binary when its package is installed and it runs here: its `version` must
// name this package's version.
function workingBinary() {
  const { PLATFORMS, platformKey } = require(launcher);
  const pkg = PLATFORMS[platformKey()];
  if (pkg === undefined || process.platform === "win32") return null;
  const binary = path.join(path.dirname(require.resolve(`${pkg}/package.json`)), "bin", "quindle");
  const { version } = require("./package.json");
  const out = execFileSync(binary, ["version"], { encoding: "utf8", stdio: ["ignore", "pipe", "ignore"] });
  return out === `quindle ${version}\n` ? binary : null;
}

function replaceLauncher(binary) {
  const temp = `${launcher}.${process.pid}`;
  try {
    try {
      fs.linkSync(binary, temp);
    } catch {
      fs.copyFileSync(binary, temp);
      fs.chmodSync(temp, 0o755);
    }
    fs.renameSync(temp, launcher);
  } catch (err) {
    fs.rmSync(temp, { force: true });
    throw err;
  }
}

try {
  if (installedByNpm() && isScript(launcher)) {
    const binary = workingBinary();
    if (binary !== null) replaceLauncher(binary);
  }
} catch {
  // The launcher stays; it reports whatever is wrong when quindle runs.
}
