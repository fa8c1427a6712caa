// Writes the compressed copies of a site's files beside them, as web servers that serve
// precompressed files expect: NAME.br (brotli, best quality) and NAME.gz (gzip, best
// level), for every file that shrinks by at least a twentieth (pictures in PNG and the
// like do not). node compress.mjs SITE
import { readdirSync, readFileSync, statSync, unlinkSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import zlib from 'node:zlib';

const kSuffixes = ['.br', '.gz'];

function brotli(bytes) {
  const p = zlib.constants;
  return zlib.brotliCompressSync(bytes, {
    params: {
      [p.BROTLI_PARAM_QUALITY]: p.BROTLI_MAX_QUALITY,
      [p.BROTLI_PARAM_LGWIN]: p.BROTLI_MAX_WINDOW_BITS,
      [p.BROTLI_PARAM_SIZE_HINT]: bytes.length,
    },
  });
}

const gzip = (bytes) => zlib.gzipSync(bytes, { level: zlib.constants.Z_BEST_COMPRESSION });

// Compresses every file of `dir` (and its folders); returns, per file name relative to
// `dir`, its size and those of the copies written.
export function compressSite(dir, prefix = '') {
  const sizes = {};
  for (const entry of readdirSync(dir, { withFileTypes: true })) {
    const path = join(dir, entry.name);
    if (entry.isDirectory()) {
      Object.assign(sizes, compressSite(path, `${prefix}${entry.name}/`));
      continue;
    }
    if (!entry.isFile() || kSuffixes.some((s) => entry.name.endsWith(s))) continue;
    const bytes = readFileSync(path);
    const size = { bytes: bytes.length };
    for (const [suffix, compress] of [['.br', brotli], ['.gz', gzip]]) {
      const packed = compress(bytes);
      if (packed.length <= bytes.length * 0.95) {
        writeFileSync(path + suffix, packed);
        size[suffix.slice(1)] = packed.length;
      } else if (statSync(path + suffix, { throwIfNoEntry: false })) {
        unlinkSync(path + suffix);
      }
    }
    sizes[prefix + entry.name] = size;
  }
  return sizes;
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const sizes = compressSite(process.argv[2]);
  const total = (key) => Object.values(sizes).reduce((n, s) => n + (s[key] ?? s.bytes), 0);
  console.log(`compressed: ${total('bytes')} bytes, ${total('br')} as brotli, ${total('gz')} as gzip`);
}
