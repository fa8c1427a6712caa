// Benchmarks of the web page, beside the native build (not tests: figures for the
// README). node tools/web/bench.mjs [NATIVE_QOR] [ROUNDS] [PART...] (parts: size, visit,
// offline, first, speed, pacing; all by default)
//   size          the site's files, and their compressed copies
//   first visit   on a slow line (1.6 Mbit/s down, 0.75 up, Chromium's throttling, with no
//                 added latency and with 150 ms): navigation start to the first frame on
//                 the canvas and to all of the program file, and the bytes the server sent
//                 for the visit (headers too, the service worker's checks too)
//   offline       the second visit without a network: to the first frame
//   first frame   page load (navigation start) to the first frame on the canvas, 127.0.0.1
//   speed         the whole show unpaced ("1:Enter,f3800:Space" to its end): the module in
//                 Chromium against the native headless qor, in turns, in one run
//   pacing        the page in real time in the main part: machine frames per second,
//                 presents per second, the sound waiting
import { copyFileSync, mkdtempSync, readdirSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { kRoot, kSite, launch, runQor, serve } from './harness.mjs';

const native = process.argv[2] ?? join(kRoot, 'build-rel/frontend/qor');
const rounds = Number(process.argv[3] ?? 5);
const parts = process.argv.slice(4);
const wanted = (part) => parts.length === 0 || parts.includes(part);
const kShow = '1:Enter,f3800:Space';
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const fixed = (x, n = 1) => x.toFixed(n);

const site = await serve(kSite);
const browser = await launch();

function size() {
  const total = { bytes: 0, br: 0, gz: 0 };
  const sizeOf = (name) => statSync(join(kSite, name), { throwIfNoEntry: false })?.size;
  for (const name of readdirSync(kSite).filter((n) => !/\.(br|gz)$/.test(n)).sort()) {
    const bytes = sizeOf(name), br = sizeOf(`${name}.br`) ?? bytes, gz = sizeOf(`${name}.gz`) ?? bytes;
    total.bytes += bytes;
    total.br += br;
    total.gz += gz;
    console.log(`| \`${name}\` | ${bytes} | ${br} | ${gz} |`);
  }
  console.log(`| all | ${total.bytes} | ${total.br} | ${total.gz} |`);
}

const kSlowLine = { offline: false, downloadThroughput: 200000, uploadThroughput: 93750 };

async function firstVisit(latency) {
  const frames = [], whole = [], bytes = [];
  for (let i = 0; i < rounds; ++i) {
    const context = await browser.createBrowserContext();  // nothing cached, no worker
    const page = await context.newPage();
    const cdp = await page.createCDPSession();
    await cdp.send('Network.enable');
    await cdp.send('Network.emulateNetworkConditions', { ...kSlowLine, latency });
    const sent = site.bytesSent();
    await page.goto(`${site.url}`, { waitUntil: 'domcontentloaded' });
    await page.waitForFunction(() => qorPage.programWholeAt !== null && qorPage.firstFrameAt !== null,
                               { timeout: 60000 });
    await page.waitForFunction(() => navigator.serviceWorker.controller !== null, { timeout: 60000 });
    await sleep(1000);  // the worker's checks of what the browser holds
    frames.push(await page.evaluate(() => qorPage.firstFrameAt));
    whole.push(await page.evaluate(() => qorPage.programWholeAt));
    bytes.push(site.bytesSent() - sent);
    await context.close();
  }
  console.log(`first visit at 1.6 Mbit/s, ${latency} ms latency: first frame ${frames.map((t) => fixed(t, 0))} ms ` +
              `(median ${fixed(median(frames), 0)}), program file whole ${fixed(median(whole), 0)} ms, ` +
              `${median(bytes)} bytes sent`);
}

async function offlineVisit() {
  const times = [];
  for (let i = 0; i < rounds; ++i) {
    const context = await browser.createBrowserContext();
    const page = await context.newPage();
    await page.goto(`${site.url}`);
    await page.waitForFunction(() => navigator.serviceWorker.controller !== null && qorPage.programWholeAt !== null,
                               { timeout: 60000 });
    await page.setOfflineMode(true);
    await page.reload();
    await page.waitForFunction(() => qorPage.firstFrameAt !== null, { timeout: 60000 });
    times.push(await page.evaluate(() => qorPage.firstFrameAt));
    await context.close();
  }
  console.log(`second visit offline: first frame ${times.map((t) => fixed(t, 0))} ms (median ${fixed(median(times), 0)})`);
}

async function firstFrame() {
  const times = [];
  for (let i = 0; i < rounds; ++i) {
    const context = await browser.createBrowserContext();  // nothing cached
    const page = await context.newPage();
    await page.goto(`${site.url}index.html`);
    await page.waitForFunction(() => qorPage.firstFrameAt !== null);
    times.push(await page.evaluate(() => qorPage.firstFrameAt));
    await context.close();
  }
  console.log(`first frame on the canvas after ${times.map((t) => fixed(t)).join(', ')} ms ` +
              `(median ${fixed(median(times))})`);
}

async function speed() {
  const dir = mkdtempSync(join(tmpdir(), 'qor-bench-'));
  copyFileSync(join(kSite, '!QOR.EXE'), join(dir, '!QOR.EXE'));
  const page = await browser.newPage();
  const nativeTimes = [], webTimes = [];
  let emulated = 0;
  for (let i = 0; i < rounds; ++i) {
    rmSync(join(dir, '!QOR.CFG'), { force: true });
    const started = process.hrtime.bigint();
    await runQor(['--headless', '--dir', dir, '--keys', kShow], { qor: native });
    nativeTimes.push(Number(process.hrtime.bigint() - started) / 1e6);
    // Two runs in the page: the first compiles and tiers up, the second is timed.
    await page.goto(`${site.url}index.html?keys=${kShow}&frame=1000000&runs=2`);
    await page.waitForFunction(() => qorPage.runTimes?.length === 2, { timeout: 120000 });
    const { runTimes, ended } = await page.evaluate(() => qorPage);
    webTimes.push(runTimes[1]);
    emulated = ended.seconds;
  }
  rmSync(dir, { recursive: true, force: true });
  const n = median(nativeTimes), w = median(webTimes);
  console.log(`whole show, ${fixed(emulated)} emulated s: native ${nativeTimes.map((t) => fixed(t, 0))} ms ` +
              `(median ${fixed(n, 0)}, ${fixed((emulated * 1000) / n, 0)} x real time); ` +
              `page ${webTimes.map((t) => fixed(t, 0))} ms (median ${fixed(w, 0)}, ` +
              `${fixed((emulated * 1000) / w, 0)} x real time); page/native speed ${fixed(n / w, 2)}`);
  await page.close();
}

async function pacing() {
  const page = await browser.newPage();
  await page.goto(`${site.url}index.html?keys=1:Enter`);
  await page.click('#start');
  const from = 2900;  // the main part
  await page.waitForFunction((f) => (qorPage.figures()?.frame ?? 0) >= f, { timeout: 90000 }, from);
  const samples = [];
  const t0 = performance.now();
  while (performance.now() - t0 < 10000) {
    samples.push(await page.evaluate(() => ({
      at: performance.now(), presents: qorPage.presents, ...qorPage.figures(),
    })));
    await sleep(100);
  }
  const first = samples[0], last = samples[samples.length - 1];
  const seconds = (last.at - first.at) / 1000;
  const queued = samples.map((s) => s.soundQueuedMs).slice(10);  // once locked
  const perSecond = [];
  for (let i = 10; i < samples.length; i += 10)
    perSecond.push(((samples[i].frame - samples[i - 10].frame) * 1000) / (samples[i].at - samples[i - 10].at));
  console.log(`main part, ${fixed(seconds)} s: ${fixed((last.frame - first.frame) / seconds, 2)} machine frames/s ` +
              `(each second ${fixed(Math.min(...perSecond), 1)} to ${fixed(Math.max(...perSecond), 1)}), ` +
              `${fixed((last.presents - first.presents) / seconds, 1)} presents/s; sound waiting ` +
              `${fixed(Math.min(...queued))} to ${fixed(Math.max(...queued))} ms ` +
              `(mean ${fixed(queued.reduce((a, b) => a + b, 0) / queued.length)}), ` +
              `output latency ${fixed(await page.evaluate(() => qorPage.outputLatencyMs()))} ms`);
  await page.close();
}

if (wanted('size')) size();
if (wanted('visit')) {
  await firstVisit(0);
  await firstVisit(150);
}
if (wanted('offline')) await offlineVisit();
if (wanted('first')) await firstFrame();
if (wanted('speed')) await speed();
if (wanted('pacing')) await pacing();
await browser.close();
await site.close();
