// Records whole rounds of the browser version for the corpus (tests/corpus): the page in Debian's
// headless Chromium (puppeteer-core), steered at random with key events for whole rounds (120 s
// of game clock and the end), each ended with a name; the row's recording is read from the page's
// storage and written to OUTDIR/NAME.wvr (NAME-2.wvr, ... for further rounds in a row).
// Usage (tools/corpus/record_browser.sh sets it up): node record_browser.mjs URL OUTDIR NAME [ROUNDS]
import puppeteer from 'puppeteer-core';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

const [url, outDir, name, roundsArg] = process.argv.slice(2);
const rounds = Number(roundsArg || 1);
const DATA = '/home/web_user/.local/share/wynball-vezozozi';
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const log = (line) => console.log(`${new Date().toISOString().slice(11, 19)} ${name}: ${line}`);
const between = (a, b) => a + Math.floor(Math.random() * (b - a + 1));

const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'wynball-corpus-profile-'));
const browser = await puppeteer.launch({
  executablePath: '/usr/bin/chromium',
  headless: true,
  userDataDir: profile,
  args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
         '--disable-component-update', '--disable-sync'],
});
const lastState = (page) => page.evaluate(() => window.wvTrace.filter((l) => l.startsWith('wynball: state ')).pop() || '');
const lastClock = (page) => page.evaluate(() => window.wvTrace.filter((l) => l.startsWith('wynball: clock ')).pop() || '');
async function waitState(page, s, timeout = 30000) {
  await page.waitForFunction((s) => (window.wvTrace.filter((l) => l.startsWith('wynball: state ')).pop() || '')
    .startsWith(`wynball: state ${s} `), { timeout, polling: 50 }, s);
}
function tableBytes() {
  const b = Buffer.alloc(5280);
  for (let k = 0; k < 10; ++k) {
    const at = 528 * k;
    b[at] = 4;
    b.write('LEER', at + 1, 'latin1');
    b.writeInt32LE(-1000, at + 256);
    b.writeDoubleLE(46000, at + 264);
    b[at + 272] = 4;
    b.write('LEER', at + 273, 'latin1');
  }
  return b;
}

try {
  const page = await browser.newPage();
  await page.setViewport({ width: 640, height: 480 });
  page.on('pageerror', (e) => log(`page error: ${e}`));
  await page.goto(url + '/?trace=1', { waitUntil: 'load' });
  await waitState(page, 0);
  // A table every result enters: each round ends with a name and its row's recording.
  await page.evaluate((bytes, dir) => {
    FS.writeFile(dir + '/score.hsf', new Uint8Array(bytes));
    Module.persist();
  }, [...tableBytes()], DATA);
  await page.waitForFunction(() => window.wvPersisted === true, { timeout: 10000, polling: 50 });
  await page.goto(url + '/?trace=1', { waitUntil: 'load' });
  await waitState(page, 0);
  const arrows = ['ArrowUp', 'ArrowDown', 'ArrowLeft', 'ArrowRight'];
  for (let r = 1; r <= rounds; ++r) {
    const before = new Set(await page.evaluate((d) => { try { return FS.readdir(d + '/replays'); } catch { return []; } }, DATA));
    await page.keyboard.press('Enter');
    await waitState(page, 2);
    log(`round ${r} started`);
    for (;;) {
      if (!(await lastState(page)).startsWith('wynball: state 2 ')) break;
      const clock = Number((await lastClock(page)).split(' ')[2]);
      if (!(clock > 3)) { await sleep(300); continue; }
      const pick = between(0, 99);
      if (pick < 26) {
        await page.keyboard.down(' ');
        await sleep(60);
        await page.keyboard.up(' ');
      } else if (pick < 30) {
        await page.keyboard.down('x');
        await sleep(150);
        await page.keyboard.up('x');
      } else {
        const a = arrows[between(0, 3)], b = arrows[between(0, 3)];
        await page.keyboard.down(a);
        if (b !== a) await page.keyboard.down(b);
        await sleep(between(150, 1500));
        await page.keyboard.up(a);
        if (b !== a) await page.keyboard.up(b);
      }
    }
    await waitState(page, 1, 60000);
    const ended = await lastState(page);
    await page.keyboard.type('CORPUS', { delay: 40 });
    await page.keyboard.press('Enter');
    await waitState(page, 0);
    await page.waitForFunction((d, b) => FS.readdir(d + '/replays').some((f) => f.endsWith('.wvr') && f !== 'last.wvr' && !b.includes(f)),
      { timeout: 20000, polling: 100 }, DATA, [...before]);
    const file = await page.evaluate((d, b) => FS.readdir(d + '/replays').find((f) => f.endsWith('.wvr') && f !== 'last.wvr' && !b.includes(f)),
      DATA, [...before]);
    const bytes = Buffer.from(await page.evaluate((p) => [...FS.readFile(p)], `${DATA}/replays/${file}`));
    const stem = r === 1 ? name : `${name}-${r}`;
    fs.writeFileSync(path.join(outDir, `${stem}.wvr`), bytes);
    const score = ended.split(' ')[4];
    const how = `${stem}.wvr: browser, headless Chromium (puppeteer-core), the page's animation frames` +
      `${process.env.CORPUS_STRESS ? `, stress-ng --cpu ${os.cpus().length}` : ''}` +
      `${rounds > 1 ? `, rounds in a row (${rounds})` : ''}; score ${score}; ` +
      `load average at the end ${os.loadavg().map((l) => l.toFixed(2)).join(' ')}`;
    fs.writeFileSync(path.join(outDir, `${stem}.how`), how + '\n');
    log(`kept ${stem}.wvr (${file})`);
  }
} finally {
  await browser.close();
  fs.rmSync(profile, { recursive: true, force: true });
}
