// What the browser tests share: Debian's Chromium through puppeteer-core, the game's trace, its
// table and its keys.
import puppeteer from 'puppeteer-core';
import assert from 'node:assert/strict';
import path from 'node:path';

export const DATA = '/home/web_user/.local/share/wynball-vezozozi';
export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
export const report = (name) => (line) => console.log(`${name}: ${line}`);

export async function launch(work, name, extraArgs = []) {
  return puppeteer.launch({
    executablePath: '/usr/bin/chromium',
    headless: true,
    userDataDir: path.join(work, name),
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
           '--disable-component-update', '--disable-sync', ...extraArgs],
  });
}

// A tab whose uncaught errors and dialogs are problems of the test.
export async function openPage(context, problems, viewport = { width: 640, height: 480 }) {
  const page = await context.newPage();
  if (viewport) await page.setViewport(viewport);
  page.on('pageerror', (e) => problems.push(String(e)));
  page.on('dialog', (d) => { problems.push(`dialog: ${d.message()}`); d.dismiss(); });
  return page;
}

// The game's state changes, as its trace reports them ("state N score S flyer X Y").
export async function waitState(page, state, timeout = 20000) {
  await page.waitForFunction((s) => window.wvTrace.some((l) => l.startsWith(`wynball: state ${s} `)),
    { timeout, polling: 50 }, state);
  return page.evaluate((s) => window.wvTrace.filter((l) => l.startsWith(`wynball: state ${s} `)).pop(), state);
}
export async function clearTrace(page) { await page.evaluate(() => { window.wvTrace.length = 0; }); }
export async function loadGame(page, url, query = '?trace=1') {
  await page.goto(url + '/' + query, { waitUntil: 'load' });
  return waitState(page, 0);
}

// Everything the tab has written is in the browser's storage.
export async function stored(page) {
  await page.waitForFunction(() => window.wvPersisted === true, { timeout: 10000, polling: 50 });
}

export function tableBytes(rows) {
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
// A table whose rows every result beats, written by the game's tab as the game writes it.
export async function lowTable(page) {
  await page.evaluate((bytes, dir) => {
    FS.writeFile(dir + '/score.hsf', new Uint8Array(bytes));
    Module.persist();
  }, [...tableBytes(Array.from({ length: 10 }, () => ['ALTE RUNDE', -1000, 'LEER']))], DATA);
  await stored(page);
}

// The table as the tab's data folder holds it: [name, score, code] per row.
export async function tableRows(page) {
  return page.evaluate((dir) => {
    const b = FS.readFile(dir + '/score.hsf');
    const v = new DataView(b.buffer, b.byteOffset, 5280);
    const text = (at) => String.fromCharCode(...b.subarray(at + 1, at + 1 + b[at]));
    return Array.from({ length: 10 }, (_, k) => [text(528 * k), v.getInt32(528 * k + 256, true), text(528 * k + 272)]);
  }, DATA);
}
export async function replayFiles(page) {
  return page.evaluate((dir) => { try { return FS.readdir(dir + '/replays').filter((f) => f.endsWith('.wvr')).sort(); } catch (e) { return []; } }, DATA);
}

// A short round: started with Enter, a moment of flight, ended with Esc; waits for the name entry.
export async function shortRound(page) {
  await clearTrace(page);
  await page.keyboard.press('Enter');
  await waitState(page, 2);
  await page.keyboard.down('ArrowRight');
  await sleep(300);
  await page.keyboard.up('ArrowRight');
  await page.keyboard.down('Escape');
  await sleep(200);
  await page.keyboard.up('Escape');
  return waitState(page, 1);
}
export async function confirmName(page, name) {
  await clearTrace(page);
  await page.keyboard.type(name, { delay: 20 });
  await page.keyboard.press('Enter');
  await waitState(page, 0);
}

export function noProblems(problems) {
  assert.deepEqual(problems, []);
}
