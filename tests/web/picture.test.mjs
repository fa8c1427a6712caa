// The picture on the canvas and in a saved frame: scaled sharp by default (no source
// column or line dropped, at most one soft one at each source pixel's edge), by whole
// multiples on request, and saved at 4:3 (1440 × 1080) or at the machine's own size.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';

import {
  assertSamePicture, canvasPixels, decodePng, pageState, titleIs, useSite,
} from './helpers.mjs';

const env = useSite();

// A picture whose columns (or lines) each have a colour of their own, neighbours far
// apart: column c is ((37 c) mod 256, 80 × (c div 256), 255 × (c mod 2)).
const stripe = (c) => [(c * 37) & 255, 80 * (c >> 8), 255 * (c & 1)];

// Where an output pixel lies among the stripes, near stripe `near`: 2c on stripe c, 2c + 1
// on the edge between c and c + 1 (a mix of the two); null when neither.
function position(p, near, count) {
  const from = Math.max(0, near - 1), to = Math.min(count - 1, near + 2);
  for (let c = from; c <= to; ++c) if (stripe(c).every((v, k) => v === p[k])) return 2 * c;
  for (let c = from; c < to; ++c) {
    const a = stripe(c), b = stripe(c + 1);
    const share = (p[2] - b[2]) / (a[2] - b[2]);  // of stripe c, by blue
    if (share <= 0 || share >= 1) continue;
    if ([0, 1].every((k) => Math.abs(share * a[k] + (1 - share) * b[k] - p[k]) <= 3)) return 2 * c + 1;
  }
  return null;
}

// Checks one line of output pixels scaled from `count` stripes: each pixel is a stripe or
// a mix of two neighbours; along the line the stripes come in order, none left out, and
// each edge between two is at most one soft pixel.
function checkLine(pixels, count, what) {
  let at = -1;
  for (let i = 0; i < pixels.length; i += 3) {
    const p = [...pixels.subarray(i, i + 3)];
    const q = position(p, Math.max(0, at >> 1), count);
    assert.ok(q !== null, `${what}: pixel ${i / 3} (${p}) is no stripe near ${at >> 1} nor a mix of two`);
    assert.ok(q >= at, `${what}: pixel ${i / 3} goes back`);
    assert.ok(q - at <= 2, `${what}: stripe ${(at >> 1) + 1} left out at pixel ${i / 3}`);
    assert.ok(q !== at || q % 2 === 0, `${what}: two soft pixels on the edge after stripe ${q >> 1}`);
    at = q;
  }
  assert.ok(at >= 2 * count - 3, `${what}: the line ends at stripe ${at / 2} of ${count}`);
}

// In the page: the screen's sharp drawing of a striped picture onto a canvas of the size
// asked for; the middle line (or column) of the result.
async function scaleStripes(page, source, size, vertical) {
  return page.evaluate(async ({ source, size, vertical }) => {
    const { drawSharp } = await import('./screen.js');
    const picture = document.createElement('canvas');
    picture.width = source.width;
    picture.height = source.height;
    const context = picture.getContext('2d');
    const n = vertical ? source.height : source.width;
    for (let c = 0; c < n; ++c) {
      context.fillStyle = `rgb(${(c * 37) & 255}, ${80 * (c >> 8)}, ${255 * (c & 1)})`;
      if (vertical) context.fillRect(0, c, source.width, 1);
      else context.fillRect(c, 0, 1, source.height);
    }
    const out = document.createElement('canvas');
    out.width = size.width;
    out.height = size.height;
    drawSharp(out.getContext('2d', { alpha: false }), picture, document.createElement('canvas'));
    const line = vertical ? out.getContext('2d').getImageData(size.width >> 1, 0, 1, size.height)
                          : out.getContext('2d').getImageData(0, size.height >> 1, size.width, 1);
    return [...line.data].filter((_, i) => i % 4 !== 3);
  }, { source, size, vertical });
}

describe('sharp scaling keeps every source column and line', () => {
  const sources = [{ width: 640, height: 400 }, { width: 720, height: 400 }];
  // The canvas at 1280 × 800 and 1920 × 1080 screens, a phone's at three device pixels
  // a CSS pixel, the saved frame, and sizes just above the picture and at twice it.
  const sizes = [[985, 739], [1400, 1050], [1169, 877], [1440, 1080], [725, 544], [1280, 960], [800, 600]];
  test('columns and lines', async () => {
    const { page } = await env.openPage('?frame=0', { alone: true });
    await titleIs(page, 'frame 0');
    for (const source of sources) {
      for (const [width, height] of sizes) {
        const what = `${source.width} × ${source.height} to ${width} × ${height}`;
        const row = await scaleStripes(page, source, { width, height }, false);
        checkLine(Uint8Array.from(row), source.width, `${what}, columns`);
        const column = await scaleStripes(page, source, { width, height }, true);
        checkLine(Uint8Array.from(column), source.height, `${what}, lines`);
      }
    }
    await page.browserContext().close();
  });
});

