// A tab hidden during a round: the round pauses as when the desktop window is left (the pause
// is in the recording, which verifies on the desktop), the sound stops (no block of sound is
// handed over while hidden), and back in front the round shows "Pause" until F4 or a tap.
// Then the mute button: the sound goes on at level zero and comes back.
// Usage: node hidden.mjs URL WORKDIR WYNBALL
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { spawnSync } from 'node:child_process';
import { DATA, launch, openPage, loadGame, waitState, clearTrace, sleep, report as reporter, noProblems } from './lib.mjs';

const [url, work, wynball] = process.argv.slice(2);
const report = reporter('hidden');
const problems = [];
const browser = await launch(work, 'hidden-profile');
const paused = (p) => p.evaluate(() => (Module._wv_game_state() & 32) !== 0);
const clock = (p) => p.evaluate(() => {
  const l = window.wvTrace.filter((t) => t.startsWith('wynball: clock ')).pop();
  return l ? Number(l.split(' ')[2]) : NaN;
});

try {
  const page = await openPage(browser, problems, { width: 640, height: 480, hasTouch: true });
  await loadGame(page, url);
  // Every block of sound the game hands the browser, with its time and level.
  await page.evaluate(() => {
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
  await clearTrace(page);
  await page.keyboard.press('Enter');
  await waitState(page, 2);
  await page.waitForFunction(() => Module.SDL2.audioContext.state === 'running', { timeout: 5000, polling: 50 });
  await sleep(2500);
  assert.equal(await paused(page), false);

  // ---- hidden behind another tab
  const other = await openPage(browser, problems);
  await other.goto('about:blank');
  await other.bringToFront();
  await page.waitForFunction(() => document.hidden, { timeout: 5000, polling: 50 });
  const hiddenAt = await page.evaluate(() => performance.now());
  const clockHidden = await clock(page);
  await sleep(3000);
  const whileHidden = await page.evaluate((from) => ({
    paused: (Module._wv_game_state() & 32) !== 0,
    audio: Module.SDL2.audioContext.state,
    blocks: window.wvSound.filter(([t]) => t > from + 200).length,
  }), hiddenAt);
  report(`while hidden: ${JSON.stringify(whileHidden)}`);
  assert.deepEqual(whileHidden, { paused: true, audio: 'suspended', blocks: 0 });

  // ---- back in front: "Pause", the clock still; the sound again
  await page.bringToFront();
  await page.waitForFunction(() => !document.hidden && Module.SDL2.audioContext.state === 'running', { timeout: 5000, polling: 50 });
  await sleep(1500);
  assert.equal(await paused(page), true);
  assert.equal(await clock(page), clockHidden, 'the clock stood while hidden and after');
  const shot = path.join(work, 'browser-paused.png');
  await page.screenshot({ path: shot });
  // A tap on the picture goes on.
  await page.touchscreen.tap(320, 300);
  await page.waitForFunction(() => (Module._wv_game_state() & 32) === 0, { timeout: 5000, polling: 50 });
  await sleep(1300);
  assert.ok((await clock(page)) < clockHidden, 'the clock runs again after the tap');
  // Hidden again, and F4 goes on this time.
  await other.bringToFront();
  await page.waitForFunction(() => document.hidden, { timeout: 5000, polling: 50 });
  await sleep(300);
  await page.bringToFront();
  await page.focus('#canvas');
  assert.equal(await paused(page), true);
  await page.keyboard.press('F4');
  await page.waitForFunction(() => (Module._wv_game_state() & 32) === 0, { timeout: 5000, polling: 50 });

  // ---- the mute button: the sound goes on at level zero; pressed again, it sounds
  const now = () => page.evaluate(() => performance.now());
  // The level as it leaves the page's gain: read behind it.
  await page.evaluate(() => {
    const sdl = Module.SDL2;
    const probe = sdl.audioContext.createAnalyser();
    sdl.wvGain.connect(probe);
    window.wvProbe = () => {
      const d = new Float32Array(probe.fftSize);
      probe.getFloatTimeDomainData(d);
      let sum = 0;
      for (const v of d) sum += v * v;
      return Math.sqrt(sum / d.length);
    };
  });
  const heard = async () => {
    let best = 0;
    for (let i = 0; i < 10; i++) {
      best = Math.max(best, await page.evaluate(() => window.wvProbe()));
      await sleep(50);
    }
    return best;
  };
  const loud = await heard();
  await page.click('#mute-button');
  assert.equal(await page.$eval('#mute-button', (b) => b.textContent), 'Ton an');
  const t0 = await now();
  await sleep(600);
  const quiet = await heard();
  const t1 = await now();
  const blocksMuted = await page.evaluate((a, b) => window.wvSound.filter(([t]) => t >= a && t < b).length, t0, t1);
  await page.click('#mute-button');
  await sleep(300);
  const back = await heard();
  report(`mute: level ${loud.toFixed(4)} before, ${quiet.toFixed(4)} muted (${blocksMuted} blocks), ${back.toFixed(4)} after`);
  assert.ok(loud > 0.001 && quiet === 0 && back > 0.001 && blocksMuted > 0, `levels ${loud} ${quiet} ${back}`);

  // ---- the round's recording, with its pauses, verifies on the desktop
  await page.keyboard.down('Escape');
  await sleep(200);
  await page.keyboard.up('Escape');
  await page.waitForFunction(() => window.wvTrace.some((l) => /^wynball: state [01] /.test(l) && !l.startsWith('wynball: state 2')),
    { timeout: 20000, polling: 50 });
  await sleep(500);
  const local = path.join(work, 'hidden-last.wvr');
  fs.writeFileSync(local, Buffer.from(await page.evaluate((p) => [...FS.readFile(p)], `${DATA}/replays/last.wvr`)));
  const verified = spawnSync(wynball, ['--verify', local], { encoding: 'utf8' });
  report(`the paused round verifies: ${verified.stdout.trim()}`);
  assert.equal(verified.status, 0, verified.stdout + verified.stderr);
  noProblems(problems);
  console.log('hidden: ok');
} finally {
  await browser.close();
}
