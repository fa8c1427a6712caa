// The page's icon, drawn here: a gold star over rippling bands of colour on a night sky,
// as PNG files of any size. node icon.mjs SIZE FILE
import { writeFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import zlib from 'node:zlib';

const kSky = [8, 10, 40];
const kBands = [[80, 30, 120], [190, 60, 110], [250, 150, 70]];
const kStar = [255, 205, 60];
const kStarEdge = [230, 120, 20];

// A star's corners: five points of radius `r` around (0.5, 0.42), the top one upright.
function starCorners(r) {
  const corners = [];
  for (let i = 0; i < 10; ++i) {
    const ri = i % 2 === 0 ? r : r * 0.42;
    const a = -Math.PI / 2 + (i * Math.PI) / 5;
    corners.push([0.5 + ri * Math.cos(a), 0.42 + ri * Math.sin(a)]);
  }
  return corners;
}
const kOuterStar = starCorners(0.31), kInnerStar = starCorners(0.2);

function inside(corners, x, y) {
  let within = false;
  for (let i = 0, j = corners.length - 1; i < corners.length; j = i++) {
    const [xi, yi] = corners[i], [xj, yj] = corners[j];
    if (yi > y !== yj > y && x < ((xj - xi) * (y - yi)) / (yj - yi) + xi) within = !within;
  }
  return within;
}

// The colour at (x, y) of the unit square.
function colour(x, y) {
  if (inside(kInnerStar, x, y)) return kStar;
  if (inside(kOuterStar, x, y)) return kStarEdge;
  if (y > 0.7) {
    const band = Math.floor((y - 0.7) / 0.075 + 0.35 * Math.sin(x * 2 * Math.PI * 1.5 + y * 20));
    return kBands[((band % 3) + 3) % 3];
  }
  return kSky;
}

// An RGB picture of size × size, each pixel the mean of 4 × 4 samples.
function draw(size) {
  const rgb = new Uint8Array(size * size * 3);
  const n = 4;
  for (let py = 0; py < size; ++py) {
    for (let px = 0; px < size; ++px) {
      const sum = [0, 0, 0];
      for (let sy = 0; sy < n; ++sy) {
        for (let sx = 0; sx < n; ++sx) {
          const c = colour((px + (sx + 0.5) / n) / size, (py + (sy + 0.5) / n) / size);
          for (let k = 0; k < 3; ++k) sum[k] += c[k];
        }
      }
      for (let k = 0; k < 3; ++k) rgb[(py * size + px) * 3 + k] = Math.round(sum[k] / (n * n));
    }
  }
  return rgb;
}

const kCrcTable = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

function crc32(bytes) {
  let c = 0xffffffff;
  for (const b of bytes) c = kCrcTable[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function chunk(type, data) {
  const out = Buffer.alloc(12 + data.length);
  out.writeUInt32BE(data.length, 0);
  out.write(type, 4, 'latin1');
  Buffer.from(data).copy(out, 8);
  out.writeUInt32BE(crc32(out.subarray(4, 8 + data.length)), 8 + data.length);
  return out;
}

// The icon as a PNG file: 8-bit RGB, each row filtered by the row above (the bands and
// the sky repeat from row to row).
export function iconPng(size) {
  const rgb = draw(size);
  const stride = size * 3;
  const rows = Buffer.alloc((stride + 1) * size);
  for (let y = 0; y < size; ++y) {
    rows[y * (stride + 1)] = 2;  // "up"
    for (let x = 0; x < stride; ++x) {
      const up = y > 0 ? rgb[(y - 1) * stride + x] : 0;
      rows[y * (stride + 1) + 1 + x] = (rgb[y * stride + x] - up) & 0xff;
    }
  }
  const header = Buffer.alloc(13);
  header.writeUInt32BE(size, 0);
  header.writeUInt32BE(size, 4);
  header[8] = 8;  // bits per sample
  header[9] = 2;  // RGB
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', header),
    chunk('IDAT', zlib.deflateSync(rows, { level: 9 })),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  writeFileSync(process.argv[3], iconPng(Number(process.argv[2])));
}
