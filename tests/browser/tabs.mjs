// Two and three tabs of the game in one browser profile: results named in any order in any tab,
// volumes changed between them, and two tabs naming the same result: every row and every
// recording is found in every tab (each learns of the others without a reload), in a tab opened
// afterwards, and after the browser was closed and started again; the recordings verify on the
// desktop.
// Usage: node tabs.mjs URL WORKDIR WYNBALL
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { spawnSync } from 'node:child_process';
import { DATA, launch, openPage, loadGame, lowTable, tableBytes, shortRound, confirmName, tableRows, replayFiles, stored,
         sleep, report as reporter, noProblems } from './lib.mjs';

const [url, work, wynball] = process.argv.slice(2);
const report = reporter('tabs');
const problems = [];
let browser = await launch(work, 'tabs-profile');

// The names in the tab's table, the old rows left out, sorted.
const names = async (page) => (await tableRows(page)).map((r) => r[0]).filter((n) => n !== 'ALTE RUNDE').sort();
async function waitNames(page, want, what) {
  for (let i = 0; i < 100; i++) {
    if (JSON.stringify(await names(page)) === JSON.stringify(want)) return;
    await sleep(100);
  }
  assert.deepEqual(await names(page), want, what);
}
async function front(page) {
  await page.bringToFront();
  await page.focus('#canvas');
}
async function volume(page, key) {
  await front(page);
  await page.evaluate(() => { window.wvPersisted = false; });
  await page.keyboard.press(key);
  await stored(page);
}

