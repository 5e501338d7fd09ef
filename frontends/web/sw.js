// The page's service worker: it keeps the page, the program and the bundled
// model from the first visit, and each of the conversion's files once the
// page has used it, so that the page runs, converts and runs the bundled
// model again without the network. The build writes the version, a hash of
// the site's files: a new build is a new cache, and the old one goes.
'use strict';
const kVersion = '@SITE_VERSION@';
const kCache = 'spin3ds-' + kVersion;
const kFirstVisit = ['./', 'index.html', 'page.js', 'spin3ds.js', 'spin3ds.wasm', '@MODEL_FILE@'];

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(kCache).then((cache) => cache.addAll(kFirstVisit)).then(() => self.skipWaiting()));
});

// The page that registered the worker is served by it at once, so that
// what it fetches from now on, the conversion's files too, is kept.
self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
      .then((names) => Promise.all(names.filter((n) => n.startsWith('spin3ds-') && n !== kCache)
          .map((n) => caches.delete(n))))
      .then(() => self.clients.claim()));
});

// Kept files first; anything else from the network, and kept if it came.
// A page with a query (the test mode's) is the same page.
self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== location.origin) return;
  const navigation = request.mode === 'navigate';
  event.respondWith(caches.open(kCache).then((cache) =>
    cache.match(request, {ignoreSearch: navigation}).then((kept) => kept || fetch(request).then((response) => {
      if (response.ok && !navigation) cache.put(request, response.clone());
      return response;
    }))));
});
