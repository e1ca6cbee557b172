// Serves the browser version's folder on loopback: node serve.js FOLDER [PORT]. Prints the
// address once it listens (port 0 picks a free one). Only GET and HEAD, only files inside FOLDER.
// Caching as wynball-hof does at /play/: every answer carries a validator (ETag, the digest of
// the bytes sent) and a current copy gets a bodiless 304; files named by their content's digest
// (game.1a2b3c4d5e6f.wasm) are kept a year, all others asked about on each visit.
"use strict";
const crypto = require("crypto");
const http = require("http");
const fs = require("fs");
const path = require("path");

const root = path.resolve(process.argv[2] || ".");
const port = Number(process.argv[3] || 8000);
const types = {
  ".html": "text/html; charset=utf-8", ".js": "text/javascript; charset=utf-8", ".wasm": "application/wasm",
  ".data": "application/octet-stream", ".css": "text/css; charset=utf-8", ".png": "image/png",
  ".svg": "image/svg+xml", ".json": "application/json", ".wvr": "application/octet-stream",
  ".webmanifest": "application/manifest+json",
};

// The validator of a file, computed once per version of it (path, size and time of change).
const etags = new Map();
function etagOf(file, st) {
  const key = file + "\0" + st.size + "\0" + st.mtimeMs;
  let tag = etags.get(key);
  if (!tag) {
    tag = '"' + crypto.createHash("sha256").update(fs.readFileSync(file)).digest("hex").substring(0, 32) + '"';
    etags.set(key, tag);
  }
  return tag;
}
const digestName = /\.[0-9a-f]{12,}\.[^./]+$/;

const server = http.createServer((req, res) => {
  if (req.method !== "GET" && req.method !== "HEAD") {
    res.writeHead(405, { Allow: "GET, HEAD" });
    return res.end();
  }
  let rel;
  try {
    rel = decodeURIComponent(new URL(req.url, "http://localhost").pathname);
  } catch (e) {
    res.writeHead(400);
    return res.end();
  }
  let file = path.join(root, path.normalize(rel));
  if (file !== root && !file.startsWith(root + path.sep)) {
    res.writeHead(403);
    return res.end();
  }
  fs.stat(file, (err, st) => {
    if (!err && st.isDirectory()) {
      file = path.join(file, "index.html");
      try { st = fs.statSync(file); } catch (e) { err = e; }
    }
    if (err || !st.isFile()) {
      res.writeHead(404, { "Content-Type": "text/plain; charset=utf-8" });
      return res.end("Nicht gefunden\n");
    }
    const headers = { "Content-Type": types[path.extname(file)] || "application/octet-stream",
                      "Content-Length": st.size, "Vary": "Accept-Encoding",
                      "Cache-Control": digestName.test(file) ? "public, max-age=31536000, immutable" : "no-cache" };
    // The compressed copy beside the file, when the browser takes gzip.
    let body = file, bodySt = st;
    if (/\bgzip\b/.test(req.headers["accept-encoding"] || "")) {
      try {
        const gz = fs.statSync(file + ".gz");
        if (gz.isFile() && gz.mtimeMs >= st.mtimeMs) {
          body = file + ".gz";
          bodySt = gz;
          headers["Content-Encoding"] = "gzip";
          headers["Content-Length"] = gz.size;
        }
      } catch (e) { /* no compressed copy */ }
    }
    try {
      headers.ETag = etagOf(body, bodySt);
    } catch (e) {
      res.writeHead(404, { "Content-Type": "text/plain; charset=utf-8" });
      return res.end("Nicht gefunden\n");
    }
    const held = req.headers["if-none-match"] || "";
    if (held === "*" || held.includes(headers.ETag)) {
      res.writeHead(304, headers);
      return res.end();
    }
    res.writeHead(200, headers);
    if (req.method === "HEAD") return res.end();
    fs.createReadStream(body).pipe(res);
  });
});
server.listen(port, "127.0.0.1", () => {
  console.log(`Wynball Vezozozi im Browser: http://127.0.0.1:${server.address().port}/`);
});
