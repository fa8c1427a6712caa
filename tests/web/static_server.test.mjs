// The site's web server (tools/web/static_server.mjs, which ./run.sh --web runs through
// tools/web/serve.mjs) on a small site of its own: the type of each file, the compressed
// copies, and requests that try to lead it out of the site, to make it wait or to stop it.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import {
  mkdirSync, mkdtempSync, readFileSync, rmSync, symlinkSync, utimesSync, writeFileSync,
} from 'node:fs';
import { connect } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';

import { compressSite } from '../../tools/web/compress.mjs';
import { serve } from '../../tools/web/static_server.mjs';

const kServeScript = fileURLToPath(new URL('../../tools/web/serve.mjs', import.meta.url));

let top, site, server;

// A site beside a secret: index pages, a script with compressed copies, a module, a
// program file, a copy older than its file, links in and out, a FIFO.
before(async () => {
  top = mkdtempSync(join(tmpdir(), 'qor-server-test-'));
  site = join(top, 'site');
  mkdirSync(join(site, 'sub'), { recursive: true });
  mkdirSync(join(top, 'outside'));
  writeFileSync(join(top, 'secret.txt'), 'secret');
  writeFileSync(join(top, 'outside', 'secret.txt'), 'secret');
  writeFileSync(join(site, 'index.html'), '<!doctype html><title>top</title>');
  writeFileSync(join(site, 'sub', 'index.html'), '<!doctype html><title>sub</title>');
  writeFileSync(join(site, 'qor.js'), 'export const x = 1;\n'.repeat(200));
  writeFileSync(join(site, 'm.wasm'), Buffer.from([0, 0x61, 0x73, 0x6d, 1, 0, 0, 0]));
  writeFileSync(join(site, '!QOR.EXE'), Buffer.alloc(4000, 0x4d));
  writeFileSync(join(site, 'stale.js'), 'export const y = 2;\n'.repeat(200));
  compressSite(site);
  const past = new Date(Date.now() - 3600e3);
  utimesSync(join(site, 'stale.js.gz'), past, past);
  utimesSync(join(site, 'stale.js.br'), past, past);
  symlinkSync('qor.js', join(site, 'link-in.js'));
  symlinkSync(join(top, 'secret.txt'), join(site, 'link-out.txt'));
  symlinkSync('../secret.txt', join(site, 'up.txt'));
  symlinkSync(join(top, 'outside'), join(site, 'folder-out'));
  symlinkSync('loop', join(site, 'loop'));
  execFileSync('mkfifo', [join(site, 'fifo.js')]);
  server = await serve(site);
});

after(async () => {
  await server?.close();
  rmSync(top, { recursive: true, force: true });
});

// One request sent as it is written (no client cleans it up); resolves to the status,
// the headers and the body.
function request(url, target, { method = 'GET', headers = {} } = {}) {
  const { hostname, port } = new URL(url);
  return new Promise((resolve, reject) => {
    const socket = connect(Number(port), hostname);
    const chunks = [];
    socket.setTimeout(3000, () => socket.destroy(new Error(`no answer to ${target}`)));
    socket.on('data', (c) => chunks.push(c));
    socket.on('error', reject);
    socket.on('end', () => {
      const raw = Buffer.concat(chunks);
      const split = raw.indexOf('\r\n\r\n');
      const [line, ...fields] = raw.subarray(0, split).toString('latin1').split('\r\n');
      const head = {};
      for (const f of fields) head[f.slice(0, f.indexOf(':')).toLowerCase()] = f.slice(f.indexOf(':') + 1).trim();
      resolve({ status: Number(line.split(' ')[1]), headers: head, body: raw.subarray(split + 4) });
    });
    const extra = Object.entries(headers).map(([k, v]) => `${k}: ${v}\r\n`).join('');
    socket.write(`${method} ${target} HTTP/1.1\r\nHost: ${hostname}\r\n${extra}Connection: close\r\n\r\n`);
  });
}

const file = (name) => readFileSync(join(site, name));

describe('files and their types', () => {
  const cases = [
    ['/', 'text/html; charset=utf-8', 'index.html'],
    ['/index.html?keys=1:Enter&frame=3', 'text/html; charset=utf-8', 'index.html'],
    ['/sub/', 'text/html; charset=utf-8', 'sub/index.html'],
    ['//sub//', 'text/html; charset=utf-8', 'sub/index.html'],
    ['/qor.js', 'text/javascript; charset=utf-8', 'qor.js'],
    ['/m.wasm', 'application/wasm', 'm.wasm'],
    ['/!QOR.EXE', 'application/octet-stream', '!QOR.EXE'],
    ['/%21QOR.EXE', 'application/octet-stream', '!QOR.EXE'],
    ['/link-in.js', 'text/javascript; charset=utf-8', 'qor.js'],
    [`http://127.0.0.1/m.wasm`, 'application/wasm', 'm.wasm'],
  ];
  for (const [target, type, name] of cases) {
    test(target, async () => {
      const r = await request(server.url, target);
      assert.equal(r.status, 200);
      assert.equal(r.headers['content-type'], type);
      assert.equal(r.headers['content-encoding'], undefined);
      assert.deepEqual(r.body, file(name));
    });
  }

  test('a folder named without its slash is redirected to it', async () => {
    const r = await request(server.url, '/sub');
    assert.equal(r.status, 301);
    assert.equal(r.headers.location, '/sub/');
  });
});

