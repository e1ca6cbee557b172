// Return visits and offline play from a server of the test's own (tools/browser/serve.js): the
// files' cache lifetimes and validators, the service worker keeping the game, a second visit
// under 0.3 MB, a reload that plays with the server gone, the manifest Chromium reads as
// installable. Then what the page says when something fails, each time in German and without an
// uncaught error: a sandboxed frame, files that cannot be loaded, storage blocked altogether
// (watching a recording still works), an empty file; and a watched recording's verdict.
// Usage: node visits.mjs BUILD_FOLDER SERVE_JS WORKDIR DESKTOP.wvr
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { spawn } from 'node:child_process';
import { DATA, tableBytes, launch, openPage, loadGame, waitState, clearTrace, sleep, report as reporter, noProblems, shortRound,
         confirmName } from './lib.mjs';

const [folder, serveJs, work, desktopReplay] = process.argv.slice(2);
const report = reporter('visits');
const problems = [];

function startServer(port = 0) {
  const child = spawn(process.execPath, [serveJs, folder, String(port)], { stdio: ['ignore', 'pipe', 'inherit'] });
  return new Promise((resolve, reject) => {
    let out = '';
    child.stdout.on('data', (d) => {
      out += d;
      const m = out.match(/http:\/\/127\.0\.0\.1:(\d+)/);
      if (m) resolve({ child, url: m[0], port: Number(m[1]) });
    });
    child.on('exit', () => reject(new Error('serve.js ended: ' + out)));
  });
}
async function stopServer(server) {
  const gone = new Promise((r) => server.child.once('exit', r));
  server.child.kill();
  await gone;
}

