// The browser version in headless Chromium, from a local server on loopback: the menu (its
// picture against the native headless drawing), full screen, the credits' pace, the web page entry, a scripted round with key
// events and a name entered, the row and its recording found again after a reload and the
// recording verified by the desktop program; a desktop recording watched and verified in the
// page; the settings kept over a reload; a damaged recording, storage that is full and storage that is denied, each with its
// German message and nothing lost; Esc in the menu ending on the thank-you screen; the sound
// held back until the first key, the music of the round that key started playing at once.
// Then the page as the hall of fame serves it at /play/: a round played there is on its board.
// Usage: node page.mjs URL WORKDIR WYNBALL MENU.png DESKTOP.wvr HALL_OF_FAME_URL
import puppeteer from 'puppeteer-core';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { execFileSync, spawnSync } from 'node:child_process';
import { decodePng, comparePictures } from './png.mjs';

const [url, work, wynball, menuPng, desktopReplay, hofUrl] = process.argv.slice(2);
const DATA = '/home/web_user/.local/share/wynball-vezozozi';
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const report = (line) => console.log(`browser: ${line}`);

const browser = await puppeteer.launch({
  executablePath: '/usr/bin/chromium',
  headless: true,
  userDataDir: path.join(work, 'profile'),
  args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
         '--disable-component-update', '--disable-sync'],
});

const problems = [];
async function openPage(context = browser) {
  const page = await context.newPage();
  await page.setViewport({ width: 640, height: 480 });
  page.on('pageerror', (e) => problems.push(String(e)));
  page.on('dialog', (d) => { problems.push(`dialog: ${d.message()}`); d.dismiss(); });
  return page;
}
// The game's state changes, as its trace reports them ("state N score S flyer X Y").
async function waitState(page, state, timeout = 20000) {
  await page.waitForFunction((s) => window.wvTrace.some((l) => l.startsWith(`wynball: state ${s} `)),
    { timeout, polling: 50 }, state);
  return page.evaluate((s) => window.wvTrace.filter((l) => l.startsWith(`wynball: state ${s} `)).pop(), state);
}
async function clearTrace(page) { await page.evaluate(() => { window.wvTrace.length = 0; }); }
async function hold(page, key, ms) {
  await page.keyboard.down(key);
  await sleep(ms);
  await page.keyboard.up(key);
}
async function loadGame(page, query = '?trace=1', at = url + '/') {
  await page.goto(at + query, { waitUntil: 'load' });
  return waitState(page, 0);
}
// A round from the menu: fly right and up, throw, end it with Esc; then a name. Returns the
// trace's line of the round's end.
async function playRound(page, name) {
  await clearTrace(page);
  await page.keyboard.press('Enter');
  await waitState(page, 2);
  await sleep(1300);  // the frame rate is measured over the round's first second
  await hold(page, 'ArrowRight', 1200);
  await hold(page, 'ArrowUp', 600);
  await page.keyboard.press('F3');
  await hold(page, 'Space', 100);
  await hold(page, 'Escape', 400);
  const ended = await waitState(page, 1);
  await page.keyboard.type(name, { delay: 30 });
  await page.keyboard.press('Enter');
  await waitState(page, 0);
  return ended;
}
// Every result beats the rows of this table.
async function lowTable(page) {
  await page.evaluate((bytes, dir) => {
    FS.writeFile(dir + '/score.hsf', new Uint8Array(bytes));
    Module.persist();
  }, [...tableBytes(Array.from({ length: 10 }, () => ['ALTE RUNDE', -1000, 'LEER']))], DATA);
  await stored(page);
}
async function stored(page) {
  await page.waitForFunction(() => window.wvPersisted === true, { timeout: 10000, polling: 50 });
}
// The panel's table rows: [place, name, score, date, code, recording actions].
async function panelRows(page) {
  await page.click('#results-button');
  const rows = await page.$$eval('#table-rows tr', (trs) =>
    trs.map((tr) => [...tr.querySelectorAll('td')].map((td) => td.textContent)));
  await page.click('#results-button');
  return rows;
}
function tableBytes(rows) {
  const b = Buffer.alloc(5280);
  rows.forEach(([name, score, code], k) => {
    const at = 528 * k;
    b[at] = name.length;
    b.write(name, at + 1, 'latin1');
    b.writeInt32LE(score, at + 256);
    b.writeDoubleLE(46000, at + 264);
    b[at + 272] = code.length;
    b.write(code, at + 273, 'latin1');
  });
  return b;
}

