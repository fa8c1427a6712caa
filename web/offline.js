// The site kept offline by its service worker (sw.js). When a new version of the site is
// ready to take over, `offer(update)` is called; update() lets it, and loads the new page.
export async function keepOffline(offer) {
  const workers = navigator.serviceWorker;
  if (!workers) return;
  let updating = false;
  const ready = (worker) => {
    if (!worker || !workers.controller) return;  // the first visit's own
    offer(() => {
      updating = true;
      worker.postMessage('update');
    });
  };
  workers.addEventListener('controllerchange', () => {
    if (updating) location.reload();
  });
  try {
    const registration = await workers.register('sw.js');
    ready(registration.waiting);
    registration.addEventListener('updatefound', () => {
      const worker = registration.installing;
      worker?.addEventListener('statechange', () => {
        if (worker.state === 'installed') ready(worker);
      });
    });
  } catch (e) {
    console.warn('the page cannot be kept offline:', e);
  }
}
