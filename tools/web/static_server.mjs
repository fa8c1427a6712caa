// A static web server for the built site, bound to 127.0.0.1, serving it as a plain web
// host does and no more (no special headers):
// - regular files inside the site only: a name that leads out of it (by a symbolic link,
//   "..", or an encoded "/") is refused, and so is anything that is no regular file (a
//   FIFO, a device, a socket), looked at before it is opened, so a request never waits;
// - each file with the type its name says, `/` and `DIR/` as their index.html;
// - a file's compressed copy beside it (NAME.br, NAME.gz, written when the site is
//   built) to a browser that takes that encoding, if it is no older than the file;
// - validators (ETag, Last-Modified), so that a check of a file the browser holds costs
//   a 304;
// - a request it cannot read (bad percent-encoding, a NUL byte, another method than GET
//   and HEAD) is answered with an error, and the server goes on.
import { createServer } from 'node:http';
import { constants, promises as fs } from 'node:fs';
import { extname, join, sep } from 'node:path';

const kTypes = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.json': 'application/json',
  '.webmanifest': 'application/manifest+json',
  '.wasm': 'application/wasm',
  '.png': 'image/png',
  '.svg': 'image/svg+xml',
  '.txt': 'text/plain; charset=utf-8',
};
const kDefaultType = 'application/octet-stream';

// The encodings a compressed copy may have, in the order they are preferred.
const kEncodings = [
  { name: 'br', suffix: '.br' },
  { name: 'gzip', suffix: '.gz' },
];

export function contentType(name) {
  return kTypes[extname(name).toLowerCase()] ?? kDefaultType;
}

class HttpError extends Error {
  constructor(status, headers = {}) {
    super(String(status));
    this.status = status;
    this.headers = headers;
  }
}

