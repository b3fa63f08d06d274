#!/usr/bin/python3
"""Puts the browser page together: the game's data pack, and the files a browser fetches.

    /usr/bin/python3 platforms/web/web_site.py pack OUT.data FILE ...
    /usr/bin/python3 platforms/web/web_site.py GAME_DIR SITE_DIR [LICENSES_DIR]

pack: the game's data files (the pictures and the lengths file) in one file that the page
fetches and places, by their bare names, in the game's working folder, each as committed (the
pictures are stored as small as art/generate.sh makes them). The pack is one line of JSON,
[[name, size], ...], a newline, then each file's bytes in that order. A second pack (the
pictures of one language, say) is made the same way.

GAME_DIR holds what the build made (kelvra.html, .js, .wasm, .data, and a kelvra-<code>.data
per language, with that language's pictures, and a words-<code>.json per language but English,
with the page's own words in it). SITE_DIR is emptied and gets those, the web app
manifest, the icons, a licenses/ folder (the game's LICENSE.txt as kelvra.txt, and the
licences in LICENSES_DIR of what the WebAssembly carries) and the service worker, which is written from
platforms/web/sw.js with the list of the other files and a hash of their names and bytes: a build that
differs in any byte has a worker, and so an offline cache, of its own. The page learns the
size and SHA-256 of each file it may fetch, for its progress bar and for handing what it fetched
to the worker; the language packs among them are the languages it offers. The worker fetches
no language pack nor words file itself: it keeps the ones the page fetched, so a first visit
does not grow with the number of languages. Each file that compresses gets a gzip and a Brotli copy beside it (NAME.gz,
NAME.br), for a server that sends them as they are (tools/web_server.py, `make serve-web`).
Everything is a function of the inputs' bytes alone: two builds of one commit, in any folders,
give the same site.
"""

import glob
import gzip
import hashlib
import json
import os
import re
import shutil
import sys

WEB = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(WEB))
GAME_FILES = ("kelvra.html", "kelvra.js", "kelvra.wasm", "kelvra.data")
PAGE = "kelvra.html"
WORKER = "sw.js"
# What the page fetches itself, with a progress bar, after the page.
DOWNLOADS = ("kelvra.js", "kelvra.wasm", "kelvra.data")
# Written into the page: the build's hash and the downloads' sizes and hashes.
BUILD_MARK = "@BUILD_HASH@"
DOWNLOADS_MARK = "@DOWNLOADS@"
LICENSES = "licenses"
# Compressed copies, each with the encoding a server names it by.
ENCODINGS = ((".br", "br"), (".gz", "gzip"))


def page_files():
    """The page's own files beside the game's, as paths inside this folder."""
    icons = sorted(os.path.relpath(p, WEB) for p in glob.glob(os.path.join(WEB, "icons", "*.png")))
    return ["kelvra.webmanifest"] + icons


def site_files():
    """Every file of the site but the worker and the language packs, as the page names them:
    what the worker keeps of every build."""
    return list(GAME_FILES) + page_files()


LANGUAGE_PACK = re.compile(r"^kelvra-([A-Za-z0-9_@]+)\.data$")


def language_packs(folder):
    """The language packs in a game's or a site's folder, by name."""
    return sorted(name for name in os.listdir(folder) if LANGUAGE_PACK.match(name))


WORDS_FILE = re.compile(r"^words-([A-Za-z0-9_@]+)\.json$")


def words_files(folder):
    """The languages' words files in a game's or a site's folder, by name: the page's words in
    each language but English, whose are in the page."""
    return sorted(name for name in os.listdir(folder) if WORDS_FILE.match(name))


def language_files(folder):
    """What the page fetches of one language: its pack and its words, of every language."""
    return language_packs(folder) + words_files(folder)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


# ---- The data pack ----

def pack(out, paths):
    contents = [read(p) for p in paths]
    index = [[os.path.basename(p), len(c)] for p, c in zip(paths, contents)]
    write(out, json.dumps(index, separators=(",", ":")).encode() + b"\n" + b"".join(contents))


