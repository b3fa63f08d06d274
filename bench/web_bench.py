#!/usr/bin/python3
"""The browser build's cost to a player: load to menu, and the download's size.

    /usr/bin/python3 bench/web_bench.py build-web [OTHER_BUILD ...] [LOADS]

Load to menu: the page opened LOADS times (default 9), each time in a fresh headless Chromium
with an empty profile, from a server on 127.0.0.1; the time runs from the start of the page's
navigation to the moment the game first puts the menu's pixels on its canvas. Each frame the
game presents is hashed in the page and timed by the page's own clock, and the menu is known by
the hash of the frame composed from the committed pictures. Sizes: each file as served, and
gzipped at level 9, as a server that compresses would send it. With more than one build (say
one before a change and one after), their loads take turns, so that all see the same machine.
"""

import gzip
import os
import statistics
import sys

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


def load_to_menu(url, menu_hash):
    chromium = webgame.Chromium()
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


def main():
    builds = [a for a in sys.argv[1:] if not a.isdigit()]
    counts = [int(a) for a in sys.argv[1:] if a.isdigit()]
    loads = counts[0] if counts else 9
    if not builds:
        sys.exit("usage: web_bench.py BUILD_DIR [OTHER_BUILD_DIR ...] [LOADS]")
    art = xgame.Art(os.path.join(HERE, "..", "assets"))
    menu_hash = fnv(art.menu.convert("RGBA").tobytes())
    servers = [webgame.Server(build) for build in builds]
    times = [[] for _ in builds]
    try:
        for _ in range(loads):
            for server, taken in zip(servers, times):
                taken.append(load_to_menu(server.base + "kelvra.html", menu_hash))
    finally:
        for server in servers:
            server.close()
    for build, taken in zip(builds, times):
        print("%s: load to menu over loopback, %d fresh loads: median %.0f ms (min %.0f, max %.0f)"
              % (build, loads, statistics.median(taken), min(taken), max(taken)))
        print("%-12s %10s %10s" % ("file", "bytes", "gzip -9"))
        total, total_gz = 0, 0
        for name in webgame.PAGE_FILES:
            with open(os.path.join(build, name), "rb") as f:
                data = f.read()
            packed = len(gzip.compress(data, 9))
            total, total_gz = total + len(data), total_gz + packed
            print("%-12s %10d %10d" % (name, len(data), packed))
        print("%-12s %10d %10d" % ("all", total, total_gz))


if __name__ == "__main__":
    main()
