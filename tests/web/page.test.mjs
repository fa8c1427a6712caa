// The intro's web page in headless Chromium, beside the native qor of the same source:
// frames, sound, keys, the stored setup, a broken program file and the end of the show.
// Run by tools/web/test.sh (node --test) once the site is built.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';

import {
  assertSamePicture, canvasPixels, kFrameSeconds, kSite, notBlank, pageState, runQor, sleep,
  titleIs, useSite, waitForPicture,
} from './helpers.mjs';

const env = useSite();
const { dosFolder, nativeFrame, openPage } = env;

describe('the frame a link asks for is the native frame', { concurrency: true }, () => {
  const cases = [
    ['the setup screen', '', 100],
    ['the setup, its cursor moved', '1:Down,1.5:Down,2:Right', 250],
    ['the title', '1:Enter', 600],
    ['the frame sequence', '1:Enter', 1500],
    ['the main part', '1:Enter', 3000],
    ['the main part in water mode', '1:Down,1.3:Down,1.6:Down,1.9:Down,2.2:Right,2.5:Enter', 3100],
  ];
  for (const [what, keys, frame] of cases) {
    test(what, async () => {
      const want = await nativeFrame(keys, frame);
      const { page, errors } = await openPage(`?keys=${encodeURIComponent(keys)}&frame=${frame}`);
      await titleIs(page, `frame ${frame}`);
      assertSamePicture(await canvasPixels(page), want, what);
      assert.ok(notBlank(want), 'a frame that shows something');
      assert.deepEqual(errors, []);
      await page.close();
    });
  }
});

// The checked module traps where a wait for the browser would pass through a function
// that Asyncify did not build for it; its unpaced run waits at every frame.
test('the whole show in the checked module, back to the browser at every frame', async () => {
  const keys = '1:Enter,f3800:Space';
  const native = await runQor(['--headless', '--dir', dosFolder(), '--keys', keys]);
  const { page, errors } = await openPage(`?keys=${keys}&frame=1000000`, { at: env.checkedSite });
  for (const until = Date.now() + 60000; !(await page.title()).startsWith('ended');) {
    assert.deepEqual(errors, [], 'the checked module stopped');
    assert.ok(Date.now() < until, 'the show ends');
    await sleep(100);
  }
  const ended = await pageState(page, () => qorPage.ended);
  assert.equal(ended.code, native.code);
  assert.equal(ended.text, native.stdout);
  assert.ok(ended.seconds > 60, `${ended.seconds} emulated seconds`);
  assert.deepEqual(errors, []);
  await page.close();
});

test('the page receives the bytes of the native --wav', async () => {
  const keys = '1:Enter', frame = 2200;
  const dir = dosFolder();
  const wav = join(dir, 'show.wav');
  await runQor(['--headless', '--dir', dir, '--keys', keys, '--seconds',
                String((frame + 200) * kFrameSeconds), '--wav', wav]);
  const native = readFileSync(wav);
  const { page, errors } = await openPage(`?keys=${keys}&frame=${frame}&wav`);
  await titleIs(page, `frame ${frame}`);
  const got = Buffer.from(await page.evaluate(() => {
    let s = '';
    for (const b of qorPage.wav) s += String.fromCharCode(b);
    return btoa(s);
  }), 'base64');
  // Same format (rate, channels, bits), and the page's sound is the native sound up to
  // where the page stopped, within one of the card's blocks of the frame's time.
  assert.deepEqual(got.subarray(20, 36), native.subarray(20, 36));
  const rate = native.readUInt32LE(28);
  const data = got.subarray(44), nativeData = native.subarray(44);
  assert.ok(data.length >= rate * (frame * kFrameSeconds - 0.5), `${data.length} bytes`);
  assert.ok(data.equals(nativeData.subarray(0, data.length)), 'the same bytes');
  assert.ok(data.some((b) => b !== 128), 'music, not silence');
  assert.deepEqual(errors, []);
  await page.close();
});

