// Runs the browser version's frame benchmark page in headless Chromium and prints its figures
// as JSON: {"frameMs": …, "copyMs": …}. Usage: node bench.mjs URL
import puppeteer from 'puppeteer-core';

const [url] = process.argv.slice(2);
const browser = await puppeteer.launch({
  executablePath: '/usr/bin/chromium',
  headless: true,
  args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
         '--disable-component-update', '--disable-sync'],
});
try {
  const page = await browser.newPage();
  await page.goto(url + '/bench.html', { waitUntil: 'load' });
  await page.waitForFunction(() => window.wvBench, { timeout: 60000, polling: 100 });
  console.log(JSON.stringify(await page.evaluate(() => window.wvBench)));
} finally {
  await browser.close();
}
