// The page around the game: loads it, keeps the player's data folder in the browser's storage
// (IndexedDB), shows the game's messages, offers the table and the recordings for download, and
// starts a recording to watch.
"use strict";

// The game's data folder (its table score.hsf and its recordings in replays/), as the game
// finds it in a browser: $HOME/.local/share/wynball-vezozozi.
const DATA_DIR = "/home/web_user/.local/share/wynball-vezozozi";
// The game's settings file lives in its own folder, kept the same way.
const CONFIG_DIR = "/home/web_user/.config/wynball-vezozozi";
const KEPT_DIRS = [DATA_DIR, CONFIG_DIR];
// Served by the hall of fame at /play/, the page sends it the results as the desktop game does.
const HALL_OF_FAME = location.pathname.startsWith("/play/") ? location.origin : "";
const WATCH_KEY = "wynball-watch";
const params = new URLSearchParams(location.search);

const statusEl = document.getElementById("status");
const messagesEl = document.getElementById("messages");
const panelEl = document.getElementById("panel");
const canvasEl = document.getElementById("canvas");

let storageOk = true;      // the browser's storage could be read at start
let storageFailed = false; // a write into it failed (full, denied)

// A message for the player beside the game, without stopping it; one that is still shown is
// not shown twice.
function showMessage(text) {
  window.wvMessages.push(text);
  if ([...messagesEl.children].some((b) => b.firstChild.textContent === text)) return;
  const box = document.createElement("div");
  box.className = "message";
  box.textContent = text;
  const close = document.createElement("button");
  close.type = "button";
  close.textContent = "×";
  close.title = "Schließen";
  close.addEventListener("mousedown", (e) => e.preventDefault());
  close.addEventListener("click", () => box.remove());
  box.appendChild(close);
  messagesEl.appendChild(box);
}
window.wvMessages = [];
window.wvTrace = [];

// What a failed write into the browser's storage means for the player.
function storageErrorText(err) {
  const name = (err && (err.name || (err.target && err.target.error && err.target.error.name))) || String(err);
  const what = /Quota/i.test(name)
    ? "Der Speicher des Browsers für diese Seite ist voll"
    : "Der Browser lässt diese Seite nichts speichern (" + name + ")";
  return what + ": Tabelle und Aufzeichnungen bleiben nur erhalten, solange die Seite offen ist. " +
    "Unter »Ergebnisse« lassen sie sich herunterladen.";
}

// Copying the data folder into IndexedDB takes a moment, and a tab closed within it would lose
// the copy. So every file changed since the last completed copy is first written to a journal in
// the page's local storage, which the browser keeps at once; the journal goes when the copy is
// complete, and a journal found at start is put back into the folder.
const JOURNAL_KEY = "wynball-journal";
let storedUpTo = 0;  // files changed before this time (ms) are in IndexedDB

function changedFiles(dir, since, out) {
  for (const name of FS.readdir(dir)) {
    if (name === "." || name === "..") continue;
    const p = dir + "/" + name;
    const st = FS.stat(p);
    if (FS.isDir(st.mode)) changedFiles(p, since, out);
    else if (FS.isFile(st.mode) && st.mtime.getTime() >= since) out.push(p);
  }
  return out;
}

function writeJournal() {
  try {
    const journal = {};
    for (const p of KEPT_DIRS.flatMap((d) => changedFiles(d, storedUpTo, []))) {
      const bytes = FS.readFile(p);
      let text = "";
      for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
      journal[p] = btoa(text);
    }
    localStorage.setItem(JOURNAL_KEY, JSON.stringify(journal));
  } catch (e) {
    // No local storage either: IndexedDB alone keeps the files.
  }
}

function replayJournal() {
  let journal = null;
  try { journal = JSON.parse(localStorage.getItem(JOURNAL_KEY) || "null"); } catch (e) { journal = null; }
  if (!journal) return false;
  for (const [p, data] of Object.entries(journal)) {
    if (!KEPT_DIRS.some((d) => p.startsWith(d + "/"))) continue;
    FS.mkdirTree(p.substring(0, p.lastIndexOf("/")));
    FS.writeFile(p, Uint8Array.from(atob(data), (c) => c.charCodeAt(0)));
  }
  return true;
}

