// Keeps the page's files so that the game loads and plays without the network. The build
// writes in the list of files and a hash of their content: a new build is a new worker with a
// cache of its own, which replaces the old one whole, so a page never mixes two builds.
'use strict';
const BUILD = '@BUILD_HASH@';
const FILES = @FILES@;
const CACHE = 'kelvra-' + BUILD;

// A language's pictures and the page's words in it: kept only once a page has played that
// language (the page fetches its one language and hands it over), never fetched for every
// language.
const LANGUAGE_FILE = /^(kelvra-[A-Za-z0-9_@]+\.data|words-[A-Za-z0-9_@]+\.json)$/;

// The language files that earlier builds' caches keep: the languages played before this build.
function playedBefore() {
  return caches.keys()
    .then((names) => Promise.all(names.filter((name) => name.startsWith('kelvra-') && name !== CACHE)
      .map((name) => caches.open(name).then((cache) => cache.keys()))))
    .then((lists) => [].concat(...lists).map((request) => new URL(request.url).pathname.split('/').pop()))
    .then((files) => files.filter((file, i) => LANGUAGE_FILE.test(file) && files.indexOf(file) === i));
}

// The page puts the files it fetched itself into this cache before it asks for the worker,
// checked against this build's hashes; the worker fetches only the ones still missing, and
// this build's packs and words of the languages played before, so that an update keeps them
// offline.
self.addEventListener('install', (event) => {
  // 'reload': straight from the server, never from the browser's HTTP cache of an older build.
  const keep = (cache, file) => cache.match(file, { ignoreSearch: true })
    .then((kept) => kept || cache.add(new Request(file, { cache: 'reload' })));
  event.waitUntil(Promise.all([caches.open(CACHE), playedBefore()])
    .then(([cache, played]) => Promise.all(FILES.map((file) => keep(cache, file))
      // A language this build no longer has is no reason to keep the old build.
      .concat(played.map((file) => keep(cache, file).catch(() => {})))))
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
