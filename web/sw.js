// The site offline: this worker keeps every file of the site in a cache of its version
// and answers the page's requests from there, so that a second visit needs no network.
// The build writes the version (a hash of the site's files) and the list of files below;
// a site that changes has a new version, so the browser installs a new worker, which
// fills a new cache (asking the server only whether each file the browser holds is still
// the same) and waits until the page lets it take over ("update" message) or no page of
// the old version is open any more. The old version's cache then goes.
const kVersion = 'unbuilt';
const kFiles = [];

const kCache = `qor-${kVersion}`;

self.addEventListener('install', (event) => {
  event.waitUntil((async () => {
    const cache = await caches.open(kCache);
    await cache.addAll(kFiles.map((file) => new Request(file, { cache: 'no-cache' })));
  })());
});

self.addEventListener('activate', (event) => {
  event.waitUntil((async () => {
    for (const name of await caches.keys())
      if (name.startsWith('qor-') && name !== kCache) await caches.delete(name);
    await self.clients.claim();
  })());
});

self.addEventListener('message', (event) => {
  if (event.data === 'update') self.skipWaiting();
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== location.origin) return;
  event.respondWith((async () => {
    // The page's links differ in their query only: index.html?keys=... is index.html, and
    // so is the site's folder itself.
    const cache = await caches.open(kCache);
    const kept = (await cache.match(request, { ignoreSearch: true })) ??
                 (request.mode === 'navigate' ? await cache.match('index.html') : undefined);
    return kept ?? fetch(request);
  })());
});
