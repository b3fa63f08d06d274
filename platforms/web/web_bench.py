#!/usr/bin/python3
"""The browser build's cost to a player: load to menu on a phone's network, the idle menu's
main-thread time, and the bytes sent.

    /usr/bin/python3 platforms/web/web_bench.py build-web [OTHER_BUILD ...] [--loads N]

Each build's site is served by tools/web_server.py, compressed as a static host serves it.

Phone model: headless Chromium at 412 x 823 CSS pixels, scale 2.625, mobile, with touch, its
CPU slowed 4x (Emulation.setCPUThrottlingRate), and a server that gives every response a
150 ms wait and shares 1.6 Mbit/s among all the responses under way (DevTools' own network
throttling does not slow a service worker's fetches). First visit: a fresh profile for each
of N loads (default 5). Second visit: one first visit fills a profile and its service worker
keeps the files; each of N fresh Chromium processes opens the page on a copy of that profile,
the slow server still up. The profiles are in memory (/dev/shm) where the machine has it. The
time runs from the start of the navigation to the moment the game first puts the menu's
pixels on its canvas: each frame the game presents is timed by the page's own clock and
hashed in a worker of the page's, and the menu is known by the hash of the frame composed
from the committed pictures. The same, unslowed, over loopback on a desktop-sized
page, for comparison.

Idle menu: the page loaded and left on its menu; Chromium's own count of the main thread's
busy time (Performance.getMetrics, TaskDuration) over 5 s, per second, unslowed and at 4x.

Bytes: each file of the site, as it is, gzipped (-9) and in Brotli (11), and what the server
sends to a browser that takes Brotli.

Languages: what the server sends in one first visit, counted by the server, from the
navigation until the service worker keeps the page's files: in English, and in each of the
languages on the command line (--languages, default ro), asked by the address (?lang=); against
the difference between that language's pictures and English's. A build without language packs
is English only. With several builds, the first one's visit in each language is set against
each other build's in English, as the page was before it had languages.
"""

import argparse
import brotli
import gzip
import os
import shutil
import statistics
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "web"))
import webgame  # noqa: E402
import xgame  # noqa: E402

PHONE = dict(width=412, height=823, deviceScaleFactor=2.625, mobile=True)
PHONE_CPU = 4
PHONE_WAIT = 0.150
PHONE_RATE = 1_600_000
IDLE_SECONDS = 5.0

# In the page, before its own scripts: the first presents on a canvas, timed, and their hashes.
# The hashing is a worker's: on the page's own thread it would take the slowed phone's time from
# the game it times (a frame is 1.9 MB), as the page's thread is the one that runs the game.
PRESENTS = """
(() => {
  const put = CanvasRenderingContext2D.prototype.putImageData;
  const hasher = new Worker(URL.createObjectURL(new Blob([`
    onmessage = (event) => {
      const bytes = new Uint8Array(event.data.pixels);
      let h = 0x811c9dc5;
      for (let i = 0; i < bytes.length; i++) h = Math.imul(h ^ bytes[i], 0x01000193) >>> 0;
      postMessage({ index: event.data.index, hash: h });
    };`], { type: 'text/javascript' })));
  const presents = [];
  hasher.onmessage = (event) => { presents[event.data.index][1] = event.data.hash; };
  CanvasRenderingContext2D.prototype.putImageData = function (image, ...rest) {
    const result = put.call(this, image, ...rest);
    // Timed at once; the copy is handed over whole, so the page keeps nothing of it.
    if (presents.length < 8) {
      const pixels = image.data.slice().buffer;
      presents.push([performance.now(), null]);
      hasher.postMessage({ index: presents.length - 1, pixels }, [pixels]);
    }
    return result;
  };
  window.kelvraHashes = () => presents.filter((present) => present[1] !== null);
})();
"""


def fnv(data):
    h = 0x811c9dc5
    for byte in data:
        h = ((h ^ byte) * 0x01000193) & 0xFFFFFFFF
    return h


def open_chromium(profile, phone, cpu, languages="en-US,en"):
    chromium = webgame.Chromium(profile=profile)
    # The browser's languages, whatever the machine's locale: the menu looked for is English's.
    agent = chromium.call("Browser.getVersion")["userAgent"]
    chromium.call("Emulation.setUserAgentOverride", userAgent=agent, acceptLanguage=languages)
    chromium.call("Page.enable")
    chromium.call("Performance.enable")
    if phone:
        chromium.call("Emulation.setTouchEmulationEnabled", enabled=True, maxTouchPoints=5)
        chromium.call("Emulation.setDeviceMetricsOverride", **PHONE)
    else:
        chromium.call("Emulation.setDeviceMetricsOverride", **webgame.DESKTOP)
    chromium.call("Emulation.setCPUThrottlingRate", rate=cpu)
    return chromium


