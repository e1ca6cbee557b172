// Phones and tablets in Chromium's touch emulation: the picture fits the screen in portrait and
// landscape; the touch controls of each game state, used with the fingers alone: the menu's
// arrows and OK, the stick flying, throw, broom, pause (a tap on the picture goes on), the end
// of the round, the letters of the name entry. Screenshots of each screen stay in WORKDIR.
// Usage: node touch.mjs URL WORKDIR
import assert from 'node:assert/strict';
import path from 'node:path';
import { launch, openPage, loadGame, lowTable, waitState, clearTrace, tableRows, sleep, report as reporter,
         noProblems } from './lib.mjs';
import { decodePng } from './png.mjs';

const [url, work] = process.argv.slice(2);
const report = reporter('touch');
const problems = [];
const browser = await launch(work, 'touch-profile');
const phone = { width: 390, height: 844, isMobile: true, hasTouch: true, deviceScaleFactor: 1 };

// The box of the game's picture in a screenshot: the rows and columns that are not black.
function pictureBox(png) {
  const { width, height, rgb } = decodePng(png);
  const lit = (x, y) => { const i = (y * width + x) * 3; return rgb[i] + rgb[i + 1] + rgb[i + 2] > 30; };
  let top = height, bottom = -1, left = width, right = -1;
  for (let y = 0; y < height; y += 2) for (let x = 0; x < width; x += 2) if (lit(x, y)) {
    top = Math.min(top, y); bottom = Math.max(bottom, y); left = Math.min(left, x); right = Math.max(right, x);
  }
  return { x: left, y: top, w: right - left + 2, h: bottom - top + 2 };
}
// The screen as the player sees it is kept; the picture's box is measured without the page's
// controls and messages over it.
async function shot(page, name) {
  await page.screenshot({ path: path.join(work, `browser-${name}.png`) });
  const hide = (on) => page.evaluate((v) => {
    for (const id of ['touch', 'messages', 'bar']) document.getElementById(id).style.visibility = v;
  }, on ? 'hidden' : '');
  await hide(true);
  await sleep(100);
  const box = pictureBox(await page.screenshot());
  await hide(false);
  return box;
}
const shownSet = (page) => page.evaluate(() => [...document.querySelectorAll('#touch .set.on')].map((s) => s.id).join());
async function tapOn(page, selector) {
  const box = await (await page.$(selector)).boundingBox();
  await page.touchscreen.tap(box.x + box.width / 2, box.y + box.height / 2);
}
// A finger on the element for ms milliseconds, moved by (dx, dy) from its centre.
async function hold(page, selector, ms, dx = 0, dy = 0) {
  const box = await (await page.$(selector)).boundingBox();
  const x = box.x + box.width / 2, y = box.y + box.height / 2;
  const touch = await page.touchscreen.touchStart(x, y);
  if (dx || dy) await touch.move(x + dx, y + dy);
  await sleep(ms);
  await touch.end();
}

try {
  const page = await openPage(browser, problems, phone);
  await loadGame(page, url);
  await lowTable(page);
  await loadGame(page, url);
  assert.equal(await page.evaluate(() => document.body.classList.contains('touch')), true);

  // ---- portrait: the picture across the whole width, the menu's controls
  let box = await shot(page, 'phone-portrait');
  report(`portrait 390x844: picture ${JSON.stringify(box)}`);
  assert.ok(box.w >= 380 && box.w <= 392 && box.h >= 280 && box.h <= 296, JSON.stringify(box));
  assert.equal(await shownSet(page), 'touch-menu');
  // The help with its settings: a finger opens it and goes back.
  await clearTrace(page);
  await tapOn(page, '#t-help');
  await waitState(page, 6);
  assert.equal(await shownSet(page), 'touch-help');
  await shot(page, 'phone-help');
  await tapOn(page, '#t-help-back');
  await waitState(page, 0);
  await clearTrace(page);
  await tapOn(page, '#t-down');
  await tapOn(page, '#t-up');
  await tapOn(page, '#t-ok');
  await waitState(page, 2);
  assert.equal(await shownSet(page), 'touch-round');

  // ---- a round with the fingers: the stick to the right and up, throw, broom, pause
  await sleep(1300);
  await hold(page, '#stick', 1500, 60, -10);
  await hold(page, '#t-throw', 150);
  await clearTrace(page);
  await tapOn(page, '#t-broom');
  await hold(page, '#t-broom', 150);
  await page.waitForFunction(() => window.wvTrace.some((l) => l.startsWith('wynball: broom ')), { timeout: 5000 });
  await tapOn(page, '#t-pause');
  await page.waitForFunction(() => (Module._wv_game_state() & 32) !== 0, { timeout: 5000, polling: 50 });
  await shot(page, 'phone-round');
  await page.touchscreen.tap(195, 420);  // on the picture: the round goes on
  await page.waitForFunction(() => (Module._wv_game_state() & 32) === 0, { timeout: 5000, polling: 50 });

  // ---- landscape: the picture across the whole height, the controls beside it
  await page.setViewport({ ...phone, width: 844, height: 390 });
  await sleep(800);
  box = await shot(page, 'phone-landscape');
  report(`landscape 844x390: picture ${JSON.stringify(box)}`);
  assert.ok(box.h >= 380 && box.h <= 392 && box.w >= 500 && box.w <= 530, JSON.stringify(box));
  await clearTrace(page);
  await hold(page, '#t-end', 300);
  const ended = await waitState(page, 1);
  report(`the round ended with the finger: ${ended}`);
  const x = Number(ended.split(' ')[6]);
  assert.ok(x > 2100, `the stick did not fly right: ${ended}`);

  // ---- the name with the letters
  assert.equal(await shownSet(page), 'touch-name');
  await page.setViewport(phone);
  await sleep(500);
  await shot(page, 'phone-name');
  await clearTrace(page);
  for (const letter of 'TOUCHX') await tapOn(page, `#letters [data-code="Key${letter}"]`);
  await tapOn(page, '#letters [data-code="Backspace"]');
  await tapOn(page, '#letters [data-code="Enter"]');
  await waitState(page, 0);
  assert.ok((await tableRows(page)).some((r) => r[0] === 'TOUCH'), JSON.stringify(await tableRows(page)));
  assert.equal(await shownSet(page), 'touch-menu');

  // ---- a tablet: 1280 x 800 fitted, not 640 x 480 in the middle
  const tablet = await openPage(browser, problems, { width: 1280, height: 800, isMobile: true, hasTouch: true });
  await loadGame(tablet, url);
  box = await shot(tablet, 'tablet');
  report(`tablet 1280x800: picture ${JSON.stringify(box)}`);
  assert.ok(box.h >= 790 && box.w >= 1050, JSON.stringify(box));
  noProblems(problems);
  console.log('touch: ok');
} finally {
  await browser.close();
}