// Copies the data folder into the browser's storage; a write that comes while one is under way
// is done right after it, so the last state always ends up stored.
let persisting = false, persistAgain = false;
function persist() {
  if (!storageOk) return;
  writeJournal();
  if (persisting) { persistAgain = true; return; }
  persisting = true;
  window.wvPersisted = false;
  const started = Date.now();
  FS.syncfs(false, (err) => {
    persisting = false;
    if (!err && !persistAgain) {
      storedUpTo = started;
      try { localStorage.removeItem(JOURNAL_KEY); } catch (e) { /* nothing to remove */ }
    }
    if (err) {
      if (!storageFailed) showMessage(storageErrorText(err));
      storageFailed = true;
    } else {
      if (storageFailed) showMessage("Der Browser speichert wieder: Tabelle und Aufzeichnungen sind gesichert.");
      storageFailed = false;
    }
    if (persistAgain) { persistAgain = false; persist(); return; }
    window.wvPersisted = !err;
    refreshPanel();
  });
}

// A recording asked for by the page before it was loaded again (see watchBytes/watchPath).
let watch = null;
try { watch = JSON.parse(sessionStorage.getItem(WATCH_KEY) || "null"); } catch (e) { watch = null; }
try { sessionStorage.removeItem(WATCH_KEY); } catch (e) { /* nothing stored */ }
let watching = false;

var Module = {
  canvas: canvasEl,
  arguments: (HALL_OF_FAME ? ["--hall-of-fame", HALL_OF_FAME] : [])
    .concat(watch ? ["--replay", watch.path || "/tmp/watch.wvr"] : []),
  print: (text) => console.log(text),
  printErr: (text) => {
    console.warn(text);
    window.wvTrace.push(text);
  },
  setStatus: (text) => { statusEl.textContent = text ? "Das Spiel wird geladen …" : ""; },
  showMessage,
  persist,
  onWatching: (yes) => { watching = !!yes; },
  onGameEnded: () => {
    canvasEl.style.visibility = "hidden";
    panelEl.classList.remove("open");
    if (watching) {
      document.getElementById("end-title").textContent = "Die Aufzeichnung ist zu Ende";
      document.getElementById("end-text").textContent = "";
      document.getElementById("again-button").textContent = "Zurück zum Spiel";
    }
    document.getElementById("end").classList.add("open");
    window.wvEnded = true;
  },
  preRun: [() => {
    if (params.get("trace")) ENV.WYNBALL_TRACE = "1";
    try {
      for (const dir of KEPT_DIRS) {
        FS.mkdirTree(dir);
        FS.mount(IDBFS, {}, dir);
      }
    } catch (e) {
      storageOk = false;
    }
    if (watch && watch.data) {
      FS.mkdirTree("/tmp");
      FS.writeFile("/tmp/watch.wvr", Uint8Array.from(atob(watch.data), (c) => c.charCodeAt(0)));
    }
    if (!storageOk) return;
    addRunDependency("wynball-storage");
    let done = false;
    const finish = (err) => {
      if (done) return;
      done = true;
      if (!err && replayJournal()) setTimeout(persist, 0);  // a copy the last visit could not finish
      if (err) {
        storageOk = false;
        showMessage("Der Browser gibt dieser Seite keinen Speicher (" + ((err && err.name) || err) + "): " +
          "Tabelle und Aufzeichnungen bleiben nur erhalten, solange die Seite offen ist. " +
          "Unter »Ergebnisse« lassen sie sich herunterladen.");
      }
      removeRunDependency("wynball-storage");
    };
    try {
      FS.syncfs(true, finish);
    } catch (e) {
      finish(e);
    }
  }],
  postRun: [() => {
    statusEl.textContent = "";
    window.wvStarted = true;
    canvasEl.focus();
  }],
};

// ---- the results panel -------------------------------------------------------------------

function readFile(path) {
  try { return FS.readFile(path); } catch (e) { return null; }
}

// The table file: ten rows of 528 bytes (name, score, date as days since 30 December 1899, code).
function parseTable(bytes) {
  const rows = [];
  if (!bytes || bytes.length < 5280) return rows;
  const view = new DataView(bytes.buffer, bytes.byteOffset, 5280);
  const text = (at) => String.fromCharCode(...bytes.subarray(at + 1, at + 1 + bytes[at]));
  for (let k = 0; k < 10; k++) {
    const at = 528 * k;
    rows.push({ name: text(at), score: view.getInt32(at + 256, true), date: view.getFloat64(at + 264, true),
                code: text(at + 272) });
  }
  return rows;
}

function germanDate(days) {
  const d = new Date(Date.UTC(1899, 11, 30) + Math.round(days) * 86400000);
  const two = (n) => String(n).padStart(2, "0");
  return two(d.getUTCDate()) + "." + two(d.getUTCMonth() + 1) + "." + d.getUTCFullYear();
}

function downloadLink(bytes, name, label) {
  const a = document.createElement("a");
  a.textContent = label;
  a.download = name;
  a.href = URL.createObjectURL(new Blob([bytes], { type: "application/octet-stream" }));
  return a;
}