// The canvas of a page at 1280 × 800 showing the main part.
async function mainPart(mode) {
  const { page, errors } = await env.openPage('?keys=1:Enter&frame=3000', { alone: true });
  await page.setViewport({ width: 1280, height: 800 });
  if (mode) await page.evaluate((m) => localStorage.setItem('qor:scale', m), mode);
  await page.reload();
  await titleIs(page, 'frame 3000');
  return { page, errors };
}

test('the page shows the frame sharp at 4:3, in the display\'s own pixels', async () => {
  const { page, errors } = await mainPart(null);
  const size = await page.$eval('#screen', (c) => [c.width, c.height, c.getBoundingClientRect().width]);
  assert.ok(Math.abs(size[0] / size[1] - 4 / 3) < 0.005, `${size[0]} × ${size[1]} is 4:3`);
  assert.ok(size[0] > 640 && size[1] > 400, 'larger than the picture');
  assert.equal(size[2], size[0], 'one canvas pixel a display pixel');
  // The canvas is the picture drawn sharp, as the scaling checked above draws it.
  const expected = await page.evaluate(async () => {
    const { drawSharp } = await import('./screen.js');
    const shown = document.getElementById('screen');
    const out = document.createElement('canvas');
    [out.width, out.height] = [shown.width, shown.height];
    drawSharp(out.getContext('2d', { alpha: false }), qorPage.picture, document.createElement('canvas'));
    const a = out.getContext('2d').getImageData(0, 0, out.width, out.height).data;
    const b = shown.getContext('2d').getImageData(0, 0, out.width, out.height).data;
    return a.every((v, i) => v === b[i]);
  });
  assert.ok(expected, 'the canvas is the sharp picture');
  assert.match(await page.$eval('#scale', (e) => e.textContent), /sharp/);
  assert.deepEqual(errors, []);
  await page.browserContext().close();
});

test('whole multiples: every column and line the same number of pixels', async () => {
  const { page, errors } = await mainPart('whole');
  const picture = await canvasPixels(page);
  const shown = await canvasPixels(page, { shown: true });
  const fx = shown.width / picture.width, fy = shown.height / picture.height;
  assert.ok(Number.isInteger(fx) && Number.isInteger(fy) && fx >= 1 && fy >= 1, `${shown.width} × ${shown.height}`);
  const scaled = new Uint8Array(shown.width * shown.height * 3);
  for (let y = 0; y < shown.height; ++y)
    for (let x = 0; x < shown.width; ++x)
      scaled.set(picture.rgb.subarray((Math.floor(y / fy) * picture.width + Math.floor(x / fx)) * 3,
                                      (Math.floor(y / fy) * picture.width + Math.floor(x / fx)) * 3 + 3),
                 (y * shown.width + x) * 3);
  assertSamePicture(shown, { width: shown.width, height: shown.height, rgb: scaled }, 'the picture by whole multiples');
  assert.match(await page.$eval('#scale', (e) => e.textContent), /whole multiples/);
  assert.deepEqual(errors, []);
  await page.browserContext().close();
});

test('a saved frame: 1440 × 1080 sharp, or the machine\'s own 640 × 400', async () => {
  const want = await env.nativeFrame('1:Enter', 3000);
  const { page, errors } = await mainPart(null);
  const saved = (machineSize) => pageState(page, async (m) => [...await qorPage.savedFrame(m)], machineSize);
  const machine = decodePng(Buffer.from(await saved(true)));
  assertSamePicture(machine, want, 'the machine\'s frame');
  const four = decodePng(Buffer.from(await saved(false)));
  assert.equal(`${four.width} × ${four.height}`, '1440 × 1080');
  // Sharp: its middle line holds the machine's line's colours, each a block of pixels.
  const y = 540, line = four.rgb.subarray(y * 1440 * 3, (y + 1) * 1440 * 3);
  const source = want.rgb.subarray(200 * 640 * 3, 201 * 640 * 3);
  const colours = (rgb) => new Set(Array.from({ length: rgb.length / 3 }, (_, i) => rgb.subarray(i * 3, i * 3 + 3).join()));
  const kept = [...colours(source)].filter((c) => colours(line).has(c));
  assert.equal(kept.length, colours(source).size, 'every colour of the line kept as it is');
  assert.deepEqual(errors, []);
  await page.browserContext().close();
});
