// The page around the game: loads it (with a progress bar, and a German message when that
// fails), keeps the player's data folder in the browser's storage shared by all tabs (store.js),
// pauses the game and its sound while the tab is hidden, offers a mute button and touch controls,
// shows the game's messages, the hall of fame's answer and a watched recording's verdict, offers
// the table and the recordings for download, and starts a recording to watch.
"use strict";

// The game's data folder (its table score.hsf and its recordings in replays/), as the game
// finds it in a browser: $HOME/.local/share/wynball-vezozozi.
const DATA_DIR = "/home/web_user/.local/share/wynball-vezozozi";
// The game's settings file lives in its own folder, kept the same way.
const CONFIG_DIR = "/home/web_user/.config/wynball-vezozozi";
const KEPT_DIRS = [DATA_DIR, CONFIG_DIR];
const TABLE_FILE = DATA_DIR + "/score.hsf";
// Served by the hall of fame at /play/, the page sends it the results as the desktop game does.
const HALL_OF_FAME = location.pathname.startsWith("/play/") ? location.origin : "";
const WATCH_KEY = "wynball-watch";
const MUTE_KEY = "wynball-muted";
const params = new URLSearchParams(location.search);
const FILES = window.WV_FILES || {};
const SIZES = window.WV_SIZES || {};

const statusEl = document.getElementById("status");
const messagesEl = document.getElementById("messages");
const panelEl = document.getElementById("panel");
const canvasEl = document.getElementById("canvas");

let storageOk = true;      // the browser's storage could be opened at start
let storageFailed = false; // a write into it failed (full, denied)
let store = null;

window.wvMessages = [];
window.wvTrace = [];

// A message for the player beside the game, without stopping it; one that is still shown is
// not shown twice. kind "info" for news that is no fault; actions: [[label, handler], ...].
function showMessage(text, kind, actions) {
  window.wvMessages.push(text);
  if ([...messagesEl.children].some((b) => b.firstChild.textContent === text)) return null;
  const box = document.createElement("div");
  box.className = "message" + (kind ? " " + kind : "");
  box.appendChild(document.createTextNode(text));
  const close = document.createElement("button");
  close.type = "button";
  close.textContent = "×";
  close.title = "Schließen";
  close.addEventListener("mousedown", (e) => e.preventDefault());
  close.addEventListener("click", () => box.remove());
  box.appendChild(close);
  if (actions && actions.length) {
    const row = box.appendChild(document.createElement("div"));
    row.className = "actions";
    for (const [label, act] of actions) {
      const b = row.appendChild(document.createElement("button"));
      b.type = "button";
      b.textContent = label;
      b.addEventListener("click", act);
    }
  }
  messagesEl.appendChild(box);
  return box;
}

// Whatever goes wrong in the page's own script is said, never left as an uncaught error.
function failureText(err) {
  return String((err && (err.message || err.name)) || err || "unbekannt");
}
// Before the game runs, such an error means it could not be loaded.
function pageError(err) {
  if (!window.wvStarted && !window.wvEnded) loadFailed(failureText(err));
  else showMessage("Ein Fehler der Seite: " + failureText(err));
}
window.addEventListener("error", (e) => {
  if (e.target && e.target !== window && e.target.tagName === "SCRIPT") return;  // said by loadFailed
  pageError(e.error || e.message);
  e.preventDefault();
}, true);
window.addEventListener("unhandledrejection", (e) => {
  pageError(e.reason);
  e.preventDefault();
});

// ---- storage ---------------------------------------------------------------------------------

// What a failed write into the browser's storage means for the player.
function storageErrorText(err) {
  const name = (err && (err.name || (err.target && err.target.error && err.target.error.name))) || String(err);
  const what = /Quota/i.test(name)
    ? "Der Speicher des Browsers für diese Seite ist voll"
    : "Der Browser lässt diese Seite nichts speichern (" + name + ")";
  return what + ": Tabelle und Aufzeichnungen bleiben nur erhalten, solange die Seite offen ist. " +
    "Unter »Ergebnisse« lassen sie sich herunterladen.";
}

// The game wrote into its folders: the page stores what changed (store.js). wvPersisted is set
// once everything written so far is stored (the tests wait for it).
window.wvPersisted = false;
function persist() {
  window.wvPersisted = false;
  if (!store || !store.persist()) return;
  if (!store.busy()) window.wvPersisted = true;
}

