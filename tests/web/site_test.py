#!/usr/bin/python3
"""The browser build's site as files: what a host serves, what the pack holds, and that a
build is a function of its sources alone.

    /usr/bin/python3 tests/web/site_test.py build-web [TestCase ...]

The server is the one `make serve-web` runs (tools/web_server.py), started as that does.
"""

import functools
import gettext
import gzip
import hashlib
import html.parser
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
sys.path.insert(0, os.path.join(ROOT, "platforms", "web"))
import page_words  # noqa: E402
import web_site  # noqa: E402
import xgame  # noqa: E402

ASSETS = os.path.join(ROOT, "assets")
PO = os.path.join(ROOT, "po")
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


@functools.lru_cache(maxsize=None)
def catalogue_words(code):
    """The page's words in language `code` as po/<code>.po translates them, read here with
    gettext from msgfmt's output, whatever the build did; English's are the module's."""
    if code == "en":
        return dict(page_words.WORDS)
    with tempfile.TemporaryDirectory() as tmp:
        mo = os.path.join(tmp, code + ".mo")
        subprocess.run(["msgfmt", "-o", mo, os.path.join(PO, code + ".po")], check=True)
        with open(mo, "rb") as f:
            catalogue = gettext.GNUTranslations(f)
    return {key: catalogue.gettext(english) for key, english in page_words.WORDS.items()}


def say(code, key, **values):
    """What the page must show for word `key` in language `code`, its {name}s filled in."""
    return catalogue_words(code)[key].format(**values)


def catalogue_codes():
    return sorted(name[:-3] for name in os.listdir(PO) if name.endswith(".po"))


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
        for name in web_site.site_files() + web_site.language_files(SITE) + [web_site.WORKER]:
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
        self.assertEqual(sorted(downloads), sorted(list(web_site.DOWNLOADS) + web_site.language_files(SITE)))
        for name, wanted in downloads.items():
            with open(os.path.join(SITE, name), "rb") as f:
                data = f.read()
            self.assertEqual(wanted, {"size": len(data), "sha256": hashlib.sha256(data).hexdigest()})
        self.assertIn('data-build="%s"' % web_site.build_hash(SITE), page)


class WordedElements(html.parser.HTMLParser):
    """Each element of a page that names a word: {(tag, "text" or attribute): (key, what the
    HTML says)}."""

    def __init__(self):
        super().__init__()
        self.found, self.open = {}, None

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        for name, key in attrs.items():
            if name.startswith("data-word-"):
                self.found[(tag, name[len("data-word-"):])] = (key, attrs.get(name[len("data-word-"):]))
        if "data-word" in attrs:
            self.open = (tag, attrs["data-word"])
            self.found[(tag, "text")] = (attrs["data-word"], "")

    def handle_data(self, data):
        if self.open:
            key, text = self.found[(self.open[0], "text")]
            self.found[(self.open[0], "text")] = (key, text + data)

    def handle_endtag(self, tag):
        if self.open and self.open[0] == tag:
            self.open = None


