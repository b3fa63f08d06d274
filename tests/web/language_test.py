#!/usr/bin/python3
"""The page in the player's language, in headless Chromium: the language the address or the
browser asks for, the pictures it shows, and the one language pack it downloads.

    /usr/bin/python3 tests/web/language_test.py build-web [TestCase ...]
"""

import os
import shutil
import sys
import tempfile
import time
import unittest
import urllib.error
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
import web_test  # noqa: E402
import webgame  # noqa: E402
import web_site  # noqa: E402  (tools/, on the path webgame gives)
from xgame import BACK, HELP, PEGS, PLAY, Art, inside, start_position  # noqa: E402

# The site's languages besides English: each a data folder of its own in assets/.
LANGUAGES = sorted(name for name in os.listdir(web_test.ASSETS)
                   if os.path.isdir(os.path.join(web_test.ASSETS, name)))

# What the page loads of the game's data: the pack every language shares, and the languages'.
DATA_FILES = """performance.getEntriesByType('resource').map(e => new URL(e.name).pathname.slice(1))
  .filter(name => name.endsWith('.data'))"""


# The build's own output, before tools/web_site.py makes it a site.
GAME = ""


def pack(language):
    return "kelvra-%s.data" % language


class LanguageCase(web_test.PageCase):
    def open_in(self, query="", languages=None, folder=None):
        server = webgame.Server(folder or web_test.BUILD)
        self.servers.append(server)
        page = webgame.Page(server.base + "kelvra.html" + query, failures_dir=web_test.FAILURES,
                            languages=languages)
        self.pages.append(page)
        page.wait_state("running")
        page.locate_canvas()
        return page

    def art_of(self, language):
        return Art(os.path.join(web_test.ASSETS, language)) if language else self.art


class ChoiceTest(LanguageCase):
    """The address's ?lang= first when it names a language of the site, then the browser's
    languages, then English; only that language's pictures are downloaded."""

    # (the address's query, the browser's languages, the language the page shows)
    CASES = [
        ("?lang=ro", "en-US,en", "ro"),
        ("", "ro-RO,ro", "ro"),
        ("", "ro", "ro"),
        ("", "en-US,en", ""),
        ("", "en-GB,ro", ""),  # the browser's first language wins, English too
        ("?lang=en", "ro-RO,ro", ""),
        ("?lang=pt-BR", "en", "pt"),  # no Brazilian pictures: the language's own
        ("", "pt-BR", "pt"),
        ("", "ja,de-AT,fr", "de"),  # the first of the browser's that the site has
        ("?lang=RO", "en", "ro"),
        # Not a language of the site: ignored, whatever it says.
        ("?lang=xx", "fr-FR,fr", "fr"),
        ("?lang=", "ro", "ro"),
        ("?lang=../kelvra", "en", ""),
        ("?lang=ro/../../x", "en", ""),
        ("?lang=%3Cimg%20src%3Dx%20onerror%3Dalert(1)%3E", "ro", "ro"),
        ("?lang=kelvra", "en", ""),
        # The aliases and scripts of po/ALIASES, where the site lacks their targets: no choice.
        ("?lang=zh-HK", "ro", "ro"),
        ("?lang=iw", "fr-FR,fr", "fr"),
        ("?lang=pt-Latn-BR", "en", "pt"),
        ("?lang=C", "ro", "ro"),
        ("?lang=POSIX", "en", ""),
    ]

    def test_each_address_and_browser_language(self):
        for language in {case[2] for case in self.CASES} - {""}:
            self.assertIn(language, LANGUAGES)
        for query, languages, language in self.CASES:
            with self.subTest(query=query, languages=languages):
                page = self.open_in(query, languages)
                art = self.art_of(language)
                page.wait_frame(art.menu, "the menu in %r" % (language or "en"))
                self.assertEqual(sorted(page.evaluate(DATA_FILES)), sorted(["kelvra.data", pack(language or "en")]))
                self.assertEqual(page.evaluate("document.documentElement.lang"), (language or "en").replace("_", "-"))
                self.assert_quiet_console(page)
                page.close()
                self.pages.remove(page)

    def test_romanian_by_address_and_by_browser_plays(self):
        romanian = self.art_of("ro")
        for query, languages in (("?lang=ro", "en-US,en"), ("", "ro-RO,ro,en")):
            with self.subTest(query=query, languages=languages):
                page = self.open_in(query, languages)
                page.wait_frame(romanian.menu, "the Romanian menu")
                page.click(*inside(HELP), then=romanian.help, what="the Romanian help")
                page.click(*inside(BACK), then=romanian.menu, what="the Romanian menu again")
                page.click(*inside(PLAY), then=self.art.board(start_position()), what="the start board")
                page.click(*inside(PEGS[1]), then=self.art.board({1: [1, 2, 3, 4], 2: [], 3: []}, lifted=(5, 1)),
                           what="ring 5 lifted")
                page.click(*inside(PEGS[3]), then=self.art.board({1: [1, 2, 3, 4], 2: [], 3: [5]}),
                           what="ring 5 on peg 3")
                self.assert_quiet_console(page)

    def test_every_language_of_the_site_shows_its_own_pictures(self):
        for language in LANGUAGES:
            with self.subTest(language=language):
                page = self.open_in("?lang=" + language, "en")
                art = self.art_of(language)
                page.wait_frame(art.menu, "the menu in %s" % language)
                page.click(*inside(HELP), then=art.help, what="the help in %s" % language)
                page.close()
                self.pages.remove(page)

    def test_a_language_pack_that_does_not_arrive_is_named(self):
        folder = tempfile.mkdtemp(prefix="kelvra-site-")
        self.scratch.append(folder)
        shutil.copytree(web_test.BUILD, folder, dirs_exist_ok=True)
        for name in (pack("ro"), pack("ro") + ".gz", pack("ro") + ".br"):
            if os.path.exists(os.path.join(folder, name)):
                os.remove(os.path.join(folder, name))
        server = webgame.Server(folder)
        self.servers.append(server)
        page = webgame.Page(server.base + "kelvra.html?lang=ro", failures_dir=web_test.FAILURES)
        self.pages.append(page)
        page.wait_state("failed")
        self.assertIn(pack("ro"), page.evaluate("document.getElementById('message').textContent"))