function watchButton(path) {
  const b = document.createElement("button");
  b.type = "button";
  b.className = "tool";
  b.textContent = "Ansehen";
  b.addEventListener("click", () => watchPath(path));
  return b;
}

function refreshPanel() {
  if (!panelEl.classList.contains("open") || typeof FS === "undefined") return;
  const body = document.getElementById("table-rows");
  body.textContent = "";
  let replays = [];
  try { replays = FS.readdir(DATA_DIR + "/replays"); } catch (e) { replays = []; }
  const table = readFile(DATA_DIR + "/score.hsf");
  parseTable(table).forEach((row, i) => {
    const tr = document.createElement("tr");
    for (const v of [i + 1 + ".", row.name, row.score, germanDate(row.date), row.code])
      tr.appendChild(document.createElement("td")).textContent = v;
    const cell = tr.appendChild(document.createElement("td"));
    cell.className = "row-actions";
    // The recording of a row carries its code as its name (CODE.wvr, CODE-2.wvr, ...).
    const file = row.code !== "LEER" && replays.find((f) => f === row.code + ".wvr");
    if (file) {
      const path = DATA_DIR + "/replays/" + file;
      cell.appendChild(downloadLink(readFile(path), file, "Herunterladen"));
      cell.appendChild(watchButton(path));
    }
    body.appendChild(tr);
  });
  const tableLink = document.getElementById("table-download");
  if (table) tableLink.href = URL.createObjectURL(new Blob([table], { type: "application/octet-stream" }));
  const last = document.getElementById("last-round");
  last.textContent = "";
  const lastBytes = readFile(DATA_DIR + "/replays/last.wvr");
  if (lastBytes) {
    last.appendChild(downloadLink(lastBytes, "last.wvr", "Letzte Runde herunterladen (last.wvr)"));
    last.appendChild(watchButton(DATA_DIR + "/replays/last.wvr"));
  }
  document.getElementById("storage-note").textContent = storageOk && !storageFailed
    ? "Tabelle und Aufzeichnungen bleiben in diesem Browser gespeichert."
    : "Dieser Browser speichert für die Seite nichts: bitte herunterladen, was bleiben soll.";
}

// Watching a recording starts the page anew with it; the table is left alone while it runs.
function watchPath(path) {
  sessionStorage.setItem(WATCH_KEY, JSON.stringify({ path }));
  location.reload();
}
function watchBytes(bytes) {
  let text = "";
  for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  sessionStorage.setItem(WATCH_KEY, JSON.stringify({ data: btoa(text) }));
  location.reload();
}
window.wvWatchBytes = watchBytes;

canvasEl.addEventListener("contextmenu", (e) => e.preventDefault());
// Buttons never keep the keyboard: the game's keys (Space, Enter) must not press them.
for (const b of document.querySelectorAll("#bar button, #end button"))
  b.addEventListener("mousedown", (e) => e.preventDefault());
document.getElementById("results-button").addEventListener("click", () => {
  panelEl.classList.toggle("open");
  document.body.classList.toggle("panel", panelEl.classList.contains("open"));
  refreshPanel();
});
let mouseTimer = 0;
window.addEventListener("mousemove", () => {
  document.body.classList.add("mouse");
  clearTimeout(mouseTimer);
  mouseTimer = setTimeout(() => document.body.classList.remove("mouse"), 2500);
});
document.getElementById("fullscreen-button").addEventListener("click", () => {
  if (document.fullscreenElement) document.exitFullscreen();
  // The whole page, so its buttons and messages stay at hand; the canvas fills it anyway. A
  // refusal is told below.
  else document.documentElement.requestFullscreen().catch(() => {});
});
// Full screen the browser refused, asked for by the button or by Alt+Enter (in a frame that may
// not, under a policy): the player learns why nothing happened.
document.addEventListener("fullscreenerror", () => showMessage("Der Browser erlaubt hier kein Vollbild."));
document.getElementById("replay-file").addEventListener("change", (e) => {
  const file = e.target.files[0];
  e.target.value = "";
  if (!file) return;
  if (file.size > (1 << 20)) {
    showMessage("Die Datei " + file.name + " ist zu groß für eine Aufzeichnung.");
    return;
  }
  file.arrayBuffer().then((buf) => watchBytes(new Uint8Array(buf)));
});
document.getElementById("again-button").addEventListener("click", () => location.reload());
// Before the tab closes, whatever is not yet stored is handed to the storage once more.
window.addEventListener("pagehide", () => { if (typeof FS !== "undefined") persist(); });