def wait_menu(chromium, menu_hash):
    """The page's clock when the menu first came; the page is asked every 10 ms, each time in
    one short task of its thread."""
    for _ in range(3000):
        presents = chromium.evaluate("window.kelvraHashes ? kelvraHashes() : []")
        menu = [at for at, h in presents if h == menu_hash]
        if menu:
            return menu[0]
        time.sleep(0.01)  # the polling interval
    raise RuntimeError("the menu never came")


def load_to_menu(url, menu_hash, profile=None, phone=False, cpu=1, idle=False):
    """Load to menu in ms; with idle, also the main thread's busy seconds per second after."""
    chromium = open_chromium(profile, phone, cpu)
    try:
        chromium.call("Page.addScriptToEvaluateOnNewDocument", source=PRESENTS)
        chromium.call("Page.navigate", url=url)
        at = wait_menu(chromium, menu_hash)
        if not idle:
            return at
        time.sleep(1.0)  # the start's own work done
        before = busy(chromium)
        started = time.monotonic()
        time.sleep(IDLE_SECONDS)
        return at, (busy(chromium) - before) / (time.monotonic() - started)
    finally:
        chromium.close()


def busy(chromium):
    metrics = chromium.call("Performance.getMetrics")["metrics"]
    return next(m["value"] for m in metrics if m["name"] == "TaskDuration")


def kept_files(site, code="en"):
    """How many files the worker keeps after one visit in language `code`: every file of the
    site, the language's pictures when they come in a pack of their own, and its words when
    they come in a file of their own (English's are in the page)."""
    return (len(webgame.web_site.site_files()) + ("kelvra-en.data" in webgame.web_site.language_packs(site))
            + ("words-%s.json" % code in webgame.web_site.words_files(site)))


def fill_offline_cache(url, profile, phone, cpu, wanted):
    """One visit, until the service worker keeps `wanted` files."""
    chromium = open_chromium(profile, phone, cpu)
    try:
        chromium.call("Page.navigate", url=url)
        deadline = time.monotonic() + 120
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


def visits(site, menu_hash, loads, scratch, phone):
    """(first visits, second visits) in ms, on the phone model or unslowed."""
    wait, rate, cpu = (PHONE_WAIT, PHONE_RATE, PHONE_CPU) if phone else (0.0, 0, 1)
    server = webgame.Server(site, wait=wait, rate=rate)
    url = server.base + "kelvra.html"
    try:
        first = [load_to_menu(url, menu_hash, phone=phone, cpu=cpu) for _ in range(loads)]
        filled = os.path.join(scratch, "filled")
        shutil.rmtree(filled, ignore_errors=True)
        fill_offline_cache(url, filled, phone, cpu, kept_files(site))
        second = []
        for n in range(loads):
            profile = os.path.join(scratch, "load-%d" % n)
            shutil.rmtree(profile, ignore_errors=True)
            # Without the running browser's lock files, which an ended one leaves behind.
            shutil.copytree(filled, profile, symlinks=True,
                            ignore=shutil.ignore_patterns("Singleton*", "DevToolsActivePort"))
            second.append(load_to_menu(url, menu_hash, profile, phone=phone, cpu=cpu))
        return first, second
    finally:
        server.close()


def idle(site, menu_hash, cpu):
    server = webgame.Server(site)
    try:
        return load_to_menu(server.base + "kelvra.html", menu_hash, cpu=cpu, idle=True)[1]
    finally:
        server.close()


def first_visit_sent(site, query, scratch, code="en"):
    """The bytes the server sends in one first visit in language `code`, until the worker keeps
    the page's files (the language's pack and words among them)."""
    server = webgame.Server(site)
    profile = os.path.join(scratch, "visit")
    shutil.rmtree(profile, ignore_errors=True)
    try:
        # The language's pack in place of English's, and its words.
        fill_offline_cache(server.base + "kelvra.html" + query, profile, False, 1, kept_files(site, code))
        return server.link.sent
    finally:
        server.close()