# Stand-ins for languages the site lacks, each a copy of a language pack it has, so that its
# pictures show which pack the page took: (the stand-in's code, the language it copies).
STAND_INS = [("zh_TW", "ro"), ("zh_CN", "de"), ("he", "fr"), ("id", "it"), ("fil", "nl"), ("nb", "sv"),
             ("sr", "cs"), ("sr@latin", "pl")]


class AliasTest(LanguageCase):
    """The aliases of po/ALIASES, written into the page by the build, on a site put together
    by tools/web_site.py with packs for their targets: the same choice as on Linux and Windows."""

    # (the address's query, the browser's languages, the stand-in the page shows)
    CASES = [
        ("?lang=zh-HK", "en", "zh_TW"),
        ("?lang=zh_HK", "en", "zh_TW"),
        ("?lang=zh-MO", "en", "zh_TW"),
        ("?lang=zh-Hant", "en", "zh_TW"),
        ("?lang=zh-Hans", "en", "zh_CN"),
        ("?lang=zh-SG", "en", "zh_CN"),
        ("?lang=zh", "en", "zh_CN"),
        ("?lang=zh-TW", "en", "zh_TW"),
        ("", "zh-HK,zh", "zh_TW"),
        ("", "zh-Hant-HK", "zh_TW"),
        ("", "zh-Hans-CN", "zh_CN"),
        ("", "zh-Hant-TW,en", "zh_TW"),
        # The script before the region; tags case-blind.
        ("?lang=zh-Hant-CN", "en", "zh_TW"),
        ("?lang=zh-Hans-HK", "en", "zh_CN"),
        ("?lang=ZH-hant-hk", "en", "zh_TW"),
        ("?lang=zh_hans_tw", "en", "zh_CN"),
        ("?lang=iw", "en", "he"),
        ("", "iw-IL", "he"),
        ("?lang=in", "en", "id"),
        ("?lang=tl-PH", "en", "fil"),
        ("?lang=no", "en", "nb"),
        ("", "no-NO,en", "nb"),
        ("", "ja,no,ro", "nb"),
        # A modifier's own pack first, then the language's.
        ("?lang=sr@latin", "en", "sr@latin"),
        ("?lang=sr_RS.UTF-8@latin", "en", "sr@latin"),
        ("?lang=sr-RS", "en", "sr"),
        ("?lang=sr@cyrillic", "en", "sr"),
        # No language: the next choice, else English.
        ("?lang=zh_HK/../..", "en", ""),
        ("?lang=zh_HK/../..", "ro", "ro"),
        ("?lang=../zh_TW", "en", ""),
        ("?lang=kelvra-zh_TW", "en", ""),
        ("?lang=zh__TW", "en", ""),
        ("?lang=zh-", "en", ""),
    ]

    @classmethod
    def setUpClass(cls):
        cls.site = tempfile.mkdtemp(prefix="kelvra-alias-site-")
        game = tempfile.mkdtemp(prefix="kelvra-alias-game-")
        try:
            for name in list(webgame.PAGE_FILES) + [pack(code) for code in LANGUAGES + ["en"]]:
                shutil.copyfile(os.path.join(GAME, name), os.path.join(game, name))
            for code, copied in STAND_INS:
                shutil.copyfile(os.path.join(GAME, pack(copied)), os.path.join(game, pack(code)))
            web_site.assemble(game, cls.site)
        finally:
            shutil.rmtree(game, ignore_errors=True)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.site, ignore_errors=True)

    def test_each_alias_address_and_browser_language(self):
        copies = dict(STAND_INS)
        for query, languages, code in self.CASES:
            with self.subTest(query=query, languages=languages):
                page = self.open_in(query, languages, folder=self.site)
                page.wait_frame(self.art_of(copies.get(code, code)).menu, "the menu of %r" % (code or "en"))
                self.assertEqual(sorted(page.evaluate(DATA_FILES)), sorted(["kelvra.data", pack(code or "en")]))
                self.assert_quiet_console(page)
                page.close()
                self.pages.remove(page)


