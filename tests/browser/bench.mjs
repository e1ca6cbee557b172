// Runs the browser version's frame benchmark in headless Chromium and prints its figures as JSON,
// each in the page thread's CPU time (Chromium's ThreadTime) and in wall-clock time, milliseconds:
//   frame     a playing frame composed on the back surface (the native BM_FrameNearGround's scene)
//   copy      a plain copy of the back surface
//   widen     the back surface widened to 32 bits by whole bytes, as the page does
//   widenSdl  the same by SDL's pixel conversion, as SDL does for a 16-bit texture
//   shown     the frame composed and shown: widened to 32 bits, put into the WebGL texture, drawn
//   page      a whole frame of the real page during a round: everything the page's thread does
//             per frame shown (the game's pass, the browser's animation frame, the upload)
// Usage: node bench.mjs URL
import puppeteer from 'puppeteer-core';

const [url] = process.argv.slice(2);
const browser = await puppeteer.launch({
  executablePath: '/usr/bin/chromium',
  headless: true,
  args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
         '--disable-component-update', '--disable-sync'],
});
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
try {
  const page = await browser.newPage();
  await page.setViewport({ width: 640, height: 480 });
  const cdp = await page.createCDPSession();
  await cdp.send('Performance.enable', { timeDomain: 'threadTicks' });
  const threadTime = async () => (await cdp.send('Performance.getMetrics')).metrics.find((m) => m.name === 'ThreadTime').value;
  await page.goto(url + '/bench.html', { waitUntil: 'load' });
  await page.waitForFunction(() => window.wvBenchReady, { timeout: 60000, polling: 100 });
  const shownToo = await page.evaluate(() => window.wvBenchReady.shown);
  // Each part n times in one call, n found so that the call lasts about `ms` of the thread's time.
  async function part(name, ms) {
    const call = (n) => page.evaluate((f, k) => {
      const t = performance.now();
      Module['_' + f](k);
      return performance.now() - t;
    }, name, n);
    await call(3);
    let n = 4, cpu = 0, wall = 0;
    for (;;) {
      const t0 = await threadTime();
      wall = await call(n);
      cpu = (await threadTime()) - t0;
      if (cpu * 1000 >= ms || n >= 1 << 20) break;
      n = Math.ceil(n * Math.min(16, Math.max(2, (ms * 1.2) / Math.max(1e-3, cpu * 1000))));
    }
    return { cpuMs: (cpu * 1000) / n, wallMs: wall / n };
  }
  const out = { frame: await part('wv_bench_frames', 1500), copy: await part('wv_bench_copies', 300),
                widen: await part('wv_bench_widen_bytes', 300), widenSdl: await part('wv_bench_widen_sdl', 300) };
  if (shownToo) out.shown = await part('wv_bench_shown', 1500);
  // The real page in a round, flying right: the thread's time per frame shown over three seconds.
  const game = await browser.newPage();
  await game.setViewport({ width: 640, height: 480 });
  const gcdp = await game.createCDPSession();
  await gcdp.send('Performance.enable', { timeDomain: 'threadTicks' });
  const gameThread = async () => (await gcdp.send('Performance.getMetrics')).metrics.find((m) => m.name === 'ThreadTime').value;
  // (Without the game's trace, which would cost the page's thread time of its own.)
  const inState = (s) => game.waitForFunction((k) => window.wvStarted && (Module._wv_game_state() & 15) === k,
    { timeout: 30000, polling: 100 }, s);
  await game.goto(url + '/', { waitUntil: 'load' });
  await inState(0);
  await game.keyboard.press('Enter');
  await inState(2);
  await game.keyboard.down('ArrowRight');
  await sleep(1500);
  const shown = () => game.evaluate(() => [performance.now(), Module.ccall('wv_frames_shown', 'number', [], [])]);
  const t0 = await gameThread();
  const [w0, f0] = await shown();
  await sleep(3000);
  const [w1, f1] = await shown();
  const t1 = await gameThread();
  await game.keyboard.up('ArrowRight');
  out.page = { cpuMs: ((t1 - t0) * 1000) / (f1 - f0), wallMs: (w1 - w0) / (f1 - f0), fps: ((f1 - f0) * 1000) / (w1 - w0) };
  console.log(JSON.stringify(out));
} finally {
  await browser.close();
}