describe('compressed copies', () => {
  const cases = [
    ['br, gzip', 'br', 'qor.js.br'],
    ['gzip, deflate', 'gzip', 'qor.js.gz'],
    ['br;q=0, gzip;q=0.5', 'gzip', 'qor.js.gz'],
    ['*', 'br', 'qor.js.br'],
    ['identity', undefined, 'qor.js'],
    [undefined, undefined, 'qor.js'],
  ];
  for (const [accept, encoding, served] of cases) {
    test(`Accept-Encoding: ${accept}`, async () => {
      const r = await request(server.url, '/qor.js',
                              { headers: accept ? { 'Accept-Encoding': accept } : {} });
      assert.equal(r.status, 200);
      assert.equal(r.headers['content-type'], 'text/javascript; charset=utf-8');
      assert.equal(r.headers['content-encoding'], encoding);
      assert.equal(r.headers.vary, 'Accept-Encoding');
      assert.deepEqual(r.body, file(served));
      assert.equal(Number(r.headers['content-length']), file(served).length);
    });
  }

  test('a copy older than its file is not served', async () => {
    const r = await request(server.url, '/stale.js', { headers: { 'Accept-Encoding': 'br, gzip' } });
    assert.equal(r.headers['content-encoding'], undefined);
    assert.deepEqual(r.body, file('stale.js'));
  });

  test('a file checked again costs a 304, per encoding', async () => {
    const headers = { 'Accept-Encoding': 'br' };
    const first = await request(server.url, '/qor.js', { headers });
    const again = await request(server.url, '/qor.js',
                                { headers: { ...headers, 'If-None-Match': first.headers.etag } });
    assert.equal(again.status, 304);
    assert.equal(again.body.length, 0);
    const other = await request(server.url, '/qor.js',
                                { headers: { 'Accept-Encoding': 'gzip', 'If-None-Match': first.headers.etag } });
    assert.equal(other.status, 200, 'the gzip copy is another variant');
  });
});

describe('requests that must not get out, wait or stop the server', () => {
  const cases = [
    ['/%', 400],
    ['/%E0%A4%A', 400],
    ['/%C0%AE%C0%AE/secret.txt', 400],  // overlong UTF-8 for dots
    ['/%00', 400],
    ['/../secret.txt', 400],
    ['/%2e%2e/secret.txt', 400],
    ['/sub/..%2F..%2Fsecret.txt', 400],
    ['/sub%5C..%5C..%5Csecret.txt', 400],
    ['/link-out.txt', 403],
    ['/up.txt', 403],
    ['/folder-out/secret.txt', 403],
    ['/loop', 403],
    ['/fifo.js', 403],
    ['/missing.js', 404],
    ['*', 400],
    ['index.html', 400],
  ];
  for (const [target, status] of cases) {
    test(target, async () => {
      const r = await request(server.url, target);
      assert.equal(r.status, status);
      assert.doesNotMatch(r.body.toString('latin1'), /secret/);
      const next = await request(server.url, '/');
      assert.equal(next.status, 200, 'the server still serves');
    });
  }

  test('methods other than GET and HEAD', async () => {
    const post = await request(server.url, '/', { method: 'POST' });
    assert.equal(post.status, 405);
    assert.equal(post.headers.allow, 'GET, HEAD');
    const head = await request(server.url, '/qor.js', { method: 'HEAD' });
    assert.equal(head.status, 200);
    assert.equal(Number(head.headers['content-length']), file('qor.js').length);
    assert.equal(head.body.length, 0);
  });
});

test('serve.mjs, as ./run.sh --web runs it: the address it prints shows the page', async () => {
  const child = spawn(process.execPath, [kServeScript, site, '0'], { stdio: ['ignore', 'pipe', 'inherit'] });
  try {
    const url = await new Promise((resolve, reject) => {
      let out = '';
      child.stdout.on('data', (c) => {
        out += c;
        const m = out.match(/http:\/\/127\.0\.0\.1:\d+\//);
        if (m) resolve(m[0]);
      });
      child.on('exit', (code) => reject(new Error(`serve.mjs ended with ${code}: ${out}`)));
    });
    assert.equal((await request(url, '/%')).status, 400);
    const page = await request(url, '/');
    assert.equal(page.status, 200);
    assert.equal(page.headers['content-type'], 'text/html; charset=utf-8');
    assert.deepEqual(page.body, file('index.html'));
  } finally {
    child.kill();
  }
});
