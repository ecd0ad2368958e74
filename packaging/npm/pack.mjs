// Builds the npm packages of one binary: the platform package that holds it and the main
// package `quindle`, whose launcher runs the binary of the platform it finds itself on.
// Usage: node pack.mjs --version X.Y.Z --platform linux-x64 --binary path/to/quindle --out DIR
// Writes DIR/<package>-<version>.tgz for both packages and prints their paths.
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import { createRequire } from "node:module";
import path from "node:path";
import { fileURLToPath } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
const require = createRequire(import.meta.url);

function fail(message) {
  console.error(`Error: ${message}`);
  process.exit(1);
}

function parseArgs(argv) {
  const args = {};
  for (let i = 0; i < argv.length; i += 2) {
    const name = argv[i].replace(/^--/, "");
    if (!["version", "platform", "binary", "out"].includes(name) || argv[i + 1] === undefined) {
      fail(`usage: pack.mjs --version X.Y.Z --platform OS-CPU --binary FILE --out DIR`);
    }
    args[name] = argv[i + 1];
  }
  for (const name of ["version", "platform", "binary", "out"]) {
    if (args[name] === undefined) fail(`missing --${name}`);
  }
  return args;
}

function readJson(file) {
  return JSON.parse(fs.readFileSync(file, "utf8"));
}

function writeJson(file, value) {
  fs.writeFileSync(file, JSON.stringify(value, null, 2) + "\n");
}

// The platform packages under platforms/, each checked against the launcher's list, so that a
// platform cannot be shipped without the launcher knowing it or the other way round.
function platformPackages() {
  const { PLATFORMS } = require(path.join(here, "quindle", "bin", "quindle"));
  const packages = {};
  for (const platform of fs.readdirSync(path.join(here, "platforms")).sort()) {
    const manifest = readJson(path.join(here, "platforms", platform, "package.json"));
    if (PLATFORMS[platform] !== manifest.name) {
      fail(`platforms/${platform} holds ${manifest.name}, but the launcher's line for ` +
           `${platform} names ${PLATFORMS[platform] ?? "nothing"}`);
    }
    packages[platform] = manifest;
  }
  for (const platform of Object.keys(PLATFORMS)) {
    if (packages[platform] === undefined) fail(`the launcher names ${platform}, which has no package`);
  }
  return packages;
}

function stage(dir) {
  fs.rmSync(dir, { recursive: true, force: true });
  fs.mkdirSync(path.join(dir, "bin"), { recursive: true });
  return dir;
}

function npmPack(dir, out) {
  const name = execFileSync("npm", ["pack", dir, "--pack-destination", out, "--offline",
                                    "--no-update-notifier", "--loglevel=error"],
                            { encoding: "utf8" }).trim().split("\n").pop();
  return path.join(out, name);
}

const args = parseArgs(process.argv.slice(2));
const out = path.resolve(args.out);
const packages = platformPackages();
const platform = packages[args.platform];
if (platform === undefined) {
  fail(`no npm package for ${args.platform}; packages exist for ${Object.keys(packages).join(", ")}`);
}
const reported = execFileSync(args.binary, ["version"], { encoding: "utf8" });
if (reported !== `quindle ${args.version}\n`) {
  fail(`${args.binary} reports ${JSON.stringify(reported.trim())}, not quindle ${args.version}`);
}

fs.mkdirSync(out, { recursive: true });
for (const file of fs.readdirSync(out)) {
  if (file.endsWith(".tgz")) fs.rmSync(path.join(out, file));
}

const platformDir = stage(path.join(out, "stage", args.platform));
writeJson(path.join(platformDir, "package.json"),
          { name: platform.name, version: args.version, ...platform });
fs.writeFileSync(path.join(platformDir, "README.md"),
                 `# ${platform.name}\n\n${platform.description}.\n`);
fs.copyFileSync(args.binary, path.join(platformDir, "bin", "quindle"));
fs.chmodSync(path.join(platformDir, "bin", "quindle"), 0o755);

const mainDir = stage(path.join(out, "stage", "quindle"));
const main = readJson(path.join(here, "quindle", "package.json"));
const optional = {};
for (const manifest of Object.values(packages)) optional[manifest.name] = args.version;
writeJson(path.join(mainDir, "package.json"),
          { name: main.name, version: args.version, ...main, optionalDependencies: optional });
for (const file of ["bin/quindle", "install.js", "README.md"]) {
  fs.copyFileSync(path.join(here, "quindle", file), path.join(mainDir, file));
}
fs.chmodSync(path.join(mainDir, "bin", "quindle"), 0o755);

console.log(npmPack(platformDir, out));
console.log(npmPack(mainDir, out));
