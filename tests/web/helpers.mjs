// What the page's tests share: the site served, Chromium, native frames to compare with,
// and pages opened on the site.
import { after, before } from 'node:test';
import assert from 'node:assert/strict';
import { copyFileSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import {
  canvasPixels, decodePng, kCheckedSite, kSite, launch, runQor, serve,
} from '../../tools/web/harness.mjs';

export { canvasPixels, decodePng, kSite, runQor };

export const kFrameSeconds = 0.014268;  // display frames: frame k starts at k x 14.268 ms
export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The site (and its checked copy) served and a browser, for the tests of one file.
export function useSite() {
  const env = { site: null, checkedSite: null, browser: null };
  const folders = [];
  before(async () => {
    env.site = await serve(kSite);
    env.checkedSite = await serve(kCheckedSite);
    env.browser = await launch();
  });
  after(async () => {
    await env.browser?.close();
    await env.site?.close();
    await env.checkedSite?.close();
    for (const f of folders) rmSync(f, { recursive: true, force: true });
  });

  // A DOS folder for the native qor with the site's own program file (and `files`).
  env.dosFolder = (files = {}) => {
    const dir = mkdtempSync(join(tmpdir(), 'qor-web-test-'));
    folders.push(dir);
    copyFileSync(join(kSite, '!QOR.EXE'), join(dir, '!QOR.EXE'));
    for (const [name, bytes] of Object.entries(files)) writeFileSync(join(dir, name), bytes);
    return dir;
  };

  // Display frame `frame` of the native headless run with `keys`, as --shot writes it.
  env.nativeFrame = async (keys, frame, files = {}) => {
    const dir = env.dosFolder(files);
    const shot = join(dir, 'shot.png');
    const seconds = String((frame + 10) * kFrameSeconds);
    await runQor(['--headless', '--dir', dir, '--keys', keys, '--seconds', seconds,
                  '--shot', `f${frame}:${shot}`]);
    return decodePng(readFileSync(shot));
  };

  // A page of the site; what it reports as an error is collected. `programFile`, when
  // given, answers the page's request for !QOR.EXE (null: 404). `alone`: in a browser
  // context of its own, with storage of its own. `at`: the server (the site's by
  // default). `worker`: let the site's service worker answer (by default the page gets
  // what the server sends). `device`: puppeteer's emulation of a device. `deferred`: the
  // page is made ready, not yet opened.
  env.openPage = async (query = '', { programFile, alone = false, at, worker = false, device,
                                      deferred = false } = {}) => {
    const page = alone ? await (await env.browser.createBrowserContext()).newPage()
                       : await env.browser.newPage();
    if (!worker) await page.setBypassServiceWorker(true);
    if (device) await page.emulate(device);
    const errors = [];
    page.on('console', (m) => { if (m.type() === 'error') errors.push(m.text()); });
    page.on('pageerror', (e) => errors.push(e.message));
    if (programFile !== undefined) {
      await page.setRequestInterception(true);
      page.on('request', (r) => {
        if (!r.url().endsWith('/!QOR.EXE')) return r.continue();
        if (programFile === null) return r.respond({ status: 404, body: 'not here' });
        return r.respond({ status: 200, contentType: 'application/octet-stream', body: programFile });
      });
    }
    if (!deferred) await page.goto(`${(at ?? env.site).url}index.html${query}`);
    return { page, errors };
  };
  return env;
}

export const titleIs = (page, prefix, timeout = 60000) =>
  page.waitForFunction((p) => document.title.startsWith(p), { timeout }, prefix);

export const pageState = (page, expression, ...args) => page.evaluate(expression, ...args);

export function notBlank(picture) {
  return picture.rgb.some((b) => b !== 0);
}

export function assertSamePicture(got, want, what) {
  assert.equal(`${got.width}x${got.height}`, `${want.width}x${want.height}`, what);
  let differ = 0;
  for (let i = 0; i < want.rgb.length; ++i) if (got.rgb[i] !== want.rgb[i]) ++differ;
  assert.equal(differ, 0, `${what}: ${differ} colour bytes differ`);
}

// Waits until the page holds the picture `want` (a paced page gets there in its own time).
export async function waitForPicture(page, want, what, timeout = 15000) {
  const until = Date.now() + timeout;
  for (;;) {
    const got = await canvasPixels(page);
    if (got.width === want.width && Buffer.compare(Buffer.from(got.rgb), Buffer.from(want.rgb)) === 0)
      return;
    if (Date.now() > until) return assertSamePicture(got, want, what);
    await sleep(200);
  }
}