// The path of a request target as names inside the site; a last empty name stands for
// a folder's index. Refuses what no plain file name can be.
export function targetNames(target) {
  let path = target;
  if (/^https?:\/\//i.test(path)) path = path.replace(/^https?:\/\/[^/?#]*/i, '') || '/';
  if (!path.startsWith('/')) throw new HttpError(400);
  path = path.replace(/[?#].*$/s, '');
  const names = [];
  const parts = path.split('/').slice(1);
  parts.forEach((part, i) => {
    let name;
    try {
      name = decodeURIComponent(part);
    } catch {
      throw new HttpError(400);  // "%", "%E0%A4%A": not percent-encoded UTF-8
    }
    if (name === '.' || name === '..' || /[/\\\0]/.test(name)) throw new HttpError(400);
    if (name !== '' || i === parts.length - 1) names.push(name);
  });
  return names;
}

// Which of `encodings` the request's Accept-Encoding takes (q above 0).
function accepted(header, name) {
  let wildcard = false;
  for (const item of (header ?? '').split(',')) {
    const [token, ...params] = item.trim().toLowerCase().split(';');
    const q = params.map((p) => p.trim()).find((p) => p.startsWith('q='));
    const ok = q === undefined || Number(q.slice(2)) > 0;
    if (token === name) return ok;
    if (token === '*') wildcard = ok;
  }
  return wildcard;
}

// Opens a regular file that stat() described, without waiting and without following a
// link put in its place since; null when it is not the same regular file any more.
async function openChecked(path, stat) {
  let handle;
  try {
    handle = await fs.open(path, constants.O_RDONLY | constants.O_NOFOLLOW | constants.O_NONBLOCK);
    const now = await handle.stat();
    if (now.isFile() && now.ino === stat.ino && now.dev === stat.dev) return handle;
  } catch {
    // gone, or a link now
  }
  await handle?.close();
  return null;
}

// Where `names` lead inside the site (`root` is the site's real path): the real path of
// a regular file and its stat.
async function findFile(root, names) {
  const wanted = join(root, ...names, names.at(-1) === '' ? 'index.html' : '');
  let real;
  try {
    real = await fs.realpath(wanted);
  } catch (e) {
    throw new HttpError(e.code === 'ELOOP' ? 403 : 404);
  }
  if (real !== root && !real.startsWith(root + sep)) throw new HttpError(403);
  const stat = await fs.stat(real);
  if (stat.isDirectory() && names.at(-1) !== '') {
    const location = `/${names.map(encodeURIComponent).join('/')}/`;
    throw new HttpError(301, { Location: location });
  }
  if (!stat.isFile()) throw new HttpError(403);
  return { real, stat };
}

// The compressed copy of `real` the request takes, if there is one that is up to date.
async function findCopy(real, stat, acceptEncoding) {
  const copies = [];
  for (const encoding of kEncodings) {
    const path = real + encoding.suffix;
    const copy = await fs.lstat(path).catch(() => null);
    if (!copy?.isFile() || copy.mtimeMs < stat.mtimeMs) continue;
    copies.push({ ...encoding, path, stat: copy });
  }
  return { copies, chosen: copies.find((c) => accepted(acceptEncoding, c.name)) ?? null };
}

function etag(stat, encoding) {
  const base = `${stat.size.toString(16)}-${Math.floor(stat.mtimeMs).toString(16)}`;
  return `"${base}${encoding ? `-${encoding}` : ''}"`;
}

function notModified(req, tag, modified) {
  const match = req.headers['if-none-match'];
  if (match !== undefined)
    return match.split(',').some((t) => t.trim().replace(/^W\//, '') === tag || t.trim() === '*');
  const since = Date.parse(req.headers['if-modified-since'] ?? '');
  return Number.isFinite(since) && Math.floor(modified / 1000) * 1000 <= since;
}

async function answer(root, req, res) {
  if (req.method !== 'GET' && req.method !== 'HEAD') throw new HttpError(405, { Allow: 'GET, HEAD' });
  const names = targetNames(req.url);
  const { real, stat } = await findFile(root, names);
  const { copies, chosen } = await findCopy(real, stat, req.headers['accept-encoding']);
  const served = chosen ?? { path: real, stat, name: null };
  const handle = await openChecked(served.path, served.stat);
  if (!handle) throw new HttpError(404);
  try {
    const headers = {
      'Content-Type': contentType(real),
      'Last-Modified': new Date(stat.mtimeMs).toUTCString(),
      ETag: etag(served.stat, served.name),
    };
    if (copies.length) headers.Vary = 'Accept-Encoding';
    if (served.name) headers['Content-Encoding'] = served.name;
    if (notModified(req, headers.ETag, stat.mtimeMs)) {
      res.writeHead(304, headers).end();
      return;
    }
    const body = req.method === 'HEAD' ? null : await handle.readFile();
    headers['Content-Length'] = body ? body.length : served.stat.size;
    res.writeHead(200, headers).end(body);
  } finally {
    await handle.close();
  }
}

// Serves the site in `root` on 127.0.0.1 (`port` 0: any free port). Resolves to its
// address, a way to stop it, and the bytes it has sent so far (headers included).
export async function serve(root, port = 0) {
  const realRoot = await fs.realpath(root);
  const sockets = new Set();
  let closedBytes = 0;
  const server = createServer((req, res) => {
    answer(realRoot, req, res).catch((e) => {
      const status = e instanceof HttpError ? e.status : 500;
      if (status === 500) console.error(`${req.method} ${req.url}:`, e);
      if (res.headersSent) res.destroy();
      else res.writeHead(status, { 'Content-Length': 0, ...e.headers }).end();
    });
  });
  server.on('connection', (socket) => {
    sockets.add(socket);
    socket.on('close', () => {
      closedBytes += socket.bytesWritten;
      sockets.delete(socket);
    });
  });
  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', resolve);
  });
  const url = `http://127.0.0.1:${server.address().port}/`;
  return {
    url,
    bytesSent: () => [...sockets].reduce((n, s) => n + s.bytesWritten, closedBytes),
    close: () =>
      new Promise((resolve) => {
        server.close(resolve);
        for (const s of sockets) s.destroy();
      }),
  };
}
