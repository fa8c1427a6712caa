// A first visit on a slow line (1.6 Mbit/s, Chromium's throttling): the machine starts
// before the program file is all there, the visitor's keys wait for the rest, and a
// program file other than the build said makes the run start again on it.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { appendFileSync, cpSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { kSite, serve } from '../../tools/web/harness.mjs';
import { pageState, useSite, waitForPicture } from './helpers.mjs';

const env = useSite();
let top, longer;

before(async () => {
  // The site with a program file 1000 bytes longer than its page says.
  top = mkdtempSync(join(tmpdir(), 'qor-first-visit-'));
  cpSync(kSite, join(top, 'site'), { recursive: true });
  appendFileSync(join(top, 'site', '!QOR.EXE'), Buffer.alloc(1000));
  longer = await serve(join(top, 'site'));
});

after(async () => {
  await longer?.close();
  rmSync(top, { recursive: true, force: true });
});

async function slowPage(at) {
  const { page, errors } = await env.openPage('', { alone: true, at, deferred: true });
  const cdp = await page.createCDPSession();
  await cdp.send('Network.enable');
  await cdp.send('Network.emulateNetworkConditions',
                 { offline: false, latency: 20, downloadThroughput: 200000, uploadThroughput: 93750 });
  await page.goto(`${at.url}index.html`);
  return { page, errors };
}

test('the machine starts before the program file is whole; keys wait for the rest', async () => {
  const [setup, moved] = await Promise.all([env.nativeFrame('', 200), env.nativeFrame('1:Down', 200)]);
  const { page, errors } = await slowPage(env.site);
  await page.waitForFunction(() => qorPage.firstFrameAt !== null, { timeout: 30000, polling: 10 });
  assert.equal(await pageState(page, () => qorPage.programWhole()), false, 'the first frame came first');
  await page.click('#start');
  await page.keyboard.press('ArrowDown');
  await page.waitForFunction(() => qorPage.programWhole(), { timeout: 30000 });
  await waitForPicture(page, moved, 'the setup after Down');
  assert.equal(await pageState(page, () => qorPage.restarts), 0, 'nothing read before it came');
  assert.notDeepEqual(setup.rgb, moved.rgb);
  assert.deepEqual(errors, []);
  await page.browserContext().close();
});

test('a program file other than the build said: the run starts again on it', async () => {
  const setup = await env.nativeFrame('', 200);
  const { page, errors } = await slowPage(longer);
  await page.waitForFunction(() => qorPage.firstFrameAt !== null, { timeout: 30000, polling: 10 });
  await page.waitForFunction(() => qorPage.restarts === 1, { timeout: 30000 });
  await waitForPicture(page, setup, 'the setup, run again');
  assert.equal(await pageState(page, () => qorPage.ended), null);
  assert.deepEqual(errors, []);
  await page.browserContext().close();
});