test('a missing or damaged !QOR.EXE shows "Intro corrupted!"', async () => {
  const whole = readFileSync(join(kSite, '!QOR.EXE'));
  const cases = [
    ['missing', null, /could not be loaded \(HTTP 404\)/],
    ['cut inside the executable part', whole.subarray(0, 20000), /exit code 0/],
    ['cut inside the directory', whole.subarray(0, 31120), /exit code 0/],
  ];
  await Promise.all(cases.map(async ([what, programFile, status]) => {
    const { page, errors } = await openPage('?frame=1000', { programFile });
    await titleIs(page, 'ended 0');
    const text = await page.$eval('#text-screen', (e) => e.textContent);
    assert.match(text, /Intro corrupted!/, what);
    assert.match(await page.$eval('#status', (e) => e.textContent), status, what);
    assert.ok(notBlank(await canvasPixels(page)), `${what}: the text screen is on the canvas`);
    assert.deepEqual(errors.filter((e) => !/404/.test(e)), [], what);
    await page.close();
  }));
});

describe('in real time', { concurrency: true }, () => {
  test('keys move the setup, the music plays, and the end shows the final text screen', async () => {
    const [setup, moved, ending] = await Promise.all([
      nativeFrame('', 200), nativeFrame('1:Down', 200),
      runQor(['--headless', '--dir', dosFolder(), '--keys', '1:Enter,3:Space,20:Delete',
              '--seconds', '30']),
    ]);
    const { page, errors } = await openPage('', { alone: true });
    await page.click('#start');
    await waitForPicture(page, setup, 'the setup');
    await page.keyboard.press('ArrowDown');
    await waitForPicture(page, moved, 'the setup after Down');
    await page.keyboard.press('ArrowUp');
    await waitForPicture(page, setup, 'the setup after Up');
    await page.keyboard.press('Enter');
    await sleep(2000);
    await page.keyboard.press('Space');  // the title ends with its fade
    // Half a second of music taken off the queue by the page's sound device.
    await page.waitForFunction(() => qorPage.sound.loud > qorPage.sound.rate / 2,
                               { timeout: 40000 });
    const sound = await pageState(page, () => qorPage.sound);
    assert.ok(sound.fed >= sound.played, 'the device plays only what it was given');
    await page.keyboard.press('Delete');  // let go: the show stops at once
    await page.waitForFunction(() => qorPage.ended !== null, { timeout: 10000 });
    const ended = await pageState(page, () => qorPage.ended);
    assert.equal(ended.code, 0);
    assert.equal(ending.code, 0);
    assert.equal(`${ended.text}`, ending.stdout);
    assert.match(ending.stdout, /\S/, 'a final screen with text');
    assert.equal(await page.$eval('#text-screen', (e) => e.textContent), ending.stdout);
    const canvas = await canvasPixels(page);
    assert.equal(canvas.width, 720, 'the text mode on the canvas');
    assert.ok(notBlank(canvas));
    assert.match(await page.$eval('#status', (e) => e.textContent), /exit code 0/);
    assert.deepEqual(errors, []);
    await page.browserContext().close();
  });

  test('the setup saved in the browser survives a reload, and is forgotten', async () => {
    const dir = dosFolder();
    await runQor(['--headless', '--dir', dir, '--keys', '1:Enter', '--seconds', '3']);
    const config = readFileSync(join(dir, '!QOR.CFG'));
    const [fresh, stored] = await Promise.all([
      nativeFrame('', 200), nativeFrame('', 200, { '!QOR.CFG': config }),
    ]);
    assert.notDeepEqual(fresh.rgb, stored.rgb, 'the setup shows a stored configuration');
    const { page, errors } = await openPage('', { alone: true });
    assert.equal(await page.$eval('#forget', (e) => e.disabled), true);
    await page.click('#start');
    await waitForPicture(page, fresh, 'the first start');
    await page.keyboard.press('Enter');
    const kept = await page.waitForFunction(() => localStorage.getItem('qor:!QOR.CFG'),
                                            { timeout: 10000 });
    assert.deepEqual(Buffer.from(await kept.jsonValue(), 'base64'), config);
    await page.reload();
    await waitForPicture(page, stored, 'after a reload');
    assert.equal(await page.$eval('#forget', (e) => e.disabled), false);
    await page.click('#more > summary');
    await page.click('#forget');
    assert.equal(await pageState(page, () => localStorage.getItem('qor:!QOR.CFG')), null);
    await page.reload();
    await waitForPicture(page, fresh, 'after forgetting');
    assert.deepEqual(errors, []);
    await page.browserContext().close();
  });

  test('the sound control opens the device each way of playing needs, and is kept', async () => {
    // The setup's best output: the Pro in stereo at 21739 Hz.
    const best = readFileSync(new URL('../../tools/best-output.keys', import.meta.url), 'latin1')
      .split('\n')[0];
    const { page, errors } = await openPage(`?keys=${best},7:Space`, { alone: true });
    await page.click('#start');
    // Music taken off the queue by a device at `rate`: a tenth of a second of it.
    const plays = (rate, what) => page.waitForFunction(
      (r) => qorPage.sound.rate === r && qorPage.sound.loud > r / 10, { timeout: 45000 }, rate,
    ).catch((e) => { throw new Error(`${what}: ${e.message}`); });
    const button = () => page.$eval('#sound', (e) => e.textContent);
    // The card's model at four times the Pro's 21739 Hz, the browser resampling from there.
    assert.equal(await button(), 'Sound: card');
    await plays(4 * 21739, 'card');
    await page.click('#sound');
    assert.equal(await button(), 'Sound: clean');
    await plays(21739, 'clean');  // the card's samples at its own rate
    await page.click('#sound');
    assert.equal(await button(), 'Sound: linear');
    const own = await page.evaluate(async () => {
      const audio = new AudioContext();
      const rate = audio.sampleRate;
      await audio.close();
      return rate;
    });
    await plays(own, 'linear');  // straight lines to the browser's own rate
    await page.reload();
    assert.equal(await button(), 'Sound: linear', 'the choice survives a reload');
    assert.deepEqual(errors, []);
    await page.browserContext().close();
  });

  test('a hidden page stands still, sound and all, and goes on without a burst', async () => {
    const { page, errors } = await openPage('?keys=1:Enter,3:Space', { alone: true });
    await page.click('#start');
    await page.waitForFunction(() => qorPage.sound.loud > 0, { timeout: 30000 });  // music
    const now = () => pageState(page, () => ({ frame: qorPage.figures().frame, ...qorPage.sound }));
    const other = await page.browserContext().newPage();
    await other.bringToFront();
    await page.waitForFunction(() => document.hidden, { timeout: 5000, polling: 100 });
    const hidden = await now();
    await sleep(1500);
    const still = await now();
    assert.ok(still.frame - hidden.frame <= 1, `${still.frame - hidden.frame} frames while hidden`);
    // The sound device stops too, not only once what was queued has run out.
    assert.ok(still.played - hidden.played < still.rate / 200, 'the sound waits too');
    await page.bringToFront();
    await page.waitForFunction(() => !document.hidden, { timeout: 5000, polling: 100 });
    const shown = await now();
    await sleep(1000);
    const again = await now();
    // 70 frames a second: one second on, without the 1.5 s it stood still caught up.
    const frames = again.frame - shown.frame;
    assert.ok(frames > 20 && frames < 105, `${frames} frames in the second after`);
    assert.ok((await pageState(page, () => qorPage.figures().soundQueuedMs)) < 150,
              'no sound piled up');
    assert.deepEqual(errors, []);
    await page.browserContext().close();
  });
});