try {
  // ---- the menu, as the native game draws it
  let page = await openPage();
  // What the page weighs on the wire, as the browser received it.
  let transferred = 0;
  const cdp = await page.createCDPSession();
  await cdp.send('Network.enable');
  cdp.on('Network.loadingFinished', (e) => { transferred += e.encodedDataLength; });
  const t0 = Date.now();
  await loadGame(page);
  report(`menu ${Date.now() - t0} ms after the page was asked for`);

  const timing = await page.evaluate(() => {
    const nav = performance.getEntriesByType('navigation')[0];
    return { load: nav.loadEventEnd, menu: performance.now() };
  });
  report(`menu ${Math.round(timing.menu - timing.load)} ms after the page's load event`);
  await sleep(300);
  await cdp.send('Network.disable');
  report(`the page's transfer: ${(transferred / 1e6).toFixed(2)} MB`);
  assert.ok(transferred <= 4e6, `the page's transfer is ${transferred} bytes`);
  const shot = await page.screenshot({ clip: { x: 0, y: 0, width: 640, height: 480 } });
  fs.writeFileSync(path.join(work, 'browser-menu.png'), shot);
  const diff = comparePictures(decodePng(shot), decodePng(fs.readFileSync(menuPng)), 24);
  report(`menu picture: ${(diff.share * 100).toFixed(3)} % of pixels differ by more than 24, at most by ${diff.worst}`);
  assert.ok(diff.share < 0.01, `the menu differs from the native drawing in ${(diff.share * 100).toFixed(2)} % of its pixels`);

  // ---- a larger window: the picture at the largest whole scale, centred on black
  await page.setViewport({ width: 1400, height: 1000 });
  await sleep(500);
  const big = decodePng(await page.screenshot({ clip: { x: 0, y: 0, width: 1400, height: 1000 } }));
  const scaled = { width: 640, height: 480, rgb: Buffer.alloc(640 * 480 * 3) };
  for (let y = 0; y < 480; y++)
    for (let x = 0; x < 640; x++)
      big.rgb.copy(scaled.rgb, (y * 640 + x) * 3, ((20 + 2 * y) * 1400 + 60 + 2 * x) * 3, ((20 + 2 * y) * 1400 + 61 + 2 * x) * 3);
  const bigDiff = comparePictures(scaled, decodePng(fs.readFileSync(menuPng)), 24);
  report(`menu at scale 2: ${(bigDiff.share * 100).toFixed(3)} % of pixels differ by more than 24`);
  assert.ok(bigDiff.share < 0.01, `the menu at scale 2 differs in ${(bigDiff.share * 100).toFixed(2)} % of its pixels`);
  for (const [x, y] of [[30, 500], [1370, 500], [700, 10], [700, 990]])
    assert.deepEqual([...big.rgb.subarray((y * 1400 + x) * 3, (y * 1400 + x) * 3 + 3)], [0, 0, 0], `border at ${x},${y}`);
  await page.setViewport({ width: 640, height: 480 });

  // ---- full screen on request: Alt+Enter as on the desktop, and the page's button
  const fullscreen = () => page.evaluate(() => (document.fullscreenElement ? document.fullscreenElement.tagName : ''));
  const altEnter = async () => {
    await page.keyboard.down('Alt');
    await page.keyboard.press('Enter');
    await page.keyboard.up('Alt');
  };
  const canvasFullscreen = () => page.waitForFunction(() => document.fullscreenElement && document.fullscreenElement.id === 'canvas', { timeout: 5000 });
  const windowed = () => page.waitForFunction(() => !document.fullscreenElement, { timeout: 5000 });
  await altEnter();
  await canvasFullscreen();
  await altEnter();
  await windowed();
  await page.click('#fullscreen-button');
  assert.equal(await fullscreen(), 'HTML');
  await page.click('#fullscreen-button');
  await windowed();
  // The browser leaving full screen by itself (its Esc): the game follows, so the next Alt+Enter
  // enters full screen again at once; full screen by the page's button is left by Alt+Enter.
  await altEnter();
  await canvasFullscreen();
  await page.evaluate(() => document.exitFullscreen());
  await windowed();
  await altEnter();
  await canvasFullscreen();
  await altEnter();
  await windowed();
  await page.click('#fullscreen-button');
  assert.equal(await fullscreen(), 'HTML');
  await altEnter();
  await windowed();
  await page.setViewport({ width: 640, height: 480 });
  await sleep(300);

  // ---- the credits at their own pace, 25 frames a second as on the desktop
  await clearTrace(page);
  for (let i = 0; i < 2; i++) await page.keyboard.press('ArrowDown');
  await page.keyboard.press('Enter');
  await waitState(page, 4);
  await sleep(500);
  const shown = () => page.evaluate(() => [performance.now(), Module.ccall('wv_frames_shown', 'number', [], [])]);
  const [creditsFrom, framesFrom] = await shown();
  await sleep(3000);
  const [creditsTo, framesTo] = await shown();
  const creditsFps = ((framesTo - framesFrom) * 1000) / (creditsTo - creditsFrom);
  report(`credits: ${creditsFps.toFixed(1)} frames a second over ${((creditsTo - creditsFrom) / 1000).toFixed(1)} s`);
  assert.ok(creditsFps >= 20 && creditsFps <= 30, `the credits ran at ${creditsFps.toFixed(1)} frames a second`);
  await page.keyboard.press('Escape');
  await waitState(page, 0);

  // ---- the web page entry opens the game's page in a new tab; the game comes back to its menu
  await clearTrace(page);
  await page.keyboard.press('ArrowDown');
  // The sound device runs once a key was pressed (browsers hold it until then).
  await page.waitForFunction(() => Module.SDL2.audioContext.state === 'running', { timeout: 5000, polling: 50 });
  await page.keyboard.press('Enter');
  const tab = await browser.waitForTarget((t) => t.url().endsWith('/web/index.html'), { timeout: 10000 });
  await waitState(page, 3);
  await (await tab.page()).close();
  await page.bringToFront();
  await waitState(page, 0, 10000);
  for (let i = 0; i < 3; i++) await page.keyboard.press('ArrowUp');

  // ---- the settings are kept in the browser's storage: a volume changed with the menu's keys
  // is still set after the page was opened again
  const settingsLine = (trace) => trace.find((l) => l.startsWith('wynball: settings '));
  const volumes = (line) => line.match(/ music (\d+) effects (\d+)$/).slice(1).map(Number);
  await loadGame(page);
  const [musicVolume, effectsVolume] = volumes(settingsLine(await page.evaluate(() => window.wvTrace)));
  await page.evaluate(() => { window.wvPersisted = false; });
  await page.keyboard.press('F5');  // music softer
  await page.keyboard.press('F7');  // effects softer
  await stored(page);
  await loadGame(page);
  const changed = settingsLine(await page.evaluate(() => window.wvTrace));
  report(`settings after a reload: ${changed}`);
  assert.deepEqual(volumes(changed), [Math.max(0, musicVolume - 10), Math.max(0, effectsVolume - 10)], changed);
  await page.evaluate(() => { window.wvPersisted = false; });
  await page.keyboard.press('F6');
  await page.keyboard.press('F8');
  await stored(page);

  // ---- a table whose rows every result beats, then a scripted round and a name
  await lowTable(page);
  await loadGame(page);
  const ended = await playRound(page, 'BROWSER');
  report(`round ended: ${ended}`);
  const [, , , , score, , x] = ended.split(' ');
  assert.ok(Number(x) > 2100, `the flyer did not move right: ${ended}`);

  // ---- the tab closed at once loses nothing: the page opened again finds the row and its
  // recording, and the desktop program verifies the recording
  await page.close();
  page = await openPage();
  await loadGame(page);
  const rows = await panelRows(page);
  assert.deepEqual(await page.evaluate(() => window.wvMessages), []);
  const mine = rows.find((r) => r[1] === 'BROWSER');
  assert.ok(mine, `the row after a reload: ${JSON.stringify(rows)}`);
  assert.equal(mine[2], score);
  assert.match(mine[4], /^[A-Z]{16}$/);
  assert.match(mine[5], /Herunterladen/);
  const recording = Buffer.from(await page.evaluate((p) => [...FS.readFile(p)], `${DATA}/replays/${mine[4]}.wvr`));
  const recorded = path.join(work, 'browser-round.wvr');
  fs.writeFileSync(recorded, recording);
  const verified = spawnSync(wynball, ['--verify', recorded], { encoding: 'utf8' });
  report(`desktop verifies the browser's round: ${verified.stdout.trim()}`);
  assert.equal(verified.status, 0, verified.stdout + verified.stderr);
  assert.ok(verified.stdout.includes('BROWSER'), verified.stdout);

  // ---- a desktop recording plays in the page and verifies there as on the desktop
  const native = spawnSync(wynball, ['--verify', desktopReplay], { encoding: 'utf8' });
  assert.equal(native.status, 0, native.stdout + native.stderr);
  await clearTrace(page);
  await (await page.$('#replay-file')).uploadFile(desktopReplay);
  await page.waitForNavigation({ waitUntil: 'load' });
  await waitState(page, 2);
  const inPage = await page.evaluate(() => {
    const status = Module.ccall('wv_verify', 'number', ['string'], ['/tmp/watch.wvr']);
    return { status, text: Module.ccall('wv_verify_text', 'string', [], []) };
  });
  report(`the page verifies the desktop's round: ${inPage.text}`);
  assert.deepEqual(inPage, { status: 0, text: native.stdout.trim() });
  await sleep(1500);
  await page.keyboard.press('Escape');
  await page.waitForFunction(() => window.wvEnded === true, { timeout: 10000 });
  assert.equal(await page.$eval('#end-title', (e) => e.textContent), 'Die Aufzeichnung ist zu Ende');
  await Promise.all([page.waitForNavigation({ waitUntil: 'load' }), page.click('#again-button')]);
  await waitState(page, 0);

  // ---- a damaged recording: a German message, the game starts as usual, the table is whole
  const damaged = path.join(work, 'damaged.wvr');
  const bytes = Buffer.from(fs.readFileSync(desktopReplay));
  bytes[bytes.length >> 1] ^= 0x5a;
  fs.writeFileSync(damaged, bytes);
  await (await page.$('#replay-file')).uploadFile(damaged);
  await page.waitForNavigation({ waitUntil: 'load' });
  await waitState(page, 0);
  const messages = await page.evaluate(() => window.wvMessages);
  report(`damaged recording: ${messages.join(' | ')}`);
  assert.ok(messages.some((m) => m.startsWith('Die Aufzeichnung kann nicht gezeigt werden: ')), JSON.stringify(messages));
  assert.ok((await panelRows(page)).some((r) => r[1] === 'BROWSER'), 'the row after a damaged recording');

  // ---- Esc in the menu: the thank-you screen, not a dead canvas
  await page.keyboard.press('Escape');
  await page.waitForFunction(() => window.wvEnded === true, { timeout: 10000 });
  assert.equal(await page.$eval('#end-title', (e) => e.textContent), 'Danke fürs Spielen');
  assert.ok(await page.$eval('#end', (e) => getComputedStyle(e).display !== 'none'));
  await altEnter();  // the game's hidden canvas stays where it is
  await sleep(500);
  assert.equal(await fullscreen(), '');

  // ---- the sound is held back until the first key (browsers ask for a gesture first), and the
  // music of the round that key starts plays at once. This tab is read without puppeteer's
  // evaluate, which the browser would take for a gesture.
  const soundPage = await openPage();
  const quiet = await soundPage.createCDPSession();
  const look = async (fn, ...args) => {
    const r = await quiet.send('Runtime.evaluate', { expression: `(${fn})(...${JSON.stringify(args)})`, returnByValue: true });
    if (r.exceptionDetails) throw new Error(r.exceptionDetails.exception?.description || r.exceptionDetails.text);
    return r.result.value;
  };
  const lookFor = async (what, fn, ...args) => {
    for (let i = 0; !(await look(fn, ...args)); i++) {
      assert.ok(i < 200, what);
      await sleep(100);
    }
  };
  const inTrace = (line) => window.wvTrace.some((l) => l.startsWith(line));
  await soundPage.goto(url + '/?trace=1', { waitUntil: 'load' });
  await lookFor('the menu', inTrace, 'wynball: state 0 ');
  // Every block of sound the game hands the browser, with its level (root mean square).
  await look(() => {
    window.wvSound = [];
    const node = Module.SDL2.audio.scriptProcessorNode;
    const fill = node.onaudioprocess;
    node.onaudioprocess = (e) => {
      fill(e);
      const d = e.outputBuffer.getChannelData(0);
      let sum = 0;
      for (const v of d) sum += v * v;
      window.wvSound.push([performance.now(), Math.sqrt(sum / d.length)]);
    };
  });
  await sleep(1000);
  const held = () => ({ state: Module.SDL2.audioContext.state, blocks: window.wvSound.length,
                        gesture: navigator.userActivation.hasBeenActive });
  const before = await look(held);
  report(`sound before the first key: ${JSON.stringify(before)}`);
  assert.deepEqual(before, { state: 'suspended', blocks: 0, gesture: false });
  const firstKey = await look(() => performance.now());
  await soundPage.keyboard.press('Enter');  // the first key: a round starts, with its music
  await lookFor('the round', inTrace, 'wynball: state 2 ');
  await sleep(2000);
  // The level of the blocks from a time on (the middle one, so a short effect does not count).
  const level = (from, to) => {
    const l = window.wvSound.filter(([t]) => t >= from && t < to).map(([, v]) => v).sort((a, b) => a - b);
    return l.length ? l[l.length >> 1] : -1;
  };
  const after = await look(() => ({ state: Module.SDL2.audioContext.state }));
  const soundFrom = await look((from) => (window.wvSound.find(([t, v]) => t >= from && v > 0) || [NaN])[0], firstKey);
  const music = await look(level, firstKey + 500, firstKey + 2000);
  await soundPage.keyboard.press('F2');  // the music off
  await sleep(300);
  const musicOff = await look(() => performance.now());
  await sleep(1000);
  const silent = await look(level, musicOff, musicOff + 1000);
  report(`sound after the first key: ${after.state}, sounding ${Math.round(soundFrom - firstKey)} ms after it, ` +
         `level ${music.toFixed(4)} with the music, ${silent.toFixed(4)} without`);
  assert.equal(after.state, 'running');
  assert.ok(soundFrom - firstKey < 1000, `the sound began ${soundFrom - firstKey} ms after the first key`);
  assert.ok(music > 0.002 && silent < music / 10, `levels ${music} with the music, ${silent} without`);
  await soundPage.close();

  // ---- storage full: writing fails with a German message; what was stored stays
  const full = await openPage();
  await full.evaluateOnNewDocument(() => {
    const refuse = function () { throw new DOMException('Der Speicher ist voll', 'QuotaExceededError'); };
    IDBObjectStore.prototype.put = refuse;
    IDBObjectStore.prototype.add = refuse;
  });
  await loadGame(full);
  await full.keyboard.press('F5');  // a volume changed: the settings file is written
  await full.keyboard.press('Escape');  // quitting saves the table
  await full.waitForFunction(() => window.wvMessages.length > 0, { timeout: 10000 });
  const fullMessages = await full.evaluate(() => window.wvMessages);
  report(`storage full: ${fullMessages.join(' | ')}`);
  assert.match(fullMessages[0], /^Der Speicher des Browsers für diese Seite ist voll/);
  await full.close();
  await loadGame(page);
  assert.ok((await panelRows(page)).some((r) => r[1] === 'BROWSER'), 'the row after storage ran full');

  // ---- storage denied: the game runs with its table in memory and says so
  const denied = await openPage();
  await denied.evaluateOnNewDocument(() => {
    IDBFactory.prototype.open = function () { throw new DOMException('Kein Zugriff', 'SecurityError'); };
  });
  await loadGame(denied);
  const deniedMessages = await denied.evaluate(() => window.wvMessages);
  report(`storage denied: ${deniedMessages.join(' | ')}`);
  assert.match(deniedMessages[0], /^Der Browser gibt dieser Seite keinen Speicher/);
  await denied.close();

  // ---- full screen refused (in a frame that may not have it): Alt+Enter says so in German, and
  // the game never takes itself for full screen: the next Alt+Enter asks again and is refused
  // again, without a second box for the same message
  const host = await openPage();
  await host.setContent(`<iframe src="${url}/?trace=1" width="600" height="450"></iframe>`);
  const framed = await (await host.waitForSelector('iframe')).contentFrame();
  await framed.waitForFunction(() => window.wvTrace && window.wvTrace.some((l) => l.startsWith('wynball: state 0 ')),
    { timeout: 20000, polling: 50 });
  await host.mouse.click(300, 200);  // the keys go to the frame
  const refused = 'Der Browser erlaubt hier kein Vollbild.';
  for (const times of [1, 2]) {
    await host.keyboard.down('Alt');
    await host.keyboard.press('Enter');
    await host.keyboard.up('Alt');
    await framed.waitForFunction((text, n) => window.wvMessages.filter((m) => m === text).length === n,
      { timeout: 5000, polling: 50 }, refused, times);
  }
  assert.equal(await framed.evaluate(() => document.fullscreenElement), null);
  assert.equal(await framed.$$eval('#messages .message', (boxes, text) =>
    boxes.filter((b) => b.firstChild.textContent === text).length, refused), 1);
  report(`full screen refused in a frame: ${refused}`);
  await host.close();

  // ---- served by the hall of fame at /play/: a confirmed result goes on its board
  const hofPage = await openPage();
  await loadGame(hofPage, '?trace=1', hofUrl + '/play/');
  await lowTable(hofPage);
  await loadGame(hofPage, '?trace=1', hofUrl + '/play/');
  await sleep(1000);  // the session the page asked for at its start is there
  await playRound(hofPage, 'RUHMESHALLE');
  await hofPage.waitForFunction(() => window.wvTrace.some((l) => l.startsWith('wynball: hof result ')),
    { timeout: 30000, polling: 100 });
  // The hall of fame's answer shows beside the game right after the name, not only in the
  // highscore view.
  await hofPage.waitForFunction(() => /Rang 1/.test(window.wvHofLine || ''), { timeout: 10000, polling: 100 });
  const answer = await hofPage.$$eval('#messages .message.info', (boxes) => boxes.map((b) => b.firstChild.textContent));
  report(`hall of fame's answer after the name: ${answer.join(' | ')}`);
  assert.ok(answer.some((a) => /Rang 1/.test(a)), JSON.stringify(answer));
  const board = await (await fetch(hofUrl + '/api/scores?board=ranked')).json();
  report(`hall of fame's ranked board: ${JSON.stringify(board.rows || board)}`);
  const hofTrace = await hofPage.evaluate(() => window.wvTrace);
  report(`hall of fame: ${hofTrace.filter((l) => l.startsWith('wynball: hof ')).join(' | ')}`);
  assert.ok(hofTrace.includes('wynball: hof round ranked'), JSON.stringify(hofTrace));
  assert.ok(hofTrace.includes('wynball: hof result 201 ranked rank 1'), JSON.stringify(hofTrace));
  assert.ok(JSON.stringify(board).includes('RUHMESHALLE'), JSON.stringify(board));
  await hofPage.close();

  assert.deepEqual(problems, []);
  console.log('browser: ok');
} finally {
  await browser.close();
}
