#!/usr/bin/python3
"""The browser build's cost to a player: load to menu, and the download's size.

    /usr/bin/python3 bench/web_bench.py build-web [OTHER_BUILD ...] [LOADS]

Load to menu: the page opened LOADS times (default 9), each time in a fresh headless Chromium
with an empty profile, from a server on 127.0.0.1; the time runs from the start of the page's
navigation to the moment the game first puts the menu's pixels on its canvas. Each frame the
game presents is hashed in the page and timed by the page's own clock, and the menu is known by
the hash of the frame composed from the committed pictures. Then the same from the offline
cache: one visit fills a profile's service worker, the server stops, and each of LOADS fresh
Chromium processes opens the page on a copy of that profile. Sizes: each file of the site as
served, and gzipped at level 9, as a server that compresses would send it.
"""

import gzip
import os
import shutil
import statistics
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "web"))
import webgame  # noqa: E402
import xgame  # noqa: E402

# In the page, before its own scripts: the first presents on a canvas, timed, and their hashes.
PRESENTS = """
(() => {
  const put = CanvasRenderingContext2D.prototype.putImageData;
  window.kelvraPresents = [];
  CanvasRenderingContext2D.prototype.putImageData = function (image, ...rest) {
    const result = put.call(this, image, ...rest);
    // Timed at once, hashed later: the copy costs the game far less than a hash would.
    if (window.kelvraPresents.length < 8) {
      window.kelvraPresents.push([performance.now(), image.data.slice()]);
    }
    return result;
  };
  window.kelvraHashes = () => window.kelvraPresents.map(([at, bytes]) => [at, fnv(bytes)]);
  function fnv(bytes) {
    let h = 0x811c9dc5;
    for (let i = 0; i < bytes.length; i++) h = Math.imul(h ^ bytes[i], 0x01000193) >>> 0;
    return h;
  }
})();
"""


def fnv(data):
    h = 0x811c9dc5
    for byte in data:
        h = ((h ^ byte) * 0x01000193) & 0xFFFFFFFF
    return h


def load_to_menu(url, menu_hash, profile=None):
    chromium = webgame.Chromium(profile=profile)
    try:
        chromium.call("Page.enable")
        chromium.call("Page.addScriptToEvaluateOnNewDocument", source=PRESENTS)
        chromium.call("Page.navigate", url=url)
        for _ in range(1000):
            presents = chromium.evaluate("window.kelvraHashes ? kelvraHashes() : []")
            menu = [at for at, h in presents if h == menu_hash]
            if menu:
                return menu[0]
            chromium.evaluate("new Promise(done => setTimeout(done, 10))", await_promise=True)
        raise RuntimeError("the menu never came; presents: %s" % presents)
    finally:
        chromium.close()


def fill_offline_cache(url, profile):
    """One visit, until the service worker keeps every file of the page."""
    chromium = webgame.Chromium(profile=profile)
    try:
        chromium.call("Page.navigate", url=url)
        wanted = len(webgame.web_site.site_files())
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            kept = chromium.evaluate(
                "(async () => { if (!navigator.serviceWorker || !navigator.serviceWorker.controller)"
                " return 0; let n = 0; for (const k of await caches.keys())"
                " n += (await (await caches.open(k)).keys()).length; return n; })()", await_promise=True)
            if kept == wanted:
                return
            chromium.evaluate("new Promise(done => setTimeout(done, 50))", await_promise=True)
        raise RuntimeError("the service worker kept %s of %d files" % (kept, wanted))
    finally:
        chromium.close()


def report(what, times):
    print("%s, %d fresh loads: median %.0f ms (min %.0f, max %.0f)"
          % (what, len(times), statistics.median(times), min(times), max(times)))


def main():
    build = sys.argv[1]
    site = webgame.site(build)
    loads = int(sys.argv[2]) if len(sys.argv) > 2 else 9
    art = xgame.Art(os.path.join(HERE, "..", "assets"))
    menu_hash = fnv(art.menu.convert("RGBA").tobytes())
    server = webgame.Server(site)
    url = server.base + "kelvra.html"
    scratch = tempfile.mkdtemp(prefix="kelvra-bench-")
    try:
        times = [load_to_menu(url, menu_hash) for _ in range(loads)]
        filled = os.path.join(scratch, "filled")
        fill_offline_cache(url, filled)
        server.close()
        server = None
        offline = []
        for n in range(loads):
            profile = os.path.join(scratch, "load-%d" % n)
            # Without the running browser's lock files, which an ended one leaves behind.
            shutil.copytree(filled, profile, symlinks=True,
                            ignore=shutil.ignore_patterns("Singleton*", "DevToolsActivePort"))
            offline.append(load_to_menu(url, menu_hash, profile))
    finally:
        if server is not None:
            server.close()
        shutil.rmtree(scratch, ignore_errors=True)
    report("load to menu over loopback", times)
    report("load to menu from the offline cache, server stopped", offline)
    print("%-28s %10s %10s" % ("file", "bytes", "gzip -9"))
    total, total_gz = 0, 0
    for name in webgame.web_site.site_files() + [webgame.web_site.WORKER]:
        with open(os.path.join(site, name), "rb") as f:
            data = f.read()
        packed = len(gzip.compress(data, 9))
        total, total_gz = total + len(data), total_gz + packed
        print("%-28s %10d %10d" % (name, len(data), packed))
    print("%-28s %10d %10d" % ("all", total, total_gz))


if __name__ == "__main__":
    main()