function openStore() {
  const hooks = {
    fs: FS,
    reloadTable: () => (typeof Module._wv_reload_table === "function" && calledRun ? Module._wv_reload_table() === 1 : false),
    changed: () => refreshPanel(),
    stored: () => {
      window.wvPersisted = true;
      refreshPanel();
    },
    failed: (err) => {
      if (!storageFailed) showMessage(storageErrorText(err));
      storageFailed = true;
    },
    recovered: () => {
      if (storageFailed) showMessage("Der Browser speichert wieder: Tabelle und Aufzeichnungen sind gesichert.", "info");
      storageFailed = false;
    },
  };
  store = WvStore.create(KEPT_DIRS, TABLE_FILE, hooks);
  // A browser that neither opens its storage nor refuses it (seen in a frame whose storage is
  // denied: the first request stays pending) must not keep the game from starting.
  const late = new Promise((resolve, reject) => setTimeout(
    () => reject(new DOMException("Der Speicher antwortet nicht", "TimeoutError")), 5000));
  const opening = store.open();
  return Promise.race([opening, late]).catch((err) => {
    const dropped = store;
    store = null;
    dropped.close();  // an open still under way ends without touching the game's files
    throw err;
  });
}

// A recording asked for by the page before it was loaded again (see watchBytes/watchPath). It
// travels in the tab's session storage, or in the window's name where there is none.
let watch = null;
try {
  watch = JSON.parse(sessionStorage.getItem(WATCH_KEY) || "null");
  sessionStorage.removeItem(WATCH_KEY);
} catch (e) {
  watch = null;
}
if (!watch && window.name.startsWith(WATCH_KEY + ":")) {
  try { watch = JSON.parse(window.name.substring(WATCH_KEY.length + 1)); } catch (e) { watch = null; }
}
if (window.name.startsWith(WATCH_KEY + ":")) window.name = "";
let watching = false;

// ---- loading -----------------------------------------------------------------------------------

const loadingBar = document.getElementById("loading-bar");
const progress = { wasm: 0, data: 0 };
function showProgress() {
  const total = (SIZES["game.wasm"] || 1) + (SIZES["game.data"] || 1);
  const share = Math.min(1, (progress.wasm * (SIZES["game.wasm"] || 1) + progress.data * (SIZES["game.data"] || 1)) / total);
  loadingBar.style.width = (100 * share).toFixed(1) + "%";
  document.getElementById("loading").setAttribute("aria-valuenow", String(Math.round(100 * share)));
}

let loadFailedShown = false;
function loadFailed(what) {
  if (loadFailedShown || window.wvStarted) return;
  loadFailedShown = true;
  statusEl.textContent = "";
  document.body.classList.add("started");
  // A frame without an origin of its own (sandbox without allow-same-origin) may fetch none of
  // the game's files from the page's server.
  const sandboxed = window.origin === "null";
  const text = sandboxed
    ? "Das Spiel kann in diesem eingebetteten Rahmen nicht geladen werden: Der Rahmen ist abgeschottet " +
      "(sandbox ohne allow-same-origin) und darf die Dateien des Spiels nicht laden. Bitte die Seite direkt öffnen."
    : "Das Spiel konnte nicht geladen werden (" + what + "). Bitte die Verbindung prüfen und die Seite neu laden.";
  const actions = sandboxed ? [] : [["Neu laden", () => location.reload()]];
  showMessage(text, "", actions);
  window.wvLoadFailed = text;
}