def languages(site, wanted, scratch):
    """The bytes sent in a first visit: {"en": ..., code: ...}, and each language against English."""
    packs = webgame.web_site.language_packs(site)
    sent = {"en": first_visit_sent(site, "", scratch)}
    print("first visit, in English:  %9d bytes sent" % sent["en"], flush=True)
    if "kelvra-en.data" not in packs:
        return sent
    for code in wanted:
        sent[code] = first_visit_sent(site, "?lang=" + code, scratch, code)
        print("first visit, in %-8s  %9d bytes sent: %+d against this build's English; its pictures"
              " differ by %+d bytes" % (code + ":", sent[code], sent[code] - sent["en"],
                                        pictures_differ(site, code)), flush=True)
    return sent


def pictures_differ(site, code):
    return (os.path.getsize(os.path.join(site, "kelvra-%s.data" % code))
            - os.path.getsize(os.path.join(site, "kelvra-en.data")))


def against_other_builds(first, sent):
    """The first build's visits in each language against every other build's in English."""
    for build in list(sent)[1:]:
        for code in [c for c in sent[first] if c != "en"]:
            grew = sent[first][code] - sent[build]["en"]
            differ = pictures_differ(webgame.site(first), code)
            print("first visit, %s in %s against %s in English: %+d bytes; its pictures differ by %+d"
                  " bytes: %s" % (first, code, build, grew, differ,
                                  "within" if grew <= max(differ, 0) else "over by %d" % (grew - max(differ, 0))))


def median(times):
    return "median %5.0f ms (min %5.0f, max %5.0f)" % (statistics.median(times), min(times), max(times))


def sizes(site):
    def row(name):
        path = os.path.join(site, name)
        with open(path, "rb") as f:
            data = f.read()
        sent = os.path.getsize(path + ".br") if os.path.exists(path + ".br") else len(data)
        return [len(data), len(gzip.compress(data, 9)), len(brotli.compress(data, quality=11)), sent]

    print("%-26s %9s %9s %9s %9s" % ("file", "bytes", "gzip -9", "brotli", "sent"))
    totals = [0, 0, 0, 0]
    for name in webgame.web_site.site_files() + [webgame.web_site.WORKER]:
        cells = row(name)
        totals = [t + r for t, r in zip(totals, cells)]
        print("%-26s %9d %9d %9d %9d" % tuple([name] + cells))
    print("%-26s %9d %9d %9d %9d" % tuple(["all"] + totals))
    # Each language's pictures with words, of which a visit fetches one.
    for name in webgame.web_site.language_packs(site):
        print("%-26s %9d %9d %9d %9d" % tuple([name] + row(name)))


def main():
    parser = argparse.ArgumentParser(description=__doc__.strip().split("\n\n")[0])
    parser.add_argument("builds", nargs="+")
    parser.add_argument("--loads", type=int, default=5)
    parser.add_argument("--languages", default="ro", help="languages, by code, comma-separated")
    options = parser.parse_args()
    art = xgame.Art(os.path.join(HERE, "..", "..", "assets"))
    menu_hash = fnv(art.menu.convert("RGBA").tobytes())
    # Every browser profile, and so the offline cache a second visit reads, in memory where the
    # machine has it: a phone reads its own storage in a few milliseconds, and this machine's
    # disk, shared with whatever else it runs, would time itself, not the page.
    if os.path.isdir("/dev/shm") and os.access("/dev/shm", os.W_OK):
        tempfile.tempdir = "/dev/shm"
    scratch = tempfile.mkdtemp(prefix="kelvra-bench-")
    sent = {}
    try:
        for build in options.builds:
            site = webgame.site(build)
            print("== %s" % build, flush=True)
            sent[build] = languages(site, options.languages.split(","), scratch)
            first, second = visits(site, menu_hash, options.loads, scratch, phone=True)
            print("phone model, first visit,  %d loads: %s" % (len(first), median(first)))
            print("phone model, second visit, %d loads: %s" % (len(second), median(second)), flush=True)
            first, second = visits(site, menu_hash, options.loads, scratch, phone=False)
            print("loopback,    first visit,  %d loads: %s" % (len(first), median(first)))
            print("loopback,    second visit, %d loads: %s" % (len(second), median(second)), flush=True)
            for cpu in (1, PHONE_CPU):
                print("idle menu, CPU /%d: main thread busy %.3f s per second"
                      % (cpu, idle(site, menu_hash, cpu)), flush=True)
            sizes(site)
        against_other_builds(options.builds[0], sent)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    main()
