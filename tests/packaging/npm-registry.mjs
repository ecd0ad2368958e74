// A package registry on 127.0.0.1 that serves the given tarballs and nothing else, so that npm
// resolves `quindle` and its optional dependencies as it would from the public registry.
// Usage: node npm-registry.mjs <port file> <tarball...>; writes the port it listens on to the
// port file and serves until killed. Every request is logged to standard output.
import { execFileSync } from "node:child_process";
import crypto from "node:crypto";
import fs from "node:fs";
import http from "node:http";
import path from "node:path";

const [portFile, ...tarballs] = process.argv.slice(2);
const packuments = new Map();
const files = new Map();
for (const tgz of tarballs) {
  const manifest = JSON.parse(execFileSync("tar", ["-xzOf", tgz, "package/package.json"], { encoding: "utf8" }));
  const data = fs.readFileSync(tgz);
  const file = path.basename(tgz);
  files.set(`/-/${file}`, data);
  const doc = packuments.get(manifest.name) ?? { name: manifest.name, versions: {}, "dist-tags": {} };
  doc.versions[manifest.version] = {
    ...manifest,
    dist: {
      tarball: `TARBALL_BASE/-/${file}`,
      shasum: crypto.createHash("sha1").update(data).digest("hex"),
      integrity: "sha512-" + crypto.createHash("sha512").update(data).digest("base64"),
    },
  };
  doc["dist-tags"].latest = manifest.version;
  packuments.set(manifest.name, doc);
}

const server = http.createServer((req, res) => {
  const url = decodeURIComponent(req.url.split("?")[0]);
  console.log(`${req.method} ${url}`);
  const base = `http://127.0.0.1:${server.address().port}`;
  if (files.has(url)) {
    res.writeHead(200, { "content-type": "application/octet-stream" });
    return res.end(files.get(url));
  }
  const doc = packuments.get(url.slice(1));
  if (doc === undefined) {
    res.writeHead(404, { "content-type": "application/json" });
    return res.end('{"error":"not found"}');
  }
  res.writeHead(200, { "content-type": "application/json" });
  res.end(JSON.stringify(doc).replaceAll("TARBALL_BASE", base));
});
server.listen(0, "127.0.0.1", () => fs.writeFileSync(portFile, String(server.address().port)));
