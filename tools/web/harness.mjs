// What the page's tests and benchmarks share: a static web server on 127.0.0.1 for the
// built site, and the system's Chromium, headless, driven by puppeteer-core.
import { join } from 'node:path';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { execFile } from 'node:child_process';
import { fileURLToPath } from 'node:url';
import zlib from 'node:zlib';
import puppeteer from 'puppeteer-core';

export { serve } from './static_server.mjs';

// Headless Chromium with a fresh profile; without a sandbox only where it must (as root).
export async function launch({ extraArgs = [] } = {}) {
  const profile = mkdtempSync(join(tmpdir(), 'qor-chromium-'));
  const args = [
    '--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync',
    `--user-data-dir=${profile}`,
    ...extraArgs,
  ];
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({
    executablePath: process.env.QOR_CHROMIUM ?? '/usr/bin/chromium',
    headless: true,
    args,
    ignoreDefaultArgs: ['--headless=new'],
  });
  const close = browser.close.bind(browser);
  browser.close = async () => {
    await close();
    rmSync(profile, { recursive: true, force: true });
  };
  return browser;
}

// The pixels of a PNG file as qor and browsers write them, as RGB: 8-bit RGB or RGBA (the
// alpha left out), or a palette of 4 or 8 bits a pixel; not interlaced.
export function decodePng(file) {
  const { inflateSync } = zlib;
  let width = 0, height = 0, depth = 0, colour = 0, palette = null;
  const idat = [];
  for (let at = 8; at < file.length;) {
    const length = file.readUInt32BE(at);
    const type = file.toString('latin1', at + 4, at + 8);
    const data = file.subarray(at + 8, at + 8 + length);
    if (type === 'IHDR') {
      width = data.readUInt32BE(0);
      height = data.readUInt32BE(4);
      [depth, colour] = [data[8], data[9]];
      const known = ((colour === 2 || colour === 6) && depth === 8) ||
                    (colour === 3 && (depth === 4 || depth === 8));
      if (!known || data[12] !== 0) throw new Error(`PNG of colour type ${colour}, depth ${depth}`);
    }
    if (type === 'PLTE') palette = data;
    if (type === 'IDAT') idat.push(data);
    at += 12 + length;
  }
  if (colour === 3 && !palette) throw new Error('PNG without its palette');
  const raw = inflateSync(Buffer.concat(idat));
  const bits = colour === 2 ? 24 : colour === 6 ? 32 : depth;
  const stride = Math.ceil((width * bits) / 8);
  const step = Math.max(1, bits / 8);  // the filters' distance to the byte on the left
  const rows = new Uint8Array(stride * height);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    const src = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    const out = rows.subarray(y * stride, (y + 1) * stride);
    const up = y > 0 ? rows.subarray((y - 1) * stride, y * stride) : new Uint8Array(stride);
    for (let x = 0; x < stride; ++x) {
      const a = x >= step ? out[x - step] : 0, b = up[x], c = x >= step ? up[x - step] : 0;
      let p = 0;
      if (filter === 1) p = a;
      else if (filter === 2) p = b;
      else if (filter === 3) p = (a + b) >> 1;
      else if (filter === 4) {
        const pa = Math.abs(b - c), pb = Math.abs(a - c), pc = Math.abs(a + b - 2 * c);
        p = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      out[x] = (src[x] + p) & 0xff;
    }
  }
  if (colour === 2) return { width, height, rgb: rows };
  if (colour === 6) return { width, height, rgb: rows.filter((_, i) => i % 4 !== 3) };
  const rgb = new Uint8Array(width * height * 3);
  for (let y = 0; y < height; ++y) {
    for (let x = 0; x < width; ++x) {
      const byte = rows[y * stride + ((x * depth) >> 3)];
      const index = depth === 8 ? byte : (x & 1) === 0 ? byte >> 4 : byte & 15;
      rgb.set(palette.subarray(index * 3, index * 3 + 3), (y * width + x) * 3);
    }
  }
  return { width, height, rgb };
}

// The machine's picture as the page holds it (at its own size, before the canvas scales
// it), or with `shown` the canvas itself; RGB.
export async function canvasPixels(page, { shown = false } = {}) {
  const { width, height, data } = await page.evaluate((visible) => {
    const canvas = visible ? document.getElementById('screen') : qorPage.picture;
    const image = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height);
    let s = '';
    for (let i = 0; i < image.data.length; i += 4)
      s += String.fromCharCode(image.data[i], image.data[i + 1], image.data[i + 2]);
    return { width: canvas.width, height: canvas.height, data: btoa(s) };
  }, shown);
  return { width, height, rgb: new Uint8Array(Buffer.from(data, 'base64')) };
}

// Runs the native qor ($QOR_NATIVE, else the one in build/); resolves to its exit code,
// stdout and stderr.
export function runQor(args, { qor = process.env.QOR_NATIVE ?? join(kRoot, 'build/frontend/qor') } = {}) {
  return new Promise((resolve, reject) => {
    execFile(qor, args, { maxBuffer: 1 << 26 }, (error, stdout, stderr) => {
      if (error && typeof error.code !== 'number') reject(error);
      else resolve({ code: error ? error.code : 0, stdout, stderr });
    });
  });
}

export const kRoot = fileURLToPath(new URL('../..', import.meta.url));
export const kSite = process.env.QOR_SITE ?? join(kRoot, 'build-web/site');
// The same site with the checked module (tools/web/build.sh).
export const kCheckedSite = `${kSite}-checked`;
