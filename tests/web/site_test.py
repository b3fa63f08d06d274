#!/usr/bin/python3
"""The browser build's site as files: what a host serves, what the pack holds, and that a
build is a function of its sources alone.

    /usr/bin/python3 tests/web/site_test.py build-web [TestCase ...]

The server is the one `make serve-web` runs (tools/web_server.py), started as that does.
"""

import gzip
import hashlib
import json
import os
import subprocess
import sys
import tempfile
import unittest
import urllib.request

import brotli

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, "..", "..")
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
sys.path.insert(0, os.path.join(ROOT, "tools"))
import web_site  # noqa: E402
import xgame  # noqa: E402

ASSETS = os.path.join(ROOT, "assets")
BUILD_DIR = ""  # the browser build under test
SITE = ""  # its site folder


def site_listing(site):
    """Every file of a site folder, with its bytes' hash."""
    listing = {}
    for folder, _, names in os.walk(site):
        for name in names:
            path = os.path.join(folder, name)
            with open(path, "rb") as f:
                listing[os.path.relpath(path, site)] = hashlib.sha256(f.read()).hexdigest()
    return listing


class ServedCompressedTest(unittest.TestCase):
    # What a browser says it takes, and the encoding each file must then come in.
    CASES = (
        ("br, gzip, deflate", "br"),
        ("gzip, deflate", "gzip"),
        ("gzip;q=0, br", "br"),
        ("br;q=0, gzip", "gzip"),
        ("identity", None),
        (None, None),
    )
    # Files that compress well, and so must never go out whole to a browser that takes either.
    COMPRESSIBLE = ("kelvra.html", "kelvra.js", "kelvra.wasm", "sw.js", "kelvra.webmanifest")

    @classmethod
    def setUpClass(cls):
        # As `make serve-web` runs it, on a port the system picks.
        cls.server = subprocess.Popen(
            ["/usr/bin/python3", os.path.join(ROOT, "tools", "web_server.py"), SITE, "0"],
            stdout=subprocess.PIPE, text=True, preexec_fn=xgame._end_with_parent)
        line = cls.server.stdout.readline()
        cls.base = line.split(" at ")[1].rsplit("/", 1)[0] + "/"

    @classmethod
    def tearDownClass(cls):
        cls.server.terminate()
        cls.server.wait()

    def get(self, name, accept):
        request = urllib.request.Request(self.base + name)
        if accept is not None:
            request.add_header("Accept-Encoding", accept)
        with urllib.request.urlopen(request, timeout=30) as response:
            return response.headers, response.read()

    def test_each_file_comes_in_the_encoding_asked_for_and_decodes_to_its_bytes(self):
        for name in web_site.site_files() + web_site.language_packs(SITE) + [web_site.WORKER]:
            with open(os.path.join(SITE, name), "rb") as f:
                whole = f.read()
            for accept, wanted in self.CASES:
                with self.subTest(name=name, accept=accept):
                    headers, body = self.get(name, accept)
                    encoding = headers.get("Content-Encoding")
                    if name in self.COMPRESSIBLE or encoding is not None:
                        self.assertEqual(encoding, wanted)
                    self.assertIn("Accept-Encoding", headers.get("Vary", ""))
                    self.assertEqual(int(headers["Content-Length"]), len(body))
                    if encoding == "br":
                        body = brotli.decompress(body)
                    elif encoding == "gzip":
                        body = gzip.decompress(body)
                    self.assertEqual(body, whole)
                    if encoding is not None:
                        self.assertLess(int(headers["Content-Length"]), len(whole))

    def test_types_and_what_is_not_served(self):
        for name, kind in (("kelvra.html", "text/html"), ("kelvra.wasm", "application/wasm"),
                           ("kelvra.js", "text/javascript"), ("sw.js", "text/javascript")):
            with self.subTest(name=name):
                self.assertTrue(self.get(name, "br")[0]["Content-Type"].startswith(kind))
        # The compressed copies only under their files' names; nothing outside the site.
        for name in ("kelvra.js.br", "kelvra.wasm.gz", "../game/kelvra.js", "nothing-here.txt"):
            with self.subTest(name=name):
                with self.assertRaises(urllib.error.HTTPError) as refused:
                    self.get(name, "br, gzip")
                self.assertEqual(refused.exception.code, 404)


