// Keeps the page's files so that the game loads and plays without the network. The build
// writes in the list of files and a hash of their content: a new build is a new worker with a
// cache of its own, which replaces the old one whole, so a page never mixes two builds.
'use strict';
const BUILD = '@BUILD_HASH@';
const FILES = @FILES@;
const CACHE = 'kelvra-' + BUILD;

// The page puts the files it fetched itself into this cache before it asks for the worker,
// checked against this build's hashes; the worker fetches only the ones still missing.
self.addEventListener('install', (event) => {
  // 'reload': straight from the server, never from the browser's HTTP cache of an older build.
  event.waitUntil(caches.open(CACHE)
    .then((cache) => Promise.all(FILES.map((file) => cache.match(file, { ignoreSearch: true })
      .then((kept) => kept || cache.add(new Request(file, { cache: 'reload' }))))))
    .then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
    .then((names) => Promise.all(names.filter((name) => name.startsWith('kelvra-') && name !== CACHE)
      .map((name) => caches.delete(name))))
    .then(() => self.clients.claim()));
});

// The page's own files come from this build's cache; anything else goes to the network.
self.addEventListener('fetch', (event) => {
  if (event.request.method !== 'GET') return;
  event.respondWith(caches.open(CACHE)
    .then((cache) => cache.match(event.request, { ignoreSearch: true }))
    .then((kept) => kept || fetch(event.request)));
});
