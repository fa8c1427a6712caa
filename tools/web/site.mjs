// Finishes a site whose files tools/web/build.sh has copied: draws its icons, tells the
// page the sizes of the files it loads with a progress bar, writes the service worker's
// version and list of files, and (with --compress) the files' compressed copies.
// node site.mjs SITE [--compress]
import { createHash } from 'node:crypto';
import { readdirSync, readFileSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';

import { compressSite } from './compress.mjs';
import { iconPng } from './icon.mjs';

// The files the page counts in its progress bar.
const kCounted = ['qor-machine.wasm', '!QOR.EXE'];
const kWorker = 'sw.js';

function replaceOnce(text, from, to, what) {
  if (!text.includes(from)) throw new Error(`${what} lacks "${from}"`);
  return text.replace(from, to);
}

export function finishSite(site, { compress = false } = {}) {
  for (const size of [192, 512]) writeFileSync(join(site, `icon-${size}.png`), iconPng(size));

  const index = join(site, 'index.html');
  const sizes = kCounted.map((name) => `${name}=${statSync(join(site, name)).size}`).join(' ');
  writeFileSync(index, replaceOnce(readFileSync(index, 'utf8'), '<meta name="qor-sizes" content="">',
                                   `<meta name="qor-sizes" content="${sizes}">`, 'index.html'));

  const files = readdirSync(site)
    .filter((name) => name !== kWorker && !/\.(br|gz)$/.test(name) && statSync(join(site, name)).isFile())
    .sort();
  const hash = createHash('sha256');
  for (const name of files) hash.update(`${name}\0`).update(readFileSync(join(site, name)));
  const worker = join(site, kWorker);
  let text = readFileSync(worker, 'utf8');
  text = replaceOnce(text, "const kVersion = 'unbuilt';",
                     `const kVersion = '${hash.digest('hex').slice(0, 16)}';`, kWorker);
  text = replaceOnce(text, 'const kFiles = [];',
                     `const kFiles = ${JSON.stringify(files)};`, kWorker);
  writeFileSync(worker, text);
  return compress ? compressSite(site) : null;
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  finishSite(process.argv[2], { compress: process.argv.includes('--compress') });
}