var Module = {
  canvas: canvasEl,
  arguments: (HALL_OF_FAME ? ["--hall-of-fame", HALL_OF_FAME] : [])
    .concat(watch ? ["--replay", watch.path || "/tmp/watch.wvr"] : []),
  locateFile: (name, prefix) => (prefix || "") + (FILES[name] || name),
  print: (text) => console.log(text),
  printErr: (text) => {
    console.warn(text);
    window.wvTrace.push(text);
  },
  // The data's download reports "Downloading data... (loaded/total)".
  setStatus: (text) => {
    const m = /\((\d+)\/(\d+)\)/.exec(text || "");
    if (m && Number(m[2]) > 0) {
      progress.data = Math.min(1, Number(m[1]) / Number(m[2]));
      showProgress();
    }
  },
  // The WebAssembly with its progress: fetched here, so the bar can show it coming in.
  instantiateWasm: (imports, done) => {
    fetchWithProgress(Module.locateFile("game.wasm", ""), (share) => {
      progress.wasm = share;
      showProgress();
    }).then((bytes) => WebAssembly.instantiate(bytes, imports))
      .then((r) => done(r.instance, r.module))
      .catch((e) => loadFailed("das Programm: " + failureText(e)));
    return {};
  },
  // The program stopped: before it ran, it could not be loaded; afterwards the player learns
  // that it ended and how to go on.
  onAbort: (what) => {
    if (!window.wvStarted) return loadFailed(failureText(what));
    showMessage("Das Spiel ist unerwartet beendet worden (" + failureText(what) + "). Tabelle und Aufzeichnungen " +
      "sind gespeichert, soweit der Browser speichern darf.", "", [["Neu laden", () => location.reload()]]);
  },
  showMessage: (text) => showMessage(text),
  persist,
  onWatching: (yes) => { watching = !!yes; },
  onGameEnded: () => {
    canvasEl.style.visibility = "hidden";
    panelEl.classList.remove("open");
    document.body.classList.remove("touch");
    if (watching) {
      document.getElementById("end-title").textContent = "Die Aufzeichnung ist zu Ende";
      document.getElementById("end-text").textContent = verdictEl.textContent;
      document.getElementById("again-button").textContent = "Zurück zum Spiel";
    }
    verdictEl.classList.remove("on");
    document.getElementById("end").classList.add("open");
    window.wvEnded = true;
  },
  preRun: [() => {
    if (params.get("trace")) ENV.WYNBALL_TRACE = "1";
    for (const dir of KEPT_DIRS) FS.mkdirTree(dir);
    if (watch && watch.data) {
      FS.mkdirTree("/tmp");
      FS.writeFile("/tmp/watch.wvr", Uint8Array.from(atob(watch.data), (c) => c.charCodeAt(0)));
    }
    addRunDependency("wynball-storage");
    let opening;
    try {
      opening = openStore();
    } catch (e) {
      opening = Promise.reject(e);
    }
    opening.catch((err) => {
      storageOk = false;
      const name = err && err.name === "TimeoutError" ? "keine Antwort" : (err && err.name) || String(err);
      showMessage(/Quota/i.test(name) ? storageErrorText(err)
        : "Der Browser gibt dieser Seite keinen Speicher (" + name + "): " +
          "Tabelle und Aufzeichnungen bleiben nur erhalten, solange die Seite offen ist. " +
          "Unter »Ergebnisse« lassen sie sich herunterladen.");
    }).finally(() => removeRunDependency("wynball-storage"));
  }],
  postRun: [() => {
    if (store && typeof Module._wv_settings_text === "function")
      store.gameHolds(CONFIG_DIR + "/settings.conf", new TextEncoder().encode(UTF8ToString(Module._wv_settings_text())));
    statusEl.textContent = "";
    document.body.classList.add("started");
    window.wvStarted = true;
    canvasEl.focus();
    routeSound();
    showVerdict();
  }],
};

function fetchWithProgress(url, onShare) {
  return fetch(url, { credentials: "same-origin" }).then((response) => {
    if (!response.ok) throw new Error("HTTP " + response.status);
    const total = SIZES["game.wasm"] || Number(response.headers.get("Content-Length")) || 0;
    if (!response.body || !total) return response.arrayBuffer();
    const reader = response.body.getReader();
    const parts = [];
    let got = 0;
    const pump = () => reader.read().then(({ done, value }) => {
      if (done) {
        const all = new Uint8Array(got);
        let at = 0;
        for (const p of parts) { all.set(p, at); at += p.length; }
        onShare(1);
        return all.buffer;
      }
      parts.push(value);
      got += value.length;
      onShare(Math.min(1, got / total));
      return pump();
    });
    return pump();
  });
}

// A script of the page that cannot be fetched (server gone and nothing kept, a frame that may
// not load it): each script tag calls this from its onerror.
window.wvScriptFailed = (script) => loadFailed(/\/game\./.test(script.src) ? "das Skript des Spiels" : "ein Skript der Seite");

