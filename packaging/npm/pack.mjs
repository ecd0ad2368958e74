// Builds the npm packages: one platform package per binary and the main package `quindle`,
// whose launcher runs the binary of the platform it finds itself on and which names every
// platform package as an optional dependency (npm installs the one whose os, cpu and libc fit).
// Usage: node pack.mjs --version X.Y.Z --dist DIR --platforms linux-x64-gnu,win32-x64,... --out OUT
// The binary of each platform is DIR/<platform>/quindle (quindle.exe on Windows). Writes
// OUT/<package>-<version>.tgz for every package and prints their paths.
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
    if (!["version", "dist", "platforms", "out"].includes(name) || argv[i + 1] === undefined) {
      fail(`usage: pack.mjs --version X.Y.Z --dist DIR --platforms P1,P2,... --out DIR`);
    }
    args[name] = argv[i + 1];
  }
  for (const name of ["version", "dist", "platforms", "out"]) {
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

// The binary must be this version's: run where it runs here, else its bytes must hold the
// version (it is compiled in).
function checkVersion(binary, platform, version) {
  if (!fs.existsSync(binary)) fail(`${binary} is missing — build it first (make dist)`);
  const native = platform.startsWith(`${process.platform}-${process.arch}`);
  if (native) {
    let reported;
    try {
      reported = execFileSync(binary, ["version"], { encoding: "utf8" });
    } catch {
      reported = null;  // a musl build on a glibc system, say: checked like the others below
    }
    if (reported !== null) {
      if (reported !== `quindle ${version}\n`) {
        fail(`${binary} reports ${JSON.stringify(reported.trim())}, not quindle ${version}`);
      }
      return;
    }
  }
  if (!fs.readFileSync(binary).includes(Buffer.from(version))) {
    fail(`${binary} does not hold the version ${version}`);
  }
}

const args = parseArgs(process.argv.slice(2));
const out = path.resolve(args.out);
const packages = platformPackages();
const chosen = args.platforms.split(",").filter((p) => p !== "");
for (const platform of chosen) {
  if (packages[platform] === undefined) {
    fail(`no npm package for ${platform}; packages exist for ${Object.keys(packages).join(", ")}`);
  }
}

fs.mkdirSync(out, { recursive: true });
for (const file of fs.readdirSync(out)) {
  if (file.endsWith(".tgz")) fs.rmSync(path.join(out, file));
}

const packed = [];
for (const platform of chosen) {
  const manifest = packages[platform];
  const exe = manifest.files[0].replace(/^bin\//, "");
  const binary = path.join(path.resolve(args.dist), platform, exe);
  checkVersion(binary, platform, args.version);
  const dir = stage(path.join(out, "stage", platform));
  writeJson(path.join(dir, "package.json"), { name: manifest.name, version: args.version, ...manifest });
  fs.writeFileSync(path.join(dir, "README.md"), `# ${manifest.name}\n\n${manifest.description}.\n`);
  fs.copyFileSync(binary, path.join(dir, "bin", exe));
  fs.chmodSync(path.join(dir, "bin", exe), 0o755);
  packed.push(npmPack(dir, out));
}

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
packed.push(npmPack(mainDir, out));
for (const file of packed) console.log(file);
