// The boards page in headless Chromium: what a player sees (German headings, ranks, names, dates
// such as "heute, 10:04", codes, links), the top three set apart, a long name cut with an
// ellipsis, a phone's width without a column cut off, pages by key forwards and back, a row's own
// link, the watch link that opens the game at /play/ with the recording, and the upload form with
// a good file, a name the game cannot make and junk.
// Usage: node boards.mjs URL GOOD.wvr BADNAME.wvr JUNK SHOT_PREFIX REAL_PLAY(0|1)
import puppeteer from 'puppeteer-core';
import assert from 'node:assert/strict';

const [url, good, badName, junk, shot, realPlay] = process.argv.slice(2);
const browser = await puppeteer.launch({
  executablePath: '/usr/bin/chromium',
  headless: true,
  args: ['--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-sync'],
});
const cells = (page) => page.$$eval('#liste tbody tr', (trs) =>
  trs.map((tr) => [...tr.querySelectorAll('td')].map((td) => td.textContent)));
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
  let rows = await cells(page);
  assert.equal(rows.length, 20, JSON.stringify(rows));
  assert.deepEqual(rows.map((r) => r[0]), Array.from({ length: 20 }, (_, i) => `${i + 1}.`));
  for (const r of rows) {
    assert.match(r[3], /^heute, \d\d:\d\d$/, 'a date of today reads "heute, HH:MM"');
    assert.match(r[4], /^[A-Z]{16}$/, 'score code');
  }
  assert.match(await page.$eval('#umfang', (s) => s.textContent), /^Rang 1–20 von 26 Runden$/);
  // The top three stand out: their own background and a larger name.
  const tops = await page.$$eval('#liste tbody tr', (trs) => trs.slice(0, 4).map((tr) => [
    tr.className, getComputedStyle(tr.querySelector('td')).backgroundColor,
    getComputedStyle(tr.querySelector('td.name')).fontWeight]));
  assert.deepEqual(tops.map((t) => t[0]), ['top1', 'top2', 'top3', '']);
  assert.equal(new Set(tops.map((t) => t[1])).size, 4, `the top three have backgrounds of their own: ${JSON.stringify(tops)}`);
  assert.equal(tops[0][2], '700');
  // The long name (row 1, stored by an older version) is cut with an ellipsis inside its column.
  const long = await page.$eval('#liste tbody tr:first-child td.name .n', (n) => ({
    cut: n.scrollWidth > n.clientWidth, overflow: getComputedStyle(n).textOverflow,
    right: n.getBoundingClientRect().right, scoreLeft: n.closest('tr').querySelector('td.score').getBoundingClientRect().left }));
  assert.ok(long.cut && long.overflow === 'ellipsis' && long.right <= long.scoreLeft, JSON.stringify(long));
  await page.screenshot({ path: `${shot}-desktop.png` });

  // Forwards by key and back.
  await Promise.all([page.waitForNavigation(), page.click('a[rel=next]')]);
  assert.match(page.url(), /after=\d+\.\d+/);
  rows = await cells(page);
  assert.deepEqual(rows.map((r) => r[0]), ['21.', '22.', '23.', '24.', '25.', '26.']);
  assert.equal(await page.$('a[rel=next]'), null);
  await Promise.all([page.waitForNavigation(), page.click('a[rel=prev]')]);
  assert.match(page.url(), /before=\d+\.\d+/);
  assert.deepEqual((await cells(page)).map((r) => r[0]), Array.from({ length: 20 }, (_, i) => `${i + 1}.`));

  // A phone: nothing wider than the screen, every shown cell inside it; date and code under the name.
  await page.setViewport({ width: 390, height: 844, isMobile: true, hasTouch: true, deviceScaleFactor: 2 });
  await page.goto(`${url}/?board=unranked`, { waitUntil: 'load' });
  const fit = await page.evaluate(() => {
    const shown = [...document.querySelectorAll('#liste th, #liste td')].filter((c) => getComputedStyle(c).display !== 'none');
    return { page: document.documentElement.scrollWidth, right: Math.max(...shown.map((c) => c.getBoundingClientRect().right)),
      sub: getComputedStyle(document.querySelector('td.name .sub')).display,
      columns: [...document.querySelectorAll('#liste th')].filter((c) => getComputedStyle(c).display !== 'none').map((c) => c.textContent) };
  });
  assert.ok(fit.page <= 390 && fit.right <= 390, `fits a phone: ${JSON.stringify(fit)}`);
  assert.deepEqual(fit.columns, ['Rang', 'Name', 'Punkte', 'Aufnahme']);
  assert.equal(fit.sub, 'block');
  await page.screenshot({ path: `${shot}-phone.png`, fullPage: true });
  await page.setViewport({ width: 1000, height: 900 });

  // A row's own link shows it among its neighbours, marked, with the server's verdict.
  await page.goto(`${url}/?board=unranked`, { waitUntil: 'load' });
  const ownLink = await page.$eval('#liste tbody tr:nth-child(7) td.rank a', (a) => a.getAttribute('href'));
  assert.match(ownLink, /^\/\?eintrag=\d+#eintrag-\d+$/);
  await page.goto(url + ownLink, { waitUntil: 'load' });
  assert.equal(await page.$eval('tr.mark td.rank', (td) => td.textContent), '7.');
  assert.match(await page.$eval('#meldung', (p) => p.textContent), /Rang 7 der freien Runden, vom Server nachgespielt: gültig\.$/);

  // The watch link: the game at /play/ opens with the recording.
  const watch = await page.$eval('tr.mark a.watch', (a) => a.getAttribute('href'));
  assert.match(watch, /^\/ansehen\/\d+$/);
  await Promise.all([page.waitForNavigation({ waitUntil: 'load' }), page.goto(url + watch)]);
  await page.waitForFunction(() => location.pathname === '/play/', { timeout: 30000 });
  if (realPlay === '1') {
    await page.waitForFunction(() => window.wvStarted === true, { timeout: 60000 });
    const args = await page.evaluate(() => Module.arguments);
    assert.ok(args.includes('--replay'), `the game plays the recording: ${JSON.stringify(args)}`);
    await new Promise((r) => setTimeout(r, 3000));
    await page.screenshot({ path: `${shot}-watch.png` });
  } else {
    // The stand-in page shows the recording it was handed.
    await page.waitForSelector('#handed');
    assert.match(await page.$eval('#handed', (p) => p.textContent), /^WYNREPLY \d+ bytes$/);
  }

  // The upload form: a good recording lands on its board, marked; a name the game cannot make and
  // junk are refused in German.
  await page.goto(`${url}/`, { waitUntil: 'load' });
  await (await page.$('form input[type=file]')).uploadFile(good);
  await Promise.all([page.waitForNavigation(), page.click('form button')]);
  assert.match(page.url(), /eintrag=\d+&neu=1/);
  const notice = await page.$eval('#meldung', (p) => p.textContent);
  assert.match(notice, /^Aufgenommen: BROWSER TEST mit \d+ Punkten, Rang \d+ der freien Runden\.$/);
  assert.equal(await page.$eval('tr.mark td.name .n', (td) => td.textContent), 'BROWSER TEST');
  for (const [file, status, text] of [[badName, 422, /Name/], [junk, 400, /.+/]]) {
    await (await page.$('form input[type=file]')).uploadFile(file);
    const [response] = await Promise.all([page.waitForNavigation(), page.click('form button')]);
    assert.equal(response.status(), status);
    assert.match(await page.$eval('#meldung.error', (p) => p.textContent), text);
  }
  assert.deepEqual(problems, []);
  console.log(`boards page: ok (${notice})`);
} finally {
  await browser.close();
}