// The files kept for offline play and return visits (sw.js). Where the browser offers no service
// worker (an insecure address, a sandboxed frame) the page simply loads from the server.
if ("serviceWorker" in navigator && window.isSecureContext && window.origin !== "null") {
  navigator.serviceWorker.register("sw.js").then(() => { window.wvOffline = true; }, () => {});
}

// ---- sound: hidden tab, mute button --------------------------------------------------------

// The game's sound goes through a gain of the page's own, so the mute button silences it
// without stopping it; a hidden tab suspends the sound altogether.
let muted = false;
try { muted = localStorage.getItem(MUTE_KEY) === "1"; } catch (e) { muted = false; }
function routeSound() {
  const sdl = Module.SDL2;
  if (!sdl || !sdl.audioContext || !sdl.audio || !sdl.audio.scriptProcessorNode) return null;
  if (!sdl.wvGain) {
    const gain = sdl.audioContext.createGain();
    sdl.audio.scriptProcessorNode.disconnect();
    sdl.audio.scriptProcessorNode.connect(gain);
    gain.connect(sdl.audioContext.destination);
    sdl.wvGain = gain;
  }
  sdl.wvGain.gain.value = muted ? 0 : 1;
  return sdl;
}
const muteButton = document.getElementById("mute-button");
function showMute() {
  muteButton.textContent = muted ? "Ton an" : "Ton aus";
  muteButton.setAttribute("aria-pressed", String(muted));
}
showMute();
muteButton.addEventListener("click", () => {
  muted = !muted;
  try { localStorage.setItem(MUTE_KEY, muted ? "1" : "0"); } catch (e) { /* kept for this visit */ }
  showMute();
  routeSound();
});

// A hidden tab runs no frames: the game pauses its round as when the window is left on the
// desktop (the pause is recorded), and the sound stops until the tab is shown again. The
// round then shows "Pause" and goes on with F4 or a tap.
let suspendedByPage = false;
document.addEventListener("visibilitychange", () => {
  if (!window.wvStarted || window.wvEnded) return;
  const sdl = Module.SDL2;
  if (document.hidden) {
    if (typeof Module._wv_window_left === "function") Module._wv_window_left();
    if (sdl && sdl.audioContext && sdl.audioContext.state === "running") {
      suspendedByPage = true;
      sdl.audioContext.suspend().catch(() => {});
    }
  } else if (suspendedByPage) {
    suspendedByPage = false;
    if (sdl && sdl.audioContext) sdl.audioContext.resume().catch(() => {});
  }
});

// ---- what the game says beside its picture -------------------------------------------------

// A recording being watched: its verdict, as the verifier gives it, stays on screen.
const verdictEl = document.getElementById("verdict");
function showVerdict() {
  if (!watching || typeof Module._wv_watch_verdict !== "function") return;
  const text = UTF8ToString(Module._wv_watch_verdict());
  if (!text) return;
  verdictEl.textContent = text;
  verdictEl.className = "on " + (text.startsWith("Gültig") ? "valid" : "invalid");
  window.wvVerdict = text;
}

// The game's state, watched once per animation frame: the touch controls follow it, and a name
// just confirmed on /play/ brings the hall of fame's answer beside the game.
let lastState = -1, hofBox = null, hofUntil = 0;
function gameState() {
  return window.wvStarted && !window.wvEnded && typeof Module._wv_game_state === "function" ? Module._wv_game_state() : -1;
}
function watchGame() {
  const state = gameState();
  if (state !== lastState) {
    if (HALL_OF_FAME && (lastState & 15) === 1 && (lastState & 16) && (state & 15) === 0) hofUntil = performance.now() + 60000;
    lastState = state;
    showTouchSet(state);
    if (store && store.tableStale() && !(state & 16)) store.learn();
  }
  if (hofUntil && typeof Module._wv_hof_line === "function") {
    const line = UTF8ToString(Module._wv_hof_line());
    if (line) {
      if (!hofBox || !hofBox.isConnected) hofBox = showMessage(line, "info");
      if (hofBox && hofBox.firstChild.textContent !== line) {
        hofBox.firstChild.textContent = line;
        window.wvMessages.push(line);
      }
      window.wvHofLine = line;
      // The line stays until the verdict came (not "… wird eingereicht …").
      if (!/…$/.test(line)) hofUntil = 0;
    }
    if (performance.now() > hofUntil) hofUntil = 0;
  }
  requestAnimationFrame(watchGame);
}
requestAnimationFrame(watchGame);