def unpack(data):
    """The pack's files, as {name: bytes}."""
    head, _, body = data.partition(b"\n")
    files, at = {}, 0
    for name, size in json.loads(head):
        files[name] = body[at:at + size]
        at += size
    if at != len(body):
        raise ValueError("the pack holds %d bytes past its files" % (len(body) - at))
    return files


# ---- The site ----

def unmarked(page):
    """The page with the build's own marks in place of what was written for them."""
    page = re.sub(rb'data-build="[0-9a-f]{16}"', b'data-build="' + BUILD_MARK.encode() + b'"', page, count=1)
    return re.sub(rb'(<script type="application/json" id="downloads">)[^<]*(</script>)',
                  rb"\g<1>" + DOWNLOADS_MARK.encode() + rb"\g<2>", page, count=1)


def build_hash(site):
    """The hash of every file's name and bytes; of the page as it is before the build's hash
    and its downloads' sizes and hashes are written into it."""
    digest = hashlib.sha256()
    for name in site_files() + language_files(site):
        data = read(os.path.join(site, name))
        if name == PAGE:
            data = unmarked(data)
        digest.update(b"%s\0%d\0" % (name.encode(), len(data)))
        digest.update(data)
    return digest.hexdigest()[:16]


def compress(path):
    """NAME.gz and NAME.br beside NAME, where they are smaller; gzip's header carries no
    name or time, so the same bytes always give the same copy."""
    import brotli
    data = read(path)
    for suffix, packed in ((".gz", gzip.compress(data, 9, mtime=0)),
                           (".br", brotli.compress(data, quality=11))):
        if len(packed) < len(data) * 0.95:
            write(path + suffix, packed)


def assemble(game, site, licenses=None):
    """Builds the site in SITE_DIR; returns the build's hash."""
    if os.path.isdir(site):
        shutil.rmtree(site)
    os.makedirs(os.path.join(site, "icons"))
    # Read where they lie, never fetched by the page nor kept by the worker.
    os.makedirs(os.path.join(site, LICENSES))
    shutil.copyfile(os.path.join(ROOT, "LICENSE.txt"), os.path.join(site, LICENSES, "kelvra.txt"))
    for name in sorted(os.listdir(licenses)) if licenses else []:
        shutil.copyfile(os.path.join(licenses, name), os.path.join(site, LICENSES, name))
    for name in list(GAME_FILES) + language_files(game):
        shutil.copyfile(os.path.join(game, name), os.path.join(site, name))
    for name in page_files():
        shutil.copyfile(os.path.join(WEB, name), os.path.join(site, name))
    built = build_hash(site)
    downloads = {}
    for name in list(DOWNLOADS) + language_files(site):
        data = read(os.path.join(site, name))
        downloads[name] = {"size": len(data), "sha256": hashlib.sha256(data).hexdigest()}
    page = os.path.join(site, PAGE)
    html = read(page).decode()
    html = html.replace(BUILD_MARK, built).replace(DOWNLOADS_MARK, json.dumps(downloads, sort_keys=True))
    write(page, html.encode())
    worker = read(os.path.join(WEB, WORKER)).decode()
    worker = worker.replace(BUILD_MARK, built).replace("@FILES@", json.dumps(site_files()))
    write(os.path.join(site, WORKER), worker.encode())
    for name in site_files() + language_files(site) + [WORKER]:
        if not name.endswith(".png"):
            compress(os.path.join(site, name))
    return built


def main(argv):
    if len(argv) >= 3 and argv[1] == "pack":
        pack(argv[2], argv[3:])
        return
    if len(argv) not in (3, 4):
        sys.exit(__doc__.strip().split("\n\n")[1])
    print("site %s, build %s" % (argv[2], assemble(argv[1], argv[2], argv[3] if len(argv) == 4 else None)))


if __name__ == "__main__":
    main(sys.argv)
