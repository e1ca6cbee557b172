// The player's data in the browser's storage (IndexedDB), shared by every tab of the game.
//
// The game writes its files (the table score.hsf, the recordings, the settings) into the page's
// memory file system, as on the desktop. Each time it has written, the page hands the storage
// only what this tab changed since it last stored or learnt: the table as rows that came and
// went, the other files one by one. One transaction writes them beside what other tabs stored
// meanwhile, so no result of one tab overwrites another's:
// - rows: one record each; the table is the ten best records (older above newer among equal
//   scores); a row named in one tab takes the place of its unnamed record;
// - files: one record each, by path, with a stamp that grows with every transaction; a deleted
//   file leaves a record saying so; a recording of a result that another tab wrote under the
//   same name meanwhile is kept under the next free name (CODE-2.wvr, ...).
// After each transaction, and whenever another tab says it stored something (BroadcastChannel),
// the tab takes what changed into its memory and the game reads the table again (unless a name
// is being typed: then after it is confirmed).
//
// A tab can close while a transaction is under way: the changes are first written to a journal
// in the page's local storage (which the browser keeps at once), removed when the transaction
// has completed; any tab starting finds the journals left over and stores them. Storing a
// journal twice changes nothing (rows have their own ids, files their times).
"use strict";

const WvStore = (() => {
  const DB_NAME = "wynball-vezozozi";
  const CHANNEL = "wynball-vezozozi";
  const JOURNAL_PREFIX = "wynball-journal:";
  const OLD_JOURNAL = "wynball-journal";
  const ROW = 528, ROWS = 10, TABLE = ROW * ROWS;

  const tabId = Math.random().toString(36).slice(2) + Date.now().toString(36);
  let nextId = 0;
  const newId = () => tabId + "-" + nextId++;
  // Newer rows sort below older ones with the same score; within a tab by their order of birth.
  let lastOrder = 0;
  const newOrder = () => (lastOrder = Math.max(Date.now() * 1000, lastOrder + 1));

  function same(a, b) {
    if (!a || !b || a.length !== b.length) return false;
    for (let i = 0; i < a.length; i++) if (a[i] !== b[i]) return false;
    return true;
  }
  function toBase64(bytes) {
    let text = "";
    for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
    return btoa(text);
  }
  const fromBase64 = (text) => Uint8Array.from(atob(text), (c) => c.charCodeAt(0));

  // A row of the table file: what tells rows apart (name, score, date, code; the bytes after a
  // text's length do not count) and its score.
  function rowKey(bytes) {
    const view = new DataView(bytes.buffer, bytes.byteOffset, ROW);
    const text = (at) => String.fromCharCode(...bytes.subarray(at + 1, at + 1 + bytes[at]));
    return [text(0), view.getInt32(256, true), view.getFloat64(264, true), text(272)].join("\u0001");
  }
  const rowScore = (bytes) => new DataView(bytes.buffer, bytes.byteOffset, ROW).getInt32(256, true);
  const rowDate = (bytes) => new DataView(bytes.buffer, bytes.byteOffset, ROW).getFloat64(264, true);
  function splitTable(image) {
    const rows = [];
    for (let k = 0; k < ROWS; k++) {
      const bytes = image.slice(ROW * k, ROW * (k + 1));
      rows.push({ bytes, key: rowKey(bytes), score: rowScore(bytes) });
    }
    return rows;
  }
  function joinTable(rows) {
    const image = new Uint8Array(TABLE);
    rows.slice(0, ROWS).forEach((r, k) => image.set(r.bytes, ROW * k));
    return image;
  }
  const best = (a, b) => b.score - a.score || a.order - b.order || (a.id < b.id ? -1 : a.id > b.id ? 1 : 0);

  // A recording that stands for one result: two tabs' results under one name both stay.
  const isResultFile = (path) => /\/replays\/(unsent\/)?[^/]+\.wvr$/.test(path) && !/\/last\.wvr$/.test(path);
  // The settings file ("key=value" lines): two tabs changing different settings both keep them.
  const isSettingsFile = (path) => /\/settings\.conf$/.test(path);
  function settingsValues(text) {
    const values = new Map();
    for (const line of text.split("\n")) {
      const m = /^([a-z]+)=(.*)$/.exec(line);
      if (m) values.set(m[1], m[2]);
    }
    return values;
  }
  // Three-way: a setting this tab's game changed since it last wrote the file takes its value,
  // every other one the stored file's. The game's own text is kept, with those values.
  function mergeSettings(baseBytes, mineBytes, theirsBytes) {
    const dec = new TextDecoder();
    const mineText = dec.decode(mineBytes);
    const base = settingsValues(dec.decode(baseBytes)), mine = settingsValues(mineText);
    const theirs = settingsValues(dec.decode(theirsBytes));
    const merged = new Map();
    for (const k of new Set([...base.keys(), ...mine.keys(), ...theirs.keys()])) {
      const v = mine.get(k) !== base.get(k) ? mine.get(k) : theirs.get(k);
      if (v !== undefined) merged.set(k, v);
    }
    const out = [], written = new Set();
    for (const line of mineText.split("\n")) {
      const m = /^([a-z]+)=/.exec(line);
      if (!m) {
        out.push(line);
        continue;
      }
      written.add(m[1]);
      if (merged.has(m[1])) out.push(m[1] + "=" + merged.get(m[1]));
    }
    const end = out.length && out[out.length - 1] === "" ? out.pop() : null;
    for (const [k, v] of merged) if (!written.has(k)) out.push(k + "=" + v);
    if (end !== null) out.push(end);
    return new TextEncoder().encode(out.join("\n"));
  }

  function freeName(path, taken) {
    const m = path.match(/^(.*?)(?:-(\d+))?\.wvr$/);
    for (let n = 2; ; n++) {
      const candidate = `${m[1]}-${n}.wvr`;
      if (!taken(candidate)) return candidate;
    }
  }

  function request(r) {
    return new Promise((resolve, reject) => {
      r.onsuccess = () => resolve(r.result);
      r.onerror = () => reject(r.error);
    });
  }
  function done(tx) {
    return new Promise((resolve, reject) => {
      tx.oncomplete = () => resolve();
      tx.onerror = () => reject(tx.error);
      tx.onabort = () => reject(tx.error || new DOMException("Die Speicherung wurde abgebrochen", "AbortError"));
    });
  }

  // Opens the storage. dirs: the folders kept; table: the table file's path (kept as rows).
  // hooks: fs (emscripten's FS), reloadTable() -> true when the game read the table again (false
  // while a name is being typed), changed() after anything came in, failed(err) / recovered().
  function create(dirs, table, hooks) {
    const fs = hooks.fs;
    let db = null;
    let abandoned = false;    // given up by the page (opened too late): leaves the files alone
    let stamp = 0;            // the last transaction's stamp this tab has taken in
    let view = [];            // the table as the game holds it: [{id, key, score, order}]
    const known = new Map();  // path -> the bytes this tab last stored or took in
    const written = new Map();  // path -> the bytes this tab's game last wrote (or found at start)
    let pending = [];         // changes not yet stored: [{rows: {add, remove}, files: {put, remove}}]
    let flushing = null;
    let tableStale = false;   // another tab's rows wait until the game may read the table again
    let channel = null;

    const readFile = (p) => { try { return fs.readFile(p); } catch (e) { return null; } };
    function writeFile(p, bytes) {
      fs.mkdirTree(p.substring(0, p.lastIndexOf("/")));
      fs.writeFile(p, bytes);
    }
    function listFiles(dir, out) {
      let names = [];
      try { names = fs.readdir(dir); } catch (e) { return out; }
      for (const name of names) {
        if (name === "." || name === ".." || name.startsWith(".wynball-")) continue;  // temporary files
        const p = dir + "/" + name;
        const st = fs.stat(p);
        if (fs.isDir(st.mode)) listFiles(p, out);
        else if (fs.isFile(st.mode) && p !== table) out.push(p);
      }
      return out;
    }

    // What this tab changed since it last stored or took in.
    function collect() {
      const change = { rows: { add: [], remove: [] }, files: { put: [], remove: [] }, time: Date.now() };
      const image = readFile(table);
      if (image && image.length >= TABLE) {
        const now = splitTable(image.subarray(0, TABLE));
        const left = view.slice();
        const next = now.map((row) => {
          const i = left.findIndex((v) => v.key === row.key);
          if (i >= 0) return left.splice(i, 1)[0];
          return null;
        });
        next.forEach((v, k) => {
          if (v) return;
          const row = now[k];
          // A row named (or finished) in place of its unnamed self keeps its place among equals.
          const date = rowDate(row.bytes);
          const j = left.findIndex((o) => o.score === row.score && o.date === date);
          const order = j >= 0 ? left[j].order : newOrder();
          const added = { id: newId(), key: row.key, score: row.score, date, order };
          change.rows.add.push({ ...added, bytes: row.bytes });
          next[k] = added;
        });
        change.rows.remove = left.map((v) => v.id);
        view = next;
      }
      const present = new Set();
      for (const dir of dirs) {
        for (const p of listFiles(dir, [])) {
          present.add(p);
          const bytes = readFile(p);
          if (bytes && !same(bytes, known.get(p))) {
            // (For the settings: what the game wrote before, and the stored file as this tab knew it.)
            change.files.put.push({ path: p, data: bytes, base: written.get(p) || known.get(p) || null,
                                    stored: known.get(p) || null });
            known.set(p, bytes);
            written.set(p, bytes);
          }
        }
      }
      for (const p of [...known.keys()]) {
        if (present.has(p)) continue;
        change.files.remove.push(p);
        known.delete(p);
      }
      const empty = !change.rows.add.length && !change.rows.remove.length && !change.files.put.length &&
        !change.files.remove.length;
      return empty ? null : change;
    }

    function writeJournal() {
      try {
        const key = JOURNAL_PREFIX + tabId;
        if (!pending.length) return localStorage.removeItem(key);
        localStorage.setItem(key, JSON.stringify(pending.map((c) => ({
          time: c.time,
          rows: { remove: c.rows.remove, add: c.rows.add.map((r) => ({ ...r, bytes: toBase64(r.bytes) })) },
          files: { remove: c.files.remove,
                   put: c.files.put.map((f) => ({ path: f.path, data: toBase64(f.data), base: f.base && toBase64(f.base),
                                                  stored: f.stored && toBase64(f.stored) })) },
        }))));
      } catch (e) {
        // No local storage: the transaction alone keeps the changes.
      }
    }
    function takeJournals() {
      const found = [];
      try {
        for (let i = localStorage.length - 1; i >= 0; i--) {
          const key = localStorage.key(i);
          if (!key || !key.startsWith(JOURNAL_PREFIX)) continue;
          for (const c of JSON.parse(localStorage.getItem(key) || "[]")) {
            found.push({
              time: c.time,
              rows: { remove: c.rows.remove, add: c.rows.add.map((r) => ({ ...r, bytes: fromBase64(r.bytes) })) },
              files: { remove: c.files.remove,
                       put: c.files.put.map((f) => ({ path: f.path, data: fromBase64(f.data), base: f.base && fromBase64(f.base),
                                                      stored: f.stored && fromBase64(f.stored) })) },
              journal: key,
            });
          }
        }
      } catch (e) {
        // A journal that cannot be read is left where it is.
      }
      return found;
    }

    // Stores changes in one transaction; resolves with what the storage holds that this tab has
    // not taken in: {rows (the ten best), files (records changed since this tab's stamp)}.
    async function store(changes) {
      const tx = db.transaction(["rows", "files", "meta"], "readwrite");
      const finished = done(tx);
      finished.catch(() => {});  // said by the request that failed
      const rows = tx.objectStore("rows"), files = tx.objectStore("files"), meta = tx.objectStore("meta");
      const [last, since, paths] = await Promise.all([
        request(meta.get("stamp")),
        request(files.index("stamp").getAll(IDBKeyRange.lowerBound(stamp, true))),
        request(files.getAllKeys()),
      ]);
      const now = (last || 0) + 1;
      const changedElsewhere = new Map(since.map((r) => [r.path, r]));
      const taken = new Set(paths.concat(...dirs.map((d) => listFiles(d, []))));
      for (const c of changes) {
        for (const id of c.rows.remove) rows.delete(id);
        for (const r of c.rows.add)
          rows.put({ id: r.id, bytes: r.bytes, score: r.score, date: r.date, order: r.order });
        for (const p of c.files.remove) {
          const other = changedElsewhere.get(p);
          if (other && !other.deleted) continue;  // written anew by another tab meanwhile
          files.put({ path: p, deleted: true, stamp: now, time: c.time });
        }
        for (const f of c.files.put) {
          let path = f.path, data = f.data;
          const other = changedElsewhere.get(path);
          // The settings as stored now: another tab's since this tab's stamp, or as this tab knew them.
          const storedNow = other && !other.deleted ? other.data : f.stored;
          if (isSettingsFile(path) && f.base && storedNow && !same(storedNow, f.base)) {
            // Another tab changed settings: each tab's own changes stay.
            data = mergeSettings(f.base, f.data, storedNow);
            if (c.journal === undefined && !same(data, f.data)) {
              writeFile(path, data);
              known.set(path, data);
            }
          } else if (other && !other.deleted && !same(other.data, f.data)) {
            if (isResultFile(path)) {
              // Another tab's result has this name: this one takes the next free name, here too.
              path = freeName(path, (p) => taken.has(p));
              if (c.journal === undefined) {
                writeFile(path, f.data);
                try { fs.unlink(f.path); } catch (e) { /* gone already */ }
                known.delete(f.path);
                known.set(path, f.data);
              }
            } else if (c.journal !== undefined && other.time > c.time) {
              continue;  // a journal older than what is stored
            }
          }
          taken.add(path);
          files.put({ path, data, deleted: false, stamp: now, time: c.time });
        }
      }
      meta.put(now, "stamp");
      // The table: the ten best rows stay, the rest go.
      const all = (await request(rows.getAll())).sort(best);
      for (const r of all.slice(ROWS)) rows.delete(r.id);
      const changed = await request(files.index("stamp").getAll(IDBKeyRange.lowerBound(stamp, true)));
      await finished;
      return { rows: all.slice(0, ROWS), files: changed, stamp: now };
    }

    async function fetchChanges() {
      const tx = db.transaction(["rows", "files", "meta"], "readonly");
      const finished = done(tx);
      finished.catch(() => {});
      const [all, changed, last] = await Promise.all([
        request(tx.objectStore("rows").getAll()),
        request(tx.objectStore("files").index("stamp").getAll(IDBKeyRange.lowerBound(stamp, true))),
        request(tx.objectStore("meta").get("stamp")),
      ]);
      await finished;
      return { rows: all.sort(best).slice(0, ROWS), files: changed, stamp: last || 0 };
    }

    // Takes in what the storage holds: files another tab changed, and the table.
    function takeIn(got) {
      let any = false;
      for (const r of got.files) {
        if (!dirs.some((d) => r.path.startsWith(d + "/"))) continue;
        if (r.deleted) {
          if (known.has(r.path) && same(readFile(r.path), known.get(r.path))) {
            try { fs.unlink(r.path); } catch (e) { /* gone already */ }
            known.delete(r.path);
            any = true;
          }
          continue;
        }
        if (same(known.get(r.path), r.data)) continue;
        writeFile(r.path, r.data);
        known.set(r.path, r.data);
        any = true;
      }
      stamp = Math.max(stamp, got.stamp);
      if (takeTable(got.rows)) any = true;
      if (any && hooks.changed) hooks.changed();
    }
    let storedRows = [];
    function takeTable(rows) {
      storedRows = rows;
      if (rows.length < ROWS) {
        tableStale = false;  // nothing stored yet, or fewer rows than a table: the game's stands
        return false;
      }
      const same10 = rows.length === view.length && rows.every((r, k) => r.id === view[k].id);
      if (same10) {
        tableStale = false;
        return false;
      }
      const image = joinTable(rows);
      const before = readFile(table);
      writeFile(table, image);
      if (!hooks.reloadTable()) {
        // A name is being typed: the game keeps its table until it is confirmed.
        if (before) writeFile(table, before);
        else try { fs.unlink(table); } catch (e) { /* none */ }
        tableStale = true;
        return false;
      }
      tableStale = false;
      view = rows.map((r) => ({ id: r.id, key: rowKey(r.bytes), score: r.score, date: r.date, order: r.order }));
      return true;
    }

    function flush() {
      if (flushing || !db) return flushing;
      if (!pending.length) {
        if (tableStale) takeTable(storedRows);
        return Promise.resolve();
      }
      const batch = pending.slice();
      flushing = store(batch).then((got) => {
        pending = pending.slice(batch.length);
        writeJournal();
        takeIn(got);
        if (channel) channel.postMessage({ stamp: got.stamp });
        flushing = null;
        if (hooks.recovered) hooks.recovered();
        if (pending.length) return flush();
        if (hooks.stored) hooks.stored();
      }, (err) => {
        flushing = null;
        if (hooks.failed) hooks.failed(err);
      });
      return flushing;
    }

    let learning = null;
    function learn() {
      if (!db) return Promise.resolve();
      if (learning) return learning;
      learning = (async () => {
        await flushing;
        try {
          takeIn(await fetchChanges());
        } catch (e) {
          if (hooks.failed) hooks.failed(e);
        }
        learning = null;
      })();
      return learning;
    }

    // The data of the page's earlier versions, which mirrored each folder into a database of its
    // own (named by the folder, records by path): taken over once, as the first tab finds it.
    async function oldFolders() {
      const out = [];
      let names = null;
      try { names = (await indexedDB.databases()).map((d) => d.name); } catch (e) { names = null; }
      for (const dir of dirs) {
        if (names && !names.includes(dir)) continue;
        try {
          const old = await new Promise((resolve, reject) => {
            const r = indexedDB.open(dir);
            r.onsuccess = () => resolve(r.result);
            r.onerror = () => reject(r.error);
          });
          if (old.objectStoreNames.contains("FILE_DATA")) {
            const tx = old.transaction("FILE_DATA", "readonly");
            const store = tx.objectStore("FILE_DATA");
            const [keys, values] = await Promise.all([request(store.getAllKeys()), request(store.getAll())]);
            keys.forEach((k, i) => {
              const v = values[i];
              if (typeof k === "string" && v && v.contents && k.startsWith(dir + "/"))
                out.push({ path: k, data: new Uint8Array(v.contents) });
            });
          }
          old.close();
        } catch (e) {
          // An old folder that cannot be read is left alone.
        }
      }
      return out;
    }

    async function migrate() {
      const migrated = await request(db.transaction("meta", "readonly").objectStore("meta").get("migrated"));
      if (migrated) return;
      const old = await oldFolders();
      const change = { rows: { add: [], remove: [] }, files: { put: [], remove: [] }, time: 0, journal: "old" };
      for (const f of old) {
        if (f.path === table) {
          if (f.data.length < TABLE) continue;
          splitTable(f.data.subarray(0, TABLE)).forEach((row, k) =>
            change.rows.add.push({ id: "old-" + k, bytes: row.bytes, score: row.score, date: rowDate(row.bytes), order: k }));
        } else {
          change.files.put.push({ path: f.path, data: f.data });
        }
      }
      const tx = db.transaction(["rows", "files", "meta"], "readwrite");
      const finished = done(tx);
      finished.catch(() => {});
      const meta = tx.objectStore("meta");
      if (!(await request(meta.get("migrated")))) {
        for (const r of change.rows.add) tx.objectStore("rows").put(r);
        for (const f of change.files.put)
          tx.objectStore("files").put({ path: f.path, data: f.data, deleted: false, stamp: 0, time: 0 });
        meta.put(true, "migrated");
      }
      await finished;
    }

    async function open() {
      db = await new Promise((resolve, reject) => {
        const r = indexedDB.open(DB_NAME, 1);
        r.onupgradeneeded = () => {
          const d = r.result;
          d.createObjectStore("rows", { keyPath: "id" });
          d.createObjectStore("files", { keyPath: "path" }).createIndex("stamp", "stamp");
          d.createObjectStore("meta");
        };
        r.onsuccess = () => resolve(r.result);
        r.onerror = () => reject(r.error);
        r.onblocked = () => reject(new DOMException("Die Datenbank ist blockiert", "InvalidStateError"));
      });
      // Another tab of a newer page takes the database over: this one lets go.
      db.onversionchange = () => { db.close(); db = null; };
      // The earlier versions' data, once: rows and files with fixed ids, so two tabs taking it
      // over at the same time store it once.
      try {
        await migrate();
      } catch (e) {
        // Taken over at the next start; the game starts with what the new storage holds.
      }
      // Journals of tabs that closed before their changes were stored.
      const journals = takeJournals();
      if (journals.length) {
        try {
          await store(journals);
          for (const key of new Set(journals.map((j) => j.journal))) localStorage.removeItem(key);
        } catch (e) {
          // Left for the next start.
        }
      }
      // Everything stored, into the page's memory.
      stamp = -1;
      const got = await fetchChanges();
      if (abandoned) {
        db.close();
        db = null;
        throw new DOMException("Der Speicher wurde zu spät geöffnet", "TimeoutError");
      }
      for (const r of got.files) {
        if (r.deleted || !dirs.some((d) => r.path.startsWith(d + "/"))) continue;
        writeFile(r.path, r.data);
        known.set(r.path, r.data);
        written.set(r.path, r.data);
      }
      stamp = got.stamp;
      storedRows = got.rows;
      if (got.rows.length >= ROWS) {
        writeFile(table, joinTable(got.rows));
        view = got.rows.map((r) => ({ id: r.id, key: rowKey(r.bytes), score: r.score, date: r.date, order: r.order }));
        lastOrder = Math.max(lastOrder, ...got.rows.map((r) => r.order));
      }
      // The earliest page kept a journal of its own: its files are put back (and stored anew).
      try {
        const journal = JSON.parse(localStorage.getItem(OLD_JOURNAL) || "null");
        if (journal) {
          for (const [p, data] of Object.entries(journal))
            if (dirs.some((d) => p.startsWith(d + "/"))) writeFile(p, fromBase64(data));
          localStorage.removeItem(OLD_JOURNAL);
        }
      } catch (e) { /* no local storage */ }
      try {
        channel = new BroadcastChannel(CHANNEL);
        channel.onmessage = () => learn();
      } catch (e) {
        channel = null;  // the tab learns of others' changes when it is shown again
      }
      document.addEventListener("visibilitychange", () => { if (!document.hidden) learn(); });
    }

    return {
      open,
      // The game wrote files: what changed is journaled at once and stored.
      persist() {
        if (!db) return false;
        const change = collect();
        if (change) {
          pending.push(change);
          writeJournal();
        }
        flush();
        return true;
      },
      flush,
      learn,
      busy: () => !!flushing || pending.length > 0,
      // The game's own version of a file (its settings as it loaded them, also where it found no
      // file and took the defaults): the base its next change is merged from.
      gameHolds(path, bytes) {
        written.set(path, bytes);
      },
      // Lets the storage go (it opened too late to be used).
      close() {
        abandoned = true;
        if (db) db.close();
        db = null;
        if (channel) channel.close();
        channel = null;
      },
      tableStale: () => tableStale,
      tabId,
    };
  }

  return { create, rowKey, splitTable, joinTable };
})();
