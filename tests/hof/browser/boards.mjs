// The boards page in headless Chromium: what a player sees (German headings, ranks, names shown
// as text, dates, codes, links to the recordings), the board and period switches, and the upload
// form with a good and a bad file.
// Usage: node boards.mjs URL GOOD.wvr JUNK HOSTILE_NAME SCREENSHOT.png
import puppeteer from 'puppeteer-core';
import assert from 'node:assert/strict';

const [url, good, junk, hostile, shot] = process.argv.slice(2);
const browser = await puppeteer.launch({
  executablePath: '/usr/bin/chromium',
  headless: true,
  args: ['--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-sync'],
});
try {
  const page = await browser.newPage();
  await page.setViewport({ width: 1000, height: 900 });
  const problems = [];
  page.on('pageerror', (e) => problems.push(String(e)));

  await page.goto(`${url}/?board=unranked`, { waitUntil: 'load' });
  assert.equal(await page.$eval('html', (h) => h.lang), 'de');
  assert.match(await page.title(), /Ruhmeshalle/);
  const heads = await page.$$eval('#liste th', (ths) => ths.map((t) => t.textContent));
  assert.deepEqual(heads, ['Rang', 'Name', 'Punkte', 'Datum', 'Code', 'Aufnahme']);
  const rows = await page.$$eval('#liste tbody tr', (trs) =>
    trs.map((tr) => [...tr.querySelectorAll('td')].map((td) => td.textContent)));
  assert.equal(rows.length, 2, JSON.stringify(rows));
  assert.deepEqual(rows.map((r) => r[0]), ['1.', '2.']);
  for (const r of rows) {
    assert.match(r[3], /^\d\d\.\d\d\.\d{4}, \d\d:\d\d$/, 'German date');
    assert.match(r[4], /^[A-Z]{16}$/, 'score code');
    assert.equal(r[5], 'Aufnahme');
  }
  // The hostile name is text: its markup made no element, its control characters are visible.
  const visible = hostile.replace(/[\x00-\x1f]/g, (c) => String.fromCharCode(0x2400 + c.charCodeAt(0)));
  assert.ok(rows.some((r) => r[1] === visible), `the name is shown as text: ${JSON.stringify(rows)}`);
  assert.equal(await page.$$eval('#liste b, #liste script', (e) => e.length), 0);
  // The link gives the stored recording's bytes.
  const href = await page.$eval('#liste tbody tr a', (a) => a.getAttribute('href'));
  assert.match(href, /^\/replays\/\d+\.wvr$/);
  const bytes = Buffer.from(await (await fetch(url + href)).arrayBuffer());
  assert.equal(bytes.subarray(0, 8).toString('latin1'), 'WYNREPLY');

  // Periods and boards.
  await Promise.all([page.waitForNavigation(), page.click('nav[aria-label="Zeitraum"] a:nth-child(2)')]);
  assert.equal(await page.$eval('nav[aria-label="Zeitraum"] a.on', (a) => a.textContent), 'Heute');
  assert.equal((await page.$$('#liste tbody tr')).length, 2, 'today shows the rows of today');
  await Promise.all([page.waitForNavigation(), page.click('nav[aria-label="Liste"] a:nth-child(1)')]);
  assert.equal(await page.$eval('nav[aria-label="Liste"] a.on', (a) => a.textContent), 'Gewertete Runden');
  assert.match(await page.$eval('#leer', (p) => p.textContent), /Noch keine Einträge/);

  // The upload form: a good recording lands on its board, marked; junk is refused in German.
  const input = await page.$('form input[type=file]');
  await input.uploadFile(good);
  await Promise.all([page.waitForNavigation(), page.click('form button')]);
  assert.match(page.url(), /eintrag=\d+&neu=1/);
  const notice = await page.$eval('#meldung', (p) => p.textContent);
  assert.match(notice, /^Aufgenommen: BROWSER TEST mit \d+ Punkten, Rang \d+ der freien Runden\.$/);
  assert.equal(await page.$eval('tr.mark td.name', (td) => td.textContent), 'BROWSER TEST');
  await page.screenshot({ path: shot, fullPage: true });

  const again = await page.$('form input[type=file]');
  await again.uploadFile(junk);
  const [response] = await Promise.all([page.waitForNavigation(), page.click('form button')]);
  assert.equal(response.status(), 400);
  assert.match(await page.$eval('#meldung.error', (p) => p.textContent), /.+/);
  assert.deepEqual(problems, []);
  console.log(`boards page: ok (${rows.length} rows, upload ${notice})`);
} finally {
  await browser.close();
}