class DataPackTest(unittest.TestCase):
    def unpacked(self, name):
        with open(os.path.join(SITE, name), "rb") as f:
            data = f.read()
        # One line of JSON, [[name, size], ...], then the files' bytes in that order.
        head, _, body = data.partition(b"\n")
        index = json.loads(head)
        self.assertEqual(sum(size for _, size in index), len(body), name)
        return web_site.unpack(data)

    def test_the_shared_pack_and_each_languages_hold_its_data_files_as_committed(self):
        languages = sorted(name for name in os.listdir(ASSETS) if os.path.isdir(os.path.join(ASSETS, name)))
        shared = self.unpacked("kelvra.data")
        # (the language's code, its data folder): English's is assets/ itself.
        for code, folder in [("en", ASSETS)] + [(code, os.path.join(ASSETS, code)) for code in languages]:
            with self.subTest(language=code):
                own = self.unpacked("kelvra-%s.data" % code) if languages else {}
                self.assertEqual(set(own) & set(shared), set(), "a file in both packs")
                files = dict(shared, **own)
                self.assertEqual(sorted(files), sorted(xgame.PICTURES + ("lungimi.in",)))
                for name in xgame.PICTURES + ("lungimi.in",):
                    with open(os.path.join(folder, name), "rb") as f:
                        self.assertTrue(files[name] == f.read(), "%s: not the committed bytes" % name)
        if languages:
            # Only the pictures with words come in a language's pack, and every language has them.
            self.assertEqual(sorted(self.unpacked("kelvra-en.data")), ["background.png", "game_over.png", "help.png"])
            self.assertEqual(web_site.language_packs(SITE), sorted(["kelvra-en.data"] + ["kelvra-%s.data" % c for c in languages]))

    def test_the_page_knows_each_download_by_its_size_and_hash(self):
        with open(os.path.join(SITE, "kelvra.html")) as f:
            page = f.read()
        written = page.split('<script type="application/json" id="downloads">', 1)[1].split("</script>", 1)[0]
        downloads = json.loads(written)
        self.assertEqual(sorted(downloads), sorted(list(web_site.DOWNLOADS) + web_site.language_packs(SITE)))
        for name, wanted in downloads.items():
            with open(os.path.join(SITE, name), "rb") as f:
                data = f.read()
            self.assertEqual(wanted, {"size": len(data), "sha256": hashlib.sha256(data).hexdigest()})
        self.assertIn('data-build="%s"' % web_site.build_hash(SITE), page)


class ReproducibleTest(unittest.TestCase):
    def test_a_second_build_in_another_folder_gives_the_same_site(self):
        # The same sources built again from scratch, in a folder of another name and depth.
        with tempfile.TemporaryDirectory(prefix="again-", dir=BUILD_DIR) as scratch:
            again = os.path.join(scratch, "elsewhere", "build-web")
            subprocess.run(["make", "-C", ROOT, "--no-print-directory", "web", "WEB_BUILD=" + again],
                           check=True, stdout=subprocess.DEVNULL)
            first, second = site_listing(SITE), site_listing(web_site_folder(again))
        self.assertEqual(sorted(first), sorted(second))
        differ = [name for name in first if first[name] != second[name]]
        self.assertEqual(differ, [], "these files differ between the two builds")


def web_site_folder(build):
    return os.path.join(build, "site")


if __name__ == "__main__":
    if len(sys.argv) < 2 or not os.path.isdir(sys.argv[1]):
        sys.exit("usage: site_test.py BUILD_DIR [TestCase ...]")
    BUILD_DIR = os.path.abspath(sys.argv.pop(1))
    SITE = web_site_folder(BUILD_DIR)
    unittest.main(verbosity=2)