try {
  // ---- the data of the page's earlier versions (a database per folder, files by path) is
  // taken over once
  const a = await openPage(browser, problems);
  await a.goto(url + '/web/index.html');
  await a.evaluate(async (dir, table, recording) => {
    await new Promise((resolve, reject) => {
      const r = indexedDB.open(dir, 21);
      r.onupgradeneeded = () => r.result.createObjectStore('FILE_DATA').createIndex('timestamp', 'timestamp');
      r.onsuccess = () => {
        const tx = r.result.transaction('FILE_DATA', 'readwrite');
        const put = (p, bytes) => tx.objectStore('FILE_DATA').put({ timestamp: new Date(), mode: 33188, contents: new Uint8Array(bytes) }, p);
        tx.objectStore('FILE_DATA').put({ timestamp: new Date(), mode: 16877 }, dir);
        put(dir + '/score.hsf', table);
        put(dir + '/replays/FRUEHERERUNDEXYZ.wvr', recording);
        tx.oncomplete = () => { r.result.close(); resolve(); };
        tx.onerror = () => reject(tx.error);
      };
      r.onerror = () => reject(r.error);
    });
  }, DATA, [...tableBytes([['VORHER', 5, 'FRUEHERERUNDEXYZ'], ...Array.from({ length: 9 }, () => ['LEER', 0, 'LEER'])])],
  [...Buffer.from('eine fruehere Aufzeichnung')]);
  await loadGame(a, url);
  assert.deepEqual((await tableRows(a))[0], ['VORHER', 5, 'FRUEHERERUNDEXYZ']);
  assert.ok((await replayFiles(a)).includes('FRUEHERERUNDEXYZ.wvr'));
  report('the earlier page\'s data is taken over');
  await lowTable(a);
  await loadGame(a, url);
  // The volumes as the game starts with them ("wynball: settings … music M effects E").
  const volumes = (p) => p.evaluate(() => window.wvTrace.find((l) => l.startsWith('wynball: settings '))
    .match(/ music (\d+) effects (\d+)$/).slice(1).map(Number));
  const [music, effects] = await volumes(a);
  const b = await openPage(browser, problems);
  await loadGame(b, url);
  const c = await openPage(browser, problems);
  await loadGame(c, url);

  // ---- two tabs: A names, then B names (B's table was loaded before A's row existed), then A
  // changes a volume: nothing of B's goes
  await front(a);
  await shortRound(a);
  await confirmName(a, 'ALPHA');
  await stored(a);
  await waitNames(b, ['ALPHA'], 'B learnt of A\'s row');
  await front(b);
  await shortRound(b);
  await confirmName(b, 'BRAVO');
  await stored(b);
  await volume(a, 'F5');
  await waitNames(a, ['ALPHA', 'BRAVO'], 'A after B named and A changed a volume');
  report(`two tabs: ${JSON.stringify(await names(a))}`);

  // ---- three tabs, crossed: C and A both reach the name entry; C names first, A second, B
  // changes a volume in between; then B and C name the same result with the same score
  await front(c);
  await shortRound(c);
  await front(a);
  await shortRound(a);
  await front(c);
  await confirmName(c, 'CHARLIE');
  await volume(b, 'F7');
  await front(a);
  await confirmName(a, 'ALPHA ZWEI');
  await stored(a);
  // The same result twice: an at once ended round scores nothing in both tabs.
  for (const p of [b, c]) {
    await front(p);
    await p.keyboard.press('Enter');
    await p.waitForFunction(() => window.wvTrace.some((l) => l.startsWith('wynball: state 2 ')), { timeout: 20000 });
    await p.keyboard.down('Escape');
    await sleep(200);
    await p.keyboard.up('Escape');
    await p.waitForFunction(() => window.wvTrace.some((l) => l.startsWith('wynball: state 1 ')), { timeout: 20000 });
  }
  await front(b);
  await confirmName(b, 'GLEICH');
  await stored(b);
  await front(c);
  await confirmName(c, 'GLEICH');
  await stored(c);
  const want = ['ALPHA', 'ALPHA ZWEI', 'BRAVO', 'CHARLIE', 'GLEICH', 'GLEICH'];
  for (const [tab, p] of [['A', a], ['B', b], ['C', c]]) await waitNames(p, want, `tab ${tab}`);
  const rows = (await tableRows(a)).filter((r) => r[0] !== 'ALTE RUNDE');
  const codes = rows.map((r) => r[2]);
  for (const code of codes) assert.match(code, /^[A-Z]{16}$/);
  const same = rows.filter((r) => r[0] === 'GLEICH');
  assert.equal(same[0][2], same[1][2], 'the same name and score give the same code');
  // Every result's recording, the same result's twice (under its code and the next free name).
  const expected = [...new Set(codes)].flatMap((code) => (code === same[0][2] ? [`${code}.wvr`, `${code}-2.wvr`] : [`${code}.wvr`]));
  for (const [tab, p] of [['A', a], ['B', b], ['C', c]]) {
    for (let i = 0; i < 50; i++) {
      const files = await replayFiles(p);
      if (expected.every((f) => files.includes(f))) break;
      await sleep(100);
    }
    const files = await replayFiles(p);
    for (const f of expected) assert.ok(files.includes(f), `tab ${tab} lacks ${f}: ${files}`);
  }
  report(`three tabs: ${JSON.stringify(rows.map((r) => r[0]))}, recordings ${expected.length}`);
  const pair = await Promise.all([`${same[0][2]}.wvr`, `${same[0][2]}-2.wvr`].map((f) =>
    a.evaluate((p) => [...FS.readFile(p)], `${DATA}/replays/${f}`)));
  assert.notDeepEqual(pair[0], pair[1], 'the two tabs\' rounds are two recordings');

  // ---- a tab opened afterwards, and the browser started again, find all of it; the
  // recordings verify on the desktop
  const d = await openPage(browser, problems);
  await loadGame(d, url);
  assert.deepEqual(await names(d), want);
  await browser.close();
  browser = await launch(work, 'tabs-profile');
  const e = await openPage(browser, problems);
  await loadGame(e, url);
  assert.deepEqual(await names(e), want);
  // A's softer music and B's softer effects both stayed, though each tab wrote its whole file.
  assert.deepEqual(await volumes(e), [Math.max(0, music - 10), Math.max(0, effects - 10)]);
  report(`settings from two tabs: music ${music} -> ${music - 10}, effects ${effects} -> ${effects - 10}`);
  const files = await replayFiles(e);
  assert.ok(files.includes('FRUEHERERUNDEXYZ.wvr'), 'the taken-over recording stays');
  for (const f of expected) {
    assert.ok(files.includes(f), `after a restart: ${f} of ${files}`);
    const local = path.join(work, `tabs-${f}`);
    fs.writeFileSync(local, Buffer.from(await e.evaluate((p) => [...FS.readFile(p)], `${DATA}/replays/${f}`)));
    const verified = spawnSync(wynball, ['--verify', local], { encoding: 'utf8' });
    assert.equal(verified.status, 0, `${f}: ${verified.stdout}${verified.stderr}`);
  }
  report(`after a restart: ${files.length} recordings, all verified`);
  assert.deepEqual(await e.evaluate(() => window.wvMessages), []);
  noProblems(problems);
  console.log('tabs: ok');
} finally {
  await browser.close();
}