class PageWordsTest(unittest.TestCase):
    """The page's own words as the build wrote them: English in its HTML, and every
    catalogue's for its script, with the languages written right to left."""

    def page(self):
        with open(os.path.join(SITE, "kelvra.html"), encoding="utf-8") as f:
            return f.read()

    def written(self, element_id):
        start = '<script type="application/json" id="%s">' % element_id
        raw = self.page().split(start, 1)[1].split("</script>", 1)[0]
        self.assertNotIn("<", raw, "the JSON could end its script element early")
        return json.loads(raw)

    def test_the_html_says_each_word_in_english(self):
        parser = WordedElements()
        parser.feed(self.page())
        self.assertEqual(parser.found, {
            ("meta", "content"): ("description", page_words.WORDS["description"]),
            ("progress", "aria-label"): ("progress", page_words.WORDS["progress"]),
            ("p", "text"): ("ended", page_words.WORDS["ended"]),
            ("button", "text"): ("again", page_words.WORDS["again"]),
        })

    def test_every_catalogues_words_are_written_for_the_script(self):
        # English's in the page, and no other language's whole: each has a file of its own.
        self.assertEqual(self.written("words"), page_words.WORDS)
        self.assertEqual(web_site.words_files(SITE), sorted("words-%s.json" % code for code in catalogue_codes()))
        for code in catalogue_codes():
            with self.subTest(code=code):
                with open(os.path.join(SITE, "words-%s.json" % code), encoding="utf-8") as f:
                    words = json.load(f)
                self.assertEqual(words, catalogue_words(code))
                # Every catalogue is complete: not one of the page's words left in English.
                self.assertEqual([key for key in words if words[key] == page_words.WORDS[key]], [])

    def test_the_words_said_without_a_languages_file_are_in_the_page(self):
        # Offline, a language never played: its note, and the failure when English's pictures
        # never came either, in the language's words, and no more of them.
        offline = self.written("offline-words")
        self.assertEqual(sorted(offline), catalogue_codes())
        for code in catalogue_codes():
            with self.subTest(code=code):
                self.assertEqual(offline[code], {key: catalogue_words(code)[key]
                                                 for key in ("failed", "not_arrived", "offline_english")})

    def test_the_languages_written_right_to_left(self):
        self.assertEqual(self.written("right-to-left"), ["ar", "fa", "he", "pa_PK", "ur"])

    def test_a_word_a_catalogue_lacks_or_marks_fuzzy_stays_english(self):
        with open(os.path.join(PO, "ro.po"), encoding="utf-8") as f:
            entries = f.read().split("\n\n")
        # (the word, what is done to its entry)
        cases = [("ended", "untranslated"), ("again", "fuzzy")]
        for key, change in cases:
            msgid = 'msgid "%s"' % page_words.WORDS[key]
            [at] = [i for i, entry in enumerate(entries) if msgid in entry.split("\n")]
            lines = [line for line in entries[at].split("\n") if not line.startswith("msgstr ")]
            if change == "untranslated":
                lines.append('msgstr ""')
            else:
                lines = ["#, fuzzy"] + lines + [line for line in entries[at].split("\n") if line.startswith("msgstr ")]
            entries[at] = "\n".join(lines)
        with tempfile.TemporaryDirectory() as tmp:
            po = os.path.join(tmp, "ro.po")
            with open(po, "w", encoding="utf-8") as f:
                f.write("\n\n".join(entries))
            words = page_words.translations(po)
        for key, _change in cases:
            self.assertEqual(words[key], page_words.WORDS[key])
        self.assertEqual(words["arrived"], catalogue_words("ro")["arrived"])
        self.assertNotEqual(words["arrived"], page_words.WORDS["arrived"])


class Outline(html.parser.HTMLParser):
    """A page's elements as (tag, attributes, the tags it lies inside), and each heading's text."""

    VOID = {"meta", "link", "br", "img", "input"}

    def __init__(self):
        super().__init__()
        self.elements, self.open, self.headings = [], [], []

    def handle_starttag(self, tag, attrs):
        self.elements.append((tag, dict(attrs), tuple(self.open)))
        if tag in ("h1", "h2", "h3"):
            self.headings.append([tag, dict(attrs), ""])
        if tag not in self.VOID:
            self.open.append(tag)

    def handle_data(self, data):
        if self.headings and self.headings[-1][0] in self.open:
            self.headings[-1][2] += data

    def handle_endtag(self, tag):
        if tag in self.open:
            del self.open[len(self.open) - 1 - self.open[::-1].index(tag):]


class LandmarkTest(unittest.TestCase):
    def test_the_game_is_the_pages_main_part_under_its_one_heading(self):
        outline = Outline()
        with open(os.path.join(SITE, "kelvra.html"), encoding="utf-8") as f:
            outline.feed(f.read())
        mains = [e for e in outline.elements if e[0] == "main"]
        self.assertEqual(len(mains), 1)
        # Everything the player sees lies inside it.
        for wanted in ("canvas", "ended", "loading", "message"):
            with self.subTest(wanted):
                [(_, _, inside)] = [e for e in outline.elements if e[1].get("id") == wanted]
                self.assertIn("main", inside)
        # One heading, the game's name, shown to screen readers alone: the canvas says it.
        self.assertEqual([(tag, attrs.get("class"), text) for tag, attrs, text in outline.headings],
                         [("h1", "visually-hidden", xgame.TITLE)])
        [(_, _, inside)] = [e for e in outline.elements if e[0] == "h1"]
        self.assertIn("main", inside)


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