// ---- touch controls ----------------------------------------------------------------------------

// Each control is a key of the desktop game, handed to it as the keyboard's events: the round's
// held keys (the stick's arrows, throw, broom, Esc) are held while touched; the others are
// pressed once per tap.
const keyCodes = { ArrowUp: 38, ArrowDown: 40, ArrowLeft: 37, ArrowRight: 39, Space: 32, Enter: 13, Escape: 27,
                   Backspace: 8, F1: 112, F4: 115, KeyX: 88 };
const keyNames = { ArrowUp: "ArrowUp", ArrowDown: "ArrowDown", ArrowLeft: "ArrowLeft", ArrowRight: "ArrowRight",
                   Space: " ", Enter: "Enter", Escape: "Escape", Backspace: "Backspace", F1: "F1", F4: "F4", KeyX: "x" };
function keyEvent(type, code) {
  const letter = /^Key([A-Z])$/.exec(code);
  const key = keyNames[code] || (letter ? letter[1].toLowerCase() : code);
  const keyCode = keyCodes[code] || (letter ? letter[1].charCodeAt(0) : 0);
  const e = new KeyboardEvent(type, { key, code, bubbles: true, cancelable: true });
  Object.defineProperty(e, "keyCode", { get: () => keyCode });
  Object.defineProperty(e, "which", { get: () => keyCode });
  Object.defineProperty(e, "charCode", { get: () => 0 });
  return e;
}
const held = new Set();
function keyDown(code) {
  if (held.has(code)) return;
  held.add(code);
  window.dispatchEvent(keyEvent("keydown", code));
}
function keyUp(code) {
  if (!held.has(code)) return;
  held.delete(code);
  window.dispatchEvent(keyEvent("keyup", code));
}
function tap(code) {
  keyDown(code);
  // Held for a frame at least, so a held-key poll sees it too.
  setTimeout(() => keyUp(code), 90);
}
function releaseAll() {
  for (const code of [...held]) keyUp(code);
}

function showTouchSet(state) {
  const kind = state < 0 ? "" : (state & 15) === 2 ? "round" : (state & 15) === 0 ? "menu" : (state & 15) === 6 ? "help"
    : (state & 16) ? "name" : (state & 15) === 1 || (state & 15) === 4 ? "back" : "";
  for (const set of document.querySelectorAll("#touch .set")) set.classList.toggle("on", set.id === "touch-" + kind);
  releaseAll();
}

// The stick: the direction from its centre holds the arrow keys (eight ways, a dead centre).
const stick = document.getElementById("stick"), knob = document.getElementById("stick-knob");
let stickPointer = null;
function steer(e) {
  const r = stick.getBoundingClientRect();
  const dx = (e.clientX - (r.left + r.width / 2)) / (r.width / 2);
  const dy = (e.clientY - (r.top + r.height / 2)) / (r.height / 2);
  const len = Math.hypot(dx, dy), k = len > 1 ? 1 / len : 1;
  knob.style.transform = `translate(${dx * k * 75}%, ${dy * k * 75}%)`;
  const dead = 0.3;
  const want = new Set();
  if (len > dead) {
    const angle = Math.atan2(dy, dx);  // eight sectors of 45 degrees
    const sector = Math.round(angle / (Math.PI / 4));
    if ([-1, 0, 1].includes(sector)) want.add("ArrowRight");
    if ([3, 4, -4, -3].includes(sector)) want.add("ArrowLeft");
    if ([-3, -2, -1].includes(sector)) want.add("ArrowUp");
    if ([1, 2, 3].includes(sector)) want.add("ArrowDown");
  }
  for (const code of ["ArrowUp", "ArrowDown", "ArrowLeft", "ArrowRight"]) (want.has(code) ? keyDown : keyUp)(code);
}
function stickEnd(e) {
  if (stickPointer !== e.pointerId) return;
  stickPointer = null;
  knob.style.transform = "";
  for (const code of ["ArrowUp", "ArrowDown", "ArrowLeft", "ArrowRight"]) keyUp(code);
}
stick.addEventListener("pointerdown", (e) => {
  stickPointer = e.pointerId;
  stick.setPointerCapture(e.pointerId);
  steer(e);
  e.preventDefault();
});
stick.addEventListener("pointermove", (e) => { if (stickPointer === e.pointerId) steer(e); });
stick.addEventListener("pointerup", stickEnd);
stick.addEventListener("pointercancel", stickEnd);

