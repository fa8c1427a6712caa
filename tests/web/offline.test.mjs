// The page kept offline and installable: after one visit, its service worker answers a
// second one without a network (the server gone, the browser offline); a site that has
// changed since is offered as an update and loaded; the manifest makes the page one the
// browser can install, with the page's own icon.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { cpSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { kSite, launch, serve } from '../../tools/web/harness.mjs';
import { assertSamePicture, canvasPixels, decodePng, titleIs } from './helpers.mjs';

let top, copy, browser, server;

before(async () => {
  top = mkdtempSync(join(tmpdir(), 'qor-offline-test-'));
  copy = join(top, 'site');
  cpSync(kSite, copy, { recursive: true, preserveTimestamps: true });
  browser = await launch();
});

after(async () => {
  await browser?.close();
  await server?.close();
  rmSync(top, { recursive: true, force: true });
});

const controlled = (page) =>
  page.waitForFunction(() => navigator.serviceWorker.controller !== null, { timeout: 20000 });

test('a second visit without a network, an update when the site changes, and an install', async () => {
  server = await serve(copy);
  const port = Number(new URL(server.url).port);
  const page = await browser.newPage();  // not a private window, where nothing installs
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  const link = `${server.url}index.html?keys=1:Enter&frame=600`;
  await page.goto(link);
  await titleIs(page, 'frame 600');
  await controlled(page);
  const first = await canvasPixels(page);

  const cdp = await page.createCDPSession();
  const { installabilityErrors } = await cdp.send('Page.getInstallabilityErrors');
  assert.deepEqual(installabilityErrors, [], 'installable');
  const icon = decodePng(readFileSync(join(copy, 'icon-512.png')));
  assert.equal(`${icon.width} × ${icon.height}`, '512 × 512');

  // Offline: no server, no network.
  await server.close();
  await page.setOfflineMode(true);
  await page.goto(link);
  await titleIs(page, 'frame 600');
  assertSamePicture(await canvasPixels(page), first, 'the frame, offline');
  await page.goto(`http://127.0.0.1:${port}/`);
  await page.waitForFunction(() => qorPage.presents > 0, { timeout: 20000 });
  assert.equal(await page.$eval('#overlay', (e) => e.hidden), false, 'the page itself, offline');

  // The site changes: a new version, which the page offers and then loads.
  const index = join(copy, 'index.html');
  writeFileSync(index, readFileSync(index, 'utf8').replace('<meta name="theme-color" content="#000000">',
                                                          '<meta name="theme-color" content="#000001">'));
  const worker = join(copy, 'sw.js');
  writeFileSync(worker, readFileSync(worker, 'utf8').replace(/const kVersion = '[0-9a-f]+';/,
                                                             "const kVersion = 'changed';"));
  server = await serve(copy, port);
  await page.setOfflineMode(false);
  await page.goto(link);
  await titleIs(page, 'frame 600');
  await page.waitForSelector('#update', { visible: true, timeout: 20000 });
  await Promise.all([page.waitForNavigation(), page.click('#update')]);
  await titleIs(page, 'frame 600');
  assert.equal(await page.$eval('meta[name="theme-color"]', (e) => e.content), '#000001', 'the new page');
  assert.deepEqual(await page.evaluate(() => caches.keys()), ['qor-changed']);
  assert.deepEqual(errors, []);
  await page.close();
});
