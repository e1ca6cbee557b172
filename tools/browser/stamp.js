// Readies the browser version's folder for return visits and offline play:
//   node stamp.js FOLDER ICONS
// - the game's files (game.js, game.wasm, game.data, page.js) and the icons get names that carry
//   a digest of their content (game.1a2b3c4d5e6f.wasm), so servers may let browsers keep them for
//   a year: a new build has new names;
// - index.html names them, and hands the page the map from the names the game's loader asks for
//   to the stamped ones (window.WV_FILES);
// - manifest.webmanifest makes the page installable with the game's icons;
// - sw.js, the service worker, lists every file the game needs, so it plays offline after the
//   first visit; its cache is named by the digest of that list.
"use strict";
const crypto = require("crypto");
const fs = require("fs");
const path = require("path");

const [dir, iconDir] = process.argv.slice(2);
if (!dir || !iconDir) {
  console.error("usage: node stamp.js FOLDER ICONS");
  process.exit(2);
}
const digest = (bytes) => crypto.createHash("sha256").update(bytes).digest("hex").substring(0, 12);

// Old stamped files of earlier builds go: the folder holds one build.
for (const name of fs.readdirSync(dir))
  if (/\.[0-9a-f]{12}\.[a-z]+(\.gz)?$/.test(name)) fs.unlinkSync(path.join(dir, name));

const files = {};  // plain name -> stamped name
function stamp(name, from) {
  const bytes = fs.readFileSync(from || path.join(dir, name));
  const ext = path.extname(name);
  const stamped = name.slice(0, -ext.length) + "." + digest(bytes) + ext;
  fs.writeFileSync(path.join(dir, stamped), bytes);
  if (!from) fs.unlinkSync(path.join(dir, name));
  files[name] = stamped;
  return stamped;
}
const sizes = {};
for (const name of ["game.wasm", "game.data"]) sizes[name] = fs.statSync(path.join(dir, name)).size;
for (const name of ["game.js", "game.wasm", "game.data", "store.js", "page.js"]) stamp(name);
const iconSizes = [48, 128, 256];
for (const size of iconSizes) stamp(`icon-${size}.png`, path.join(iconDir, `icon-${size}.png`));

const manifest = {
  id: "./",
  name: "Wynball Vezozozi",
  short_name: "Wynball",
  description: "Ein Arcade-Spiel: auf dem Besen über die Wiese, den Ball durchs Tor.",
  lang: "de",
  start_url: "./",
  scope: "./",
  display: "fullscreen",
  orientation: "any",
  background_color: "#000000",
  theme_color: "#0d1b33",
  icons: iconSizes.map((size) => ({ src: files[`icon-${size}.png`], sizes: `${size}x${size}`, type: "image/png",
                                    purpose: "any" })),
};
fs.writeFileSync(path.join(dir, "manifest.webmanifest"), JSON.stringify(manifest, null, 2) + "\n");

let html = fs.readFileSync(path.join(dir, "index.html"), "utf8");
const head = `<link rel="manifest" href="manifest.webmanifest">\n` +
  `<link rel="icon" type="image/png" sizes="48x48" href="${files["icon-48.png"]}">\n` +
  `<link rel="apple-touch-icon" href="${files["icon-256.png"]}">\n` +
  `<meta name="theme-color" content="#0d1b33">\n` +
  `<script>window.WV_FILES = ${JSON.stringify({ "game.wasm": files["game.wasm"], "game.data": files["game.data"] })}; ` +
  `window.WV_SIZES = ${JSON.stringify(sizes)};</script>\n`;
html = html.replace("</head>", head + "</head>")
  .replace('<script src="store.js"', `<script src="${files["store.js"]}"`)
  .replace('<script src="page.js"', `<script src="${files["page.js"]}"`)
  .replace('<script src="game.js"', `<script src="${files["game.js"]}"`);
fs.writeFileSync(path.join(dir, "index.html"), html);

// What the service worker keeps: the page and everything it loads, and the game's web page.
const webFiles = [];
(function walk(sub) {
  for (const name of fs.readdirSync(path.join(dir, sub))) {
    const rel = sub ? sub + "/" + name : name;
    if (fs.statSync(path.join(dir, rel)).isDirectory()) walk(rel);
    else if (!rel.endsWith(".gz")) webFiles.push(rel);
  }
})("web");
const keep = ["./", "manifest.webmanifest", ...Object.values(files), ...webFiles.sort()];
const version = digest(JSON.stringify(keep) + html);
const worker = fs.readFileSync(path.join(dir, "sw.js"), "utf8")
  .replace("/*FILES*/[]", JSON.stringify(keep))
  .replace('"/*VERSION*/"', JSON.stringify(version));
fs.writeFileSync(path.join(dir, "sw.js"), worker);
console.log(`stamped: ${Object.values(files).join(", ")}; service worker ${version}`);
