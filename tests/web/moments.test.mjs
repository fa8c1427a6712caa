// Links to the page: the ones it refuses, a benchmark's runs that leave the tab usable, a
// link that plays on from a frame, and a moment of a live run shared and opened again.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';

import {
  assertSamePicture, canvasPixels, notBlank, pageState, sleep, titleIs, useSite, waitForPicture,
} from './helpers.mjs';

const env = useSite();

describe('a link the page cannot follow says why and runs nothing', { concurrency: true }, () => {
  const cases = [
    ['?keys=1:Enter&frame=1e12', "The link's frame=1e12 is not a display frame number (0 to 70000000)."],
    ['?frame=12abc', "The link's frame=12abc is not a display frame number (0 to 70000000)."],
    ['?frame=abc', "The link's frame=abc is not a display frame number (0 to 70000000)."],
    ['?frame=-1', "The link's frame=-1 is not a display frame number (0 to 70000000)."],
    ['?from=x', "The link's from=x is not a display frame number (0 to 70000000)."],
    ['?frame=10&runs=1000000', "The link's runs=1000000 is not a number of runs (1 to 100)."],
    ['?keys=1:Enter,Space', "The link's keys: key script entry without time: \"Space\"."],
  ];
  for (const [query, status] of cases) {
    test(query, async () => {
      const { page, errors } = await env.openPage(query);
      await titleIs(page, 'ended 2', 20000);
      assert.equal(await page.$eval('#status', (e) => e.textContent), status);
      assert.equal(await page.$eval('#overlay', (e) => e.hidden), true, 'nothing to start');
      assert.equal(await pageState(page, () => qorPage.presents), 0, 'no frame was shown');
      assert.deepEqual(errors, []);
      await page.close();
    });
  }
});

test("a link's runs, however short, let the browser have its turn between them", async () => {
  const page = await env.browser.newPage();
  await page.setBypassServiceWorker(true);
  // Timer turns the page's own code gets while the runs go on.
  await page.evaluateOnNewDocument(() => {
    globalThis.turns = [];
    const turn = () => {
      turns.push(performance.now());
      setTimeout(turn, 0);
    };
    turn();
  });
  await page.goto(`${env.site.url}index.html?frame=10&runs=100`);
  await page.waitForFunction(() => qorPage.runTimes.length === 100, { timeout: 60000 });
  const { ends, turns } = await page.evaluate(() => ({ ends: qorPage.runEnds, turns: globalThis.turns }));
  const between = turns.filter((t) => t > ends[0] && t < ends.at(-1)).length;
  assert.ok(between >= 10, `${between} turns of the page's timers between the first and the last run`);
  assert.equal(await page.title(), 'frame 10');
  await page.close();
});

describe('in real time', { concurrency: true }, () => {
  test('Mute before Start: the sound starts muted', async () => {
    const { page, errors } = await env.openPage('', { alone: true });
    await page.click('#mute');
    assert.equal(await page.$eval('#mute', (e) => e.textContent), 'Sound on');
    assert.equal(await page.$eval('#overlay', (e) => e.hidden), false, 'Mute is no start');
    await page.click('#start');
    await page.waitForFunction(() => qorPage.sound.running, { timeout: 10000 });
    assert.equal(await pageState(page, () => qorPage.gain()), 0);
    await page.click('#mute');
    assert.equal(await pageState(page, () => qorPage.gain()), 1);
    assert.equal(await page.$eval('#mute', (e) => e.textContent), 'Mute');
    assert.deepEqual(errors, []);
    await page.browserContext().close();
  });

  // The moment's link, opened in a page of its own, shows what the first page held (taken
  // at a moment when it shows something: the show has black frames between its parts).
  async function assertMomentReopens(page, what) {
    let moment, want;
    for (const until = Date.now() + 10000; ;) {
      const held = await page.evaluate(() => {
        const canvas = qorPage.picture;
        const image = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height);
        return { moment: qorPage.moment(), width: canvas.width, height: canvas.height, rgba: [...image.data] };
      });
      moment = held.moment;
      want = { width: held.width, height: held.height, rgb: Uint8Array.from(held.rgba.filter((_, i) => i % 4 !== 3)) };
      if (notBlank(want) || Date.now() > until) break;
      await sleep(100);
    }
    assert.ok(notBlank(want), `${what}: a picture to compare`);
    const again = await env.openPage(new URL(moment.url).search, { alone: true });
    await titleIs(again.page, `frame ${moment.frame}`);
    assertSamePicture(await canvasPixels(again.page), want, what);
    assert.deepEqual(again.errors, []);
    await again.page.browserContext().close();
    return moment;
  }

  test('a moment of a live run, shared, shows the same frame wherever it is opened', async () => {
    const { page, errors } = await env.openPage('', { alone: true });
    await page.click('#start');
    await waitForPicture(page, await env.nativeFrame('', 200), 'the setup');
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('ArrowRight');  // the sampling rate: a setup of its own
    await sleep(300);
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => qorPage.stage === 'show', { timeout: 10000 });
    await sleep(1500);
    await page.keyboard.press('Space');  // the title fades out
    await sleep(1500);
    const moment = await assertMomentReopens(page, 'the frame sequence');
    assert.match(moment.url, /keys=f\d+:Down%2B,f\d+:Down-,f\d+:Right%2B,/);
    assert.ok(moment.frame > 200, `frame ${moment.frame}`);
    assert.deepEqual(errors, []);
    await page.browserContext().close();
  });

  test('a link from a frame holds there until Start, then plays on in real time', async () => {
    const frame = 2950;
    const want = await env.nativeFrame('1:Enter', frame);
    const { page, errors } = await env.openPage(`?keys=1:Enter&from=${frame}`, { alone: true });
    await page.waitForFunction((f) => qorPage.shownFrame === f, { timeout: 20000 }, frame);
    assertSamePicture(await canvasPixels(page), want, 'the frame the link names');
    await sleep(500);
    assert.equal(await pageState(page, () => qorPage.shownFrame), frame, 'held until a gesture');
    await page.click('#start');
    await page.waitForFunction(() => qorPage.sound.loud > qorPage.sound.rate / 4, { timeout: 20000 });
    const on = await pageState(page, () => qorPage.figures().frame);
    assert.ok(on > frame + 10, `frame ${on}: on in real time`);
    await page.keyboard.press('ArrowUp');  // a key the main part does not read
    await sleep(300);
    const moment = await assertMomentReopens(page, 'the main part, played on');
    assert.match(moment.url, /keys=1:Enter,f\d+:Up%2B,f\d+:Up-&frame=\d+$/);
    assert.deepEqual(errors, []);
    await page.browserContext().close();
  });
});
