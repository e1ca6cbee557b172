// The game's service worker: keeps every file the game needs in the browser, so a return visit
// loads nothing but the page itself and the game still starts when the server is gone.
// ./browser writes the list of files and the version into this file (tools/browser/stamp.js).
"use strict";
const FILES = /*FILES*/[];
const VERSION = "/*VERSION*/";
const CACHE = "wynball-" + VERSION;

self.addEventListener("install", (event) => {
  // Every file at once, fetched past the browser's own cache: a half-kept game would not start.
  event.waitUntil(caches.open(CACHE)
    .then((cache) => cache.addAll(FILES.map((f) => new Request(f, { cache: "reload" }))))
    .then(() => self.skipWaiting()));
});

self.addEventListener("activate", (event) => {
  // The files of older builds go; this worker takes the open pages at once.
  event.waitUntil(caches.keys()
    .then((keys) => Promise.all(keys.filter((k) => k.startsWith("wynball-") && k !== CACHE).map((k) => caches.delete(k))))
    .then(() => self.clients.claim()));
});

self.addEventListener("fetch", (event) => {
  const request = event.request;
  if (request.method !== "GET") return;
  const url = new URL(request.url);
  if (url.origin !== location.origin) return;
  const scope = new URL(self.registration.scope);
  if (!url.pathname.startsWith(scope.pathname)) return;
  const rel = url.pathname.substring(scope.pathname.length);
  // The page itself comes from the server when it answers (a new build shows at once; its new
  // worker keeps it with its files), else from the cache. Files named by their content never
  // change: the cache serves them.
  if (request.mode === "navigate" || rel === "" || rel === "index.html") {
    event.respondWith(fetch(request).catch(() => caches.match("./", { cacheName: CACHE })
      .then((r) => r || Response.error())));
    return;
  }
  if (!FILES.includes(rel)) return;
  event.respondWith(caches.match(request, { cacheName: CACHE, ignoreSearch: true })
    .then((hit) => hit || fetch(request)));
});