function bindButton(b) {
  const code = b.dataset.code;
  b.addEventListener("pointerdown", (e) => {
    e.preventDefault();
    b.classList.add("down");
    if ("tap" in b.dataset) tap(code);
    else keyDown(code);
    b.setPointerCapture(e.pointerId);
  });
  const up = () => {
    b.classList.remove("down");
    if (!("tap" in b.dataset)) keyUp(code);
  };
  b.addEventListener("pointerup", up);
  b.addEventListener("pointercancel", up);
  b.addEventListener("contextmenu", (e) => e.preventDefault());
}
for (const b of document.querySelectorAll("#touch button[data-code]")) bindButton(b);

// Name entry: the letters, a space, the last letter off, and the name confirmed.
const letters = document.getElementById("letters");
for (const [label, code, wide] of [..."ABCDEFGHIJKLMNOPQRSTUVWXYZ"].map((c) => [c, "Key" + c])
  .concat([["Leer", "Space", 1], ["⌫", "Backspace", 1], ["OK", "Enter", 1]])) {
  const b = letters.appendChild(document.createElement("button"));
  b.type = "button";
  b.textContent = label;
  b.dataset.code = code;
  b.dataset.tap = "";
  if (wide) b.className = "wide";
  bindButton(b);
}

// The controls show once the player touches the screen (and stay while touch is used).
function usesTouch(e) {
  if (e.pointerType === "touch" || e.pointerType === "pen") document.body.classList.add("touch");
}
window.addEventListener("pointerdown", usesTouch, true);
// A tap on the picture of a paused round goes on, as F4 does.
canvasEl.addEventListener("pointerdown", (e) => {
  if (e.pointerType === "mouse") return;
  const state = gameState();
  if ((state & 15) === 2 && (state & 32)) tap("F4");
});
if (window.matchMedia && window.matchMedia("(pointer: coarse)").matches && navigator.maxTouchPoints > 0)
  document.body.classList.add("touch");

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
  const table = readFile(TABLE_FILE);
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
// Without session storage (blocked) the recording travels in the window's name.
function watchWith(what) {
  const text = JSON.stringify(what);
  try {
    sessionStorage.setItem(WATCH_KEY, text);
  } catch (e) {
    window.name = WATCH_KEY + ":" + text;
  }
  location.reload();
}
function watchPath(path) {
  // Without the browser's storage the file lives only in this page: it goes along as bytes.
  if (!storageOk || storageFailed) {
    const bytes = readFile(path);
    if (bytes) return watchBytes(bytes);
  }
  watchWith({ path });
}
function watchBytes(bytes) {
  let text = "";
  for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  watchWith({ data: btoa(text) });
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
  if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
  // The whole page, so its buttons and messages stay at hand; the canvas fills it anyway. A
  // refusal is told below.
  else if (document.documentElement.requestFullscreen) document.documentElement.requestFullscreen().catch(() => {});
  else showMessage("Der Browser erlaubt hier kein Vollbild.");
});
// Full screen the browser refused, asked for by the button or by Alt+Enter (in a frame that may
// not, under a policy): the player learns why nothing happened.
document.addEventListener("fullscreenerror", () => showMessage("Der Browser erlaubt hier kein Vollbild."));
document.getElementById("replay-file").addEventListener("change", (e) => {
  const file = e.target.files[0];
  e.target.value = "";
  if (!file) return;
  if (file.size === 0) {
    showMessage("Die Datei " + file.name + " ist leer: Sie enthält keine Aufzeichnung.");
    return;
  }
  if (file.size > (1 << 20)) {
    showMessage("Die Datei " + file.name + " ist zu groß für eine Aufzeichnung.");
    return;
  }
  file.arrayBuffer().then((buf) => watchBytes(new Uint8Array(buf)),
    (err) => showMessage("Die Datei " + file.name + " lässt sich nicht lesen (" + failureText(err) + ")."));
});
document.getElementById("again-button").addEventListener("click", () => location.reload());
// Before the tab closes, whatever is not yet stored is handed to the storage once more.
window.addEventListener("pagehide", () => { if (typeof FS !== "undefined" && window.wvStarted) persist(); });