class OfflineLanguageTest(LanguageCase):
    """The worker keeps the language that was played, and no other."""

    def test_the_language_played_loads_offline(self):
        page = self.open_in("?lang=ro", "en")
        page.wait_frame(self.art_of("ro").menu, "the Romanian menu")
        kept = ("(async () => navigator.serviceWorker.controller !== null && (await Promise.all("
                "(await caches.keys()).map(async n => (await (await caches.open(n)).keys())"
                ".map(r => new URL(r.url).pathname.slice(1))))).flat())()")
        deadline = time.monotonic() + 150
        while True:
            seen = page.evaluate(kept, await_promise=True)
            if seen and pack("ro") in seen:
                break
            self.assertLess(time.monotonic(), deadline, "the Romanian pack was never kept: %r" % (seen,))
            page.settle(resumes=2)
        self.assertEqual(sorted(name for name in seen if name.startswith("kelvra-") and name.endswith(".data")),
                         [pack("ro")], "only the language played is kept")

        server = self.servers.pop()
        server.close()
        with self.assertRaises(urllib.error.URLError):
            urllib.request.urlopen(page.url, timeout=5)
        page.chromium.call("Page.navigate", url=page.url)
        page.wait_state("running")
        page.locate_canvas()
        page.wait_frame(self.art_of("ro").menu, "the Romanian menu, offline")
        page.click(*inside(PLAY), then=self.art.board(start_position()), what="the start board, offline")


if __name__ == "__main__":
    if len(sys.argv) < 2 or not os.path.isdir(sys.argv[1]):
        sys.exit("usage: language_test.py BUILD_DIR [TestCase ...]")
    build = os.path.abspath(sys.argv.pop(1))
    GAME = os.path.join(build, "game")
    web_test.BUILD = webgame.site(build)
    web_test.FAILURES = os.path.join(build, "web-failures")
    unittest.main(verbosity=2)
