// A visitor on a phone: a touch screen of 390 × 844 CSS pixels and nothing else. The
// on-screen keys stand beside the picture, never over it, and taps alone go from the start
// overlay through the setup to the show and its end, and again with the saved setup.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';

import {
  canvasPixels, pageState, runQor, sleep, useSite, waitForPicture,
} from './helpers.mjs';

const env = useSite();

const phone = (width, height) => ({
  viewport: { width, height, deviceScaleFactor: 3, isMobile: true, hasTouch: true, isLandscape: width > height },
  userAgent: 'Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 (KHTML, like Gecko) Mobile Safari/537.36',
});

const kKeyNames = ['Up', 'Down', 'Left', 'Right', 'Enter', 'Esc', 'F1', 'Space', 'Delete'];

async function centre(page, selector) {
  const handle = await page.waitForSelector(selector, { visible: true, timeout: 10000 });
  const box = await handle.boundingBox();
  return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
}

async function tap(page, selector) {
  const { x, y } = await centre(page, selector);
  await page.touchscreen.tap(x, y);
}

// An on-screen key, found by its accessible name as a key script writes it.
const key = (name) => `::-p-aria([name="${name}"][role="button"])`;

describe('on a phone', { concurrency: true }, () => {
  for (const [width, height] of [[390, 844], [844, 390]]) {
    test(`the keys cover nothing of the picture (${width} × ${height})`, async () => {
      const { page, errors } = await env.openPage('?keys=1:Enter&frame=600', { alone: true, device: phone(width, height) });
      await page.waitForFunction(() => document.title.startsWith('frame'), { timeout: 30000 });
      const canvas = await (await page.$('#screen')).boundingBox();
      assert.ok(Math.abs(canvas.width / canvas.height - 4 / 3) < 0.01, 'the picture at 4:3');
      for (const name of kKeyNames) {
        const box = await (await page.waitForSelector(key(name), { visible: true })).boundingBox();
        assert.ok(box.width >= 44 && box.height >= 44, `${name}: ${box.width} × ${box.height}, for a thumb`);
        const apart = box.x >= canvas.x + canvas.width || box.x + box.width <= canvas.x ||
                      box.y >= canvas.y + canvas.height || box.y + box.height <= canvas.y;
        assert.ok(apart, `${name} lies beside the picture`);
        assert.ok(box.x >= 0 && box.y >= 0 && box.x + box.width <= width && box.y + box.height <= height,
                  `${name} on the screen`);
      }
      assert.deepEqual(errors, []);
      await page.browserContext().close();
    });
  }

  test('taps alone: the setup, the show, its end, and again with the saved setup', async () => {
    const [setup, fourDown, ending] = await Promise.all([
      env.nativeFrame('', 200),
      env.nativeFrame('1:Down,1.2:Down,1.4:Down,1.6:Down', 200),
      runQor(['--headless', '--dir', env.dosFolder(), '--keys', '1:Enter,3:Space,6:Delete', '--seconds', '30']),
    ]);
    const { page, errors } = await env.openPage('', { alone: true, device: phone(390, 844) });
    await tap(page, '#start');
    await waitForPicture(page, setup, 'the setup');
    assert.match(await page.$eval('#hints', (e) => e.textContent), /Enter starts the show/);
    assert.equal(await page.$eval('#status', (e) => e.textContent), 'The setup.');
    // Held, Down repeats as a held key does: from the first line to the last.
    const down = await centre(page, key('Down'));
    await page.touchscreen.touchStart(down.x, down.y);
    await sleep(1500);
    await page.touchscreen.touchEnd();
    await waitForPicture(page, fourDown, 'the setup after Down held');
    await tap(page, key('Enter'));
    await page.waitForFunction(() => qorPage.stage === 'show', { timeout: 10000 });
    assert.equal((await canvasPixels(page)).width, 640, 'the show in its 256-colour mode');
    assert.match(await page.$eval('#hints', (e) => e.textContent), /Space or Esc goes on/);
    assert.equal(await page.$eval('#status', (e) => e.textContent), 'The show.');
    await sleep(1500);
    await tap(page, key('Space'));  // the title ends with its fade
    await sleep(1500);
    await tap(page, key('Delete'));
    await page.waitForFunction(() => qorPage.ended !== null, { timeout: 10000 });
    const ended = await pageState(page, () => qorPage.ended);
    assert.equal(ended.code, 0);
    assert.equal(ended.text, ending.stdout, 'the final text screen qor prints');
    assert.match(await page.$eval('#status', (e) => e.textContent), /exit code 0/);
    assert.match(await page.$eval('#hints', (e) => e.textContent), /Run again/);

    // Run again: a fresh machine, which finds the setup saved by the first run and asks.
    const saved = Buffer.from(await pageState(page, () => localStorage.getItem('qor:!QOR.CFG')), 'base64');
    const question = await env.nativeFrame('', 200, { '!QOR.CFG': saved });
    await tap(page, '#again');
    await waitForPicture(page, question, 'the saved setup\'s question');
    assert.equal(await pageState(page, () => qorPage.ended), null);
    await tap(page, key('Enter'));  // "use config"
    await page.waitForFunction(() => qorPage.stage === 'show', { timeout: 10000 });
    await tap(page, key('Delete'));
    await page.waitForFunction(() => qorPage.ended !== null, { timeout: 10000 });
    assert.equal((await pageState(page, () => qorPage.ended)).code, 0);
    assert.deepEqual(errors, []);
    await page.browserContext().close();
  });
});

test('touch keys on request on a desktop, and none by default', async () => {
  const { page, errors } = await env.openPage('?keys=1:Enter&frame=100', { alone: true });
  await page.waitForFunction(() => document.title.startsWith('frame'), { timeout: 30000 });
  assert.equal(await page.$(`${key('Enter')}`).then((h) => h?.isVisible() ?? false), false);
  await page.click('#more > summary');
  await page.click('#touch');
  assert.equal(await (await page.waitForSelector(key('Enter'))).isVisible(), true);
  const stored = await pageState(page, () => localStorage.getItem('qor:touch'));
  assert.equal(stored, 'on', 'kept for the next visit');
  assert.deepEqual(errors, []);
  await page.browserContext().close();
});