let server = await startServer();
const browser = await launch(work, 'visits-profile');
try {
  // ---- what the server says about its files
  const index = await fetch(server.url + '/');
  const html = await index.text();
  assert.equal(index.headers.get('cache-control'), 'no-cache');
  const etag = index.headers.get('etag');
  assert.match(etag, /^"[0-9a-f]{32}"$/);
  assert.equal((await fetch(server.url + '/', { headers: { 'If-None-Match': etag } })).status, 304);
  const stamped = [...html.matchAll(/(?:src|href)="([a-z0-9-]+\.[0-9a-f]{12}\.[a-z]+)"/g)].map((m) => m[1]);
  assert.ok(stamped.some((f) => f.startsWith('game.')) && stamped.some((f) => f.startsWith('page.')), html);
  for (const f of stamped) {
    const r = await fetch(server.url + '/' + f, { method: 'HEAD' });
    assert.equal(r.status, 200, f);
    assert.equal(r.headers.get('cache-control'), 'public, max-age=31536000, immutable', f);
  }
  const wasm = html.match(/"game\.wasm":"([^"]+)"/)[1];
  assert.equal((await fetch(server.url + '/' + wasm, { method: 'HEAD' })).headers.get('cache-control'),
    'public, max-age=31536000, immutable');

  // ---- the first visit, then a second one: the transfer as the browser received it
  const page = await openPage(browser, problems);
  const cdp = await page.createCDPSession();
  await cdp.send('Network.enable');
  let transferred = 0;
  cdp.on('Network.loadingFinished', (e) => { transferred += e.encodedDataLength; });
  await loadGame(page, server.url);
  await page.evaluate(() => navigator.serviceWorker.ready.then(() => new Promise((r) => {
    if (navigator.serviceWorker.controller) return r();
    navigator.serviceWorker.addEventListener('controllerchange', r, { once: true });
  })));
  const first = transferred;
  await sleep(300);
  transferred = 0;
  await loadGame(page, server.url);
  await sleep(300);
  const second = transferred;
  report(`first visit ${(first / 1e6).toFixed(2)} MB, second ${(second / 1e6).toFixed(3)} MB`);
  assert.ok(second < 0.3e6, `the second visit moved ${second} bytes`);

  // ---- installable: Chromium reads the manifest without errors, its icons load
  const manifest = await cdp.send('Page.getAppManifest');
  assert.deepEqual(manifest.errors, [], JSON.stringify(manifest.errors));
  const parsed = JSON.parse(manifest.data);
  assert.equal(parsed.name, 'Wynball Vezozozi');
  assert.ok(parsed.icons.some((i) => i.sizes === '256x256'), manifest.data);
  for (const icon of parsed.icons) assert.equal((await fetch(server.url + '/' + icon.src)).status, 200, icon.src);
  try {
    const installable = await cdp.send('Page.getInstallabilityErrors');
    report(`installability: ${JSON.stringify(installable.installabilityErrors)}`);
    assert.deepEqual(installable.installabilityErrors.filter((e) => e.errorId !== 'in-incognito'), []);
  } catch (e) {
    if (!/wasn't found|not found/i.test(String(e))) throw e;  // an older protocol without it
  }
  await cdp.send('Network.disable');

  // ---- the server gone: a reload still plays
  await stopServer(server);
  await loadGame(page, server.url);
  await clearTrace(page);
  await page.keyboard.press('Enter');
  await waitState(page, 2);
  report('offline: the reload plays');
  await sleep(500);
  await page.keyboard.down('Escape');
  await sleep(200);
  await page.keyboard.up('Escape');
  await page.waitForFunction(() => /^wynball: state [01] /.test(window.wvTrace[window.wvTrace.length - 1] || ''), { timeout: 10000 });
  server = await startServer(server.port);

  // ---- a sandboxed frame without an origin of its own: said in German, never "loading" forever
  const host = await openPage(browser, problems);
  await host.setContent(`<iframe sandbox="allow-scripts" src="${server.url}/?trace=1" width="600" height="450"></iframe>`);
  const framed = await (await host.waitForSelector('iframe')).contentFrame();
  await framed.waitForFunction(() => window.wvLoadFailed || window.wvStarted, { timeout: 20000, polling: 100 });
  const sandboxText = await framed.evaluate(() => window.wvLoadFailed || '');
  report(`sandboxed frame: ${sandboxText}`);
  assert.match(sandboxText, /^Das Spiel kann in diesem eingebetteten Rahmen nicht geladen werden/);
  assert.equal(await framed.$eval('#status', (e) => e.textContent), '');
  await host.close();

  // ---- a slow line: the loading bar fills as the files come in
  {
    const context = await browser.createBrowserContext();
    const p = await openPage(context, problems);
    const slow = await p.createCDPSession();
    await slow.send('Network.enable');
    await slow.send('Network.emulateNetworkConditions', { offline: false, latency: 20, downloadThroughput: 1.5e6, uploadThroughput: 1e6 });
    await p.goto(server.url + '/?trace=1', { waitUntil: 'domcontentloaded' });
    await p.waitForFunction(() => { const w = parseFloat(document.getElementById('loading-bar').style.width); return w > 20 && w < 90; },
      { timeout: 20000, polling: 20 });
    const bar = await p.$eval('#loading', (e) => [e.getAttribute('aria-valuenow'), getComputedStyle(e).display]);
    await p.screenshot({ path: path.join(work, 'browser-loading.png') });
    report(`loading: ${bar[0]} % shown`);
    assert.notEqual(bar[1], 'none');
    await waitState(p, 0, 60000);
    assert.equal(await p.$eval('#loading', (e) => getComputedStyle(e).display), 'none');
    await context.close();
  }

  // ---- files that do not come: the program, the data, the game's script
  for (const [what, pattern] of [['the program', /game\.[0-9a-f]+\.wasm/], ['the data', /game\.[0-9a-f]+\.data/],
                                 ['the script', /game\.[0-9a-f]+\.js/]]) {
    const context = await browser.createBrowserContext();
    const p = await openPage(context, problems);
    await p.setRequestInterception(true);
    p.on('request', (r) => (pattern.test(r.url()) ? r.abort('failed') : r.continue()));
    await p.goto(server.url + '/?trace=1', { waitUntil: 'load' });
    await p.waitForFunction(() => window.wvLoadFailed, { timeout: 20000, polling: 100 });
    const text = await p.evaluate(() => window.wvLoadFailed);
    report(`${what} not loaded: ${text}`);
    assert.match(text, /^Das Spiel konnte nicht geladen werden \(.+\)\. Bitte die Verbindung prüfen und die Seite neu laden\.$/);
    assert.equal(await p.$eval('#status', (e) => e.textContent), '');
    await context.close();
  }

  // ---- the program stopping while it runs: said, with a way to go on
  {
    const p = await openPage(browser, problems);
    await loadGame(p, server.url);
    await p.evaluate(() => { try { abort('Probe'); } catch (e) { /* the abort's own exception */ } });
    const said = await p.evaluate(() => window.wvMessages);
    report(`the program stopped: ${said.join(' | ')}`);
    assert.ok(said.some((m) => m.startsWith('Das Spiel ist unerwartet beendet worden (')), JSON.stringify(said));
    await p.close();
  }

  // ---- storage blocked altogether (as with a browser's cookies blocked): the game plays, says
  // so once, and a recording is still watched, from a file and from the page's own round
  const context = await browser.createBrowserContext();
  const blocked = await openPage(context, problems);
  await blocked.evaluateOnNewDocument(() => {
    const deny = () => { throw new DOMException('Der Zugriff ist verweigert', 'SecurityError'); };
    for (const name of ['localStorage', 'sessionStorage', 'indexedDB'])
      Object.defineProperty(window, name, { get: deny, configurable: true });
  });
  await loadGame(blocked, server.url);
  const blockedMessages = await blocked.evaluate(() => window.wvMessages);
  report(`storage blocked: ${blockedMessages.join(' | ')}`);
  assert.equal(blockedMessages.length, 1);
  assert.match(blockedMessages[0], /^Der Browser gibt dieser Seite keinen Speicher \(SecurityError\)/);
  await blocked.evaluate(() => Module.ccall('wv_frames_shown', 'number', [], []));  // the module answers
  // An empty file is said to be empty.
  const empty = path.join(work, 'leer.wvr');
  fs.writeFileSync(empty, '');
  await (await blocked.$('#replay-file')).uploadFile(empty);
  await blocked.waitForFunction(() => window.wvMessages.length > 1, { timeout: 5000 });
  assert.equal((await blocked.evaluate(() => window.wvMessages))[1], 'Die Datei leer.wvr ist leer: Sie enthält keine Aufzeichnung.');
  // A recording from a file: watched, with its verdict on screen.
  await (await blocked.$('#replay-file')).uploadFile(desktopReplay);
  await blocked.waitForNavigation({ waitUntil: 'load' });
  await waitState(blocked, 2);
  await blocked.waitForFunction(() => window.wvVerdict, { timeout: 10000 });
  const verdict = await blocked.$eval('#verdict', (e) => [e.textContent, getComputedStyle(e).display]);
  report(`verdict on screen: ${verdict[0]}`);
  assert.match(verdict[0], /^Gültig: „[A-Z ]+“, \d+ Punkte, Code [A-Z]{16}\.$/);
  assert.notEqual(verdict[1], 'none');
  await blocked.screenshot({ path: path.join(work, 'browser-verdict.png') });
  await blocked.keyboard.press('Escape');
  await blocked.waitForFunction(() => window.wvEnded === true, { timeout: 10000 });
  await Promise.all([blocked.waitForNavigation({ waitUntil: 'load' }), blocked.click('#again-button')]);
  await waitState(blocked, 0);
  // The page's own round, watched with its button in the results (a table every result beats,
  // read by the game again).
  await blocked.evaluate((bytes, dir) => {
    FS.writeFile(dir + '/score.hsf', new Uint8Array(bytes));
    Module._wv_reload_table();
  }, [...tableBytes(Array.from({ length: 10 }, () => ['ALTE RUNDE', -1000, 'LEER']))], DATA);
  await shortRound(blocked);
  await confirmName(blocked, 'OHNE SPEICHER');
  await blocked.click('#results-button');
  await Promise.all([blocked.waitForNavigation({ waitUntil: 'load' }), blocked.click('#last-round button')]);
  await waitState(blocked, 2);
  await blocked.waitForFunction(() => window.wvVerdict, { timeout: 10000 });
  report(`the page's own round watched without storage: ${await blocked.evaluate(() => window.wvVerdict)}`);
  await context.close();

  noProblems(problems);
  console.log('visits: ok');
} finally {
  await browser.close();
  server.child.kill();
}
