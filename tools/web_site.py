#!/usr/bin/python3
"""Puts the browser page together: the files a browser fetches, and nothing else of the build.

    /usr/bin/python3 tools/web_site.py GAME_DIR SITE_DIR

GAME_DIR holds what Emscripten built (kelvra.html, .js, .wasm, .data). SITE_DIR is emptied and
gets those, the web app manifest, the icons and the service worker, which is written from
web/sw.js with the list of the other files and a hash of their names and bytes: a build that
differs in any byte has a worker, and so an offline cache, of its own.
"""

import glob
import hashlib
import json
import os
import shutil
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
WEB = os.path.join(ROOT, "web")
GAME_FILES = ("kelvra.html", "kelvra.js", "kelvra.wasm", "kelvra.data")
PAGE = "kelvra.html"
WORKER = "sw.js"


def page_files():
    """The page's own files beside the game's, as paths inside web/."""
    icons = sorted(os.path.relpath(p, WEB) for p in glob.glob(os.path.join(WEB, "icons", "*.png")))
    return ["kelvra.webmanifest"] + icons


def site_files():
    """Every file of the site but the worker, as the page names them."""
    return list(GAME_FILES) + page_files()


def build_hash(site):
    digest = hashlib.sha256()
    for name in site_files():
        with open(os.path.join(site, name), "rb") as f:
            data = f.read()
        digest.update(b"%s\0%d\0" % (name.encode(), len(data)))
        digest.update(data)
    return digest.hexdigest()[:16]


def assemble(game, site):
    """Builds the site in SITE_DIR; returns the build's hash."""
    if os.path.isdir(site):
        shutil.rmtree(site)
    os.makedirs(os.path.join(site, "icons"))
    for name in GAME_FILES:
        shutil.copyfile(os.path.join(game, name), os.path.join(site, name))
    for name in page_files():
        shutil.copyfile(os.path.join(WEB, name), os.path.join(site, name))
    built = build_hash(site)
    with open(os.path.join(WEB, WORKER)) as template:
        worker = template.read()
    worker = worker.replace("@BUILD_HASH@", built).replace("@FILES@", json.dumps(site_files()))
    with open(os.path.join(site, WORKER), "w") as out:
        out.write(worker)
    return built


def main(argv):
    if len(argv) != 3:
        sys.exit(__doc__.strip().split("\n\n")[1])
    print("site %s, build %s" % (argv[2], assemble(argv[1], argv[2])))


if __name__ == "__main__":
    main(sys.argv)
