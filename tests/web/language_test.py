#!/usr/bin/python3
"""The page in the player's language, in headless Chromium: the language the address or the
browser asks for, the pictures it shows, the one language pack it downloads, and the page's own
words and direction in that language, offline too.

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
import web_site  # noqa: E402  (platforms/web/, on the path webgame gives)
import xgame  # noqa: E402
from site_test import say  # noqa: E402
from xgame import BACK, EXIT, HELP, PEGS, PLAY, Art, inside, start_position  # noqa: E402

# The site's languages besides English: each a data folder of its own in assets/.
LANGUAGES = sorted(name for name in os.listdir(web_test.ASSETS)
                   if os.path.isdir(os.path.join(web_test.ASSETS, name)))

# What the page loads of the game's data: the pack every language shares, and the languages'.
DATA_FILES = """performance.getEntriesByType('resource').map(e => new URL(e.name).pathname.slice(1))
  .filter(name => name.endsWith('.data'))"""


# What the page loads of the languages' words files.
WORDS_FILES = """performance.getEntriesByType('resource').map(e => new URL(e.name).pathname.slice(1))
  .filter(name => /^words-.*\\.json$/.test(name))"""


# The build's own output, before platforms/web/web_site.py makes it a site.
GAME = ""


def pack(language):
    return "kelvra-%s.data" % language


def words_file(language):
    """The words file a visit in `language` fetches, in a list: none for English, whose words
    are the page's."""
    return [] if language in ("", "en") else ["words-%s.json" % language]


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
        ("?lang=pt-BR", "en", "pt_BR"),
        ("", "pt-BR", "pt_BR"),
        ("?lang=pt-PT", "en", "pt"),  # no pictures of the region's own: the language's
        ("", "de-AT", "de"),
        ("", "eo,de-AT,fr", "de"),  # the first of the browser's that the site has
        ("?lang=RO", "en", "ro"),
        # Not a language of the site: ignored, whatever it says.
        ("?lang=xx", "fr-FR,fr", "fr"),
        ("?lang=", "ro", "ro"),
        ("?lang=../kelvra", "en", ""),
        ("?lang=ro/../../x", "en", ""),
        ("?lang=%3Cimg%20src%3Dx%20onerror%3Dalert(1)%3E", "ro", "ro"),
        ("?lang=kelvra", "en", ""),
        # The aliases and scripts of po/ALIASES, to the site's own languages.
        ("?lang=zh-HK", "ro", "zh_TW"),
        ("?lang=iw", "fr-FR,fr", "he"),
        ("?lang=pt-Latn-BR", "en", "pt_BR"),
        ("?lang=eo-Latn", "ro", "ro"),  # no such language on the site: the browser's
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
                self.assertEqual(page.evaluate(WORDS_FILES), words_file(language))
                self.assertEqual(page.evaluate("document.documentElement.lang"), (language or "en").replace("_", "-"))
                self.assert_quiet_console(page)
                page.close()
                self.pages.remove(page)

    # (the address's query, the browser's languages, the language whose pictures show)
    PLAYED = [
        ("?lang=ro", "en-US,en", "ro"),
        ("", "ro-RO,ro,en", "ro"),
        ("", "zh-HK", "zh_TW"),  # Hong Kong's Chinese is Traditional (po/ALIASES)
    ]

    def test_a_language_by_address_and_by_browser_plays(self):
        for query, languages, code in self.PLAYED:
            with self.subTest(query=query, languages=languages):
                art = self.art_of(code)
                page = self.open_in(query, languages)
                page.wait_frame(art.menu, "the menu in %s" % code)
                page.click(*inside(HELP), then=art.help, what="the help in %s" % code)
                page.click(*inside(BACK), then=art.menu, what="the menu in %s again" % code)
                page.click(*inside(PLAY), then=self.art.board(start_position()), what="the start board")
                page.click(*inside(PEGS[1]), then=self.art.board({1: [1, 2, 3, 4], 2: [], 3: []}, lifted=(5, 1)),
                           what="ring 5 lifted")
                page.click(*inside(PEGS[3]), then=self.art.board({1: [1, 2, 3, 4], 2: [], 3: [5]}),
                           what="ring 5 on peg 3")
                self.assert_quiet_console(page)
                page.close()
                self.pages.remove(page)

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


def kilobytes(language):
    """How much a first visit in `language` fetches, in kB as the page counts it (rounded
    half up): the script, the WebAssembly, the shared pack and the language's."""
    names = list(web_site.DOWNLOADS) + [pack(language)]
    return int(sum(os.path.getsize(os.path.join(web_test.BUILD, name)) for name in names) / 1000 + 0.5)


# What the page shows of its own words, and its language and direction.
PAGE_WORDS = """(() => ({
  lang: document.documentElement.lang, dir: document.documentElement.dir,
  arrived: document.getElementById('arrived').textContent,
  label: document.getElementById('progress').getAttribute('aria-label'),
  description: document.querySelector('meta[name=description]').content,
  title: document.title,
}))()"""


class PageWordsTest(LanguageCase):
    """The page's own words in the language chosen, as its catalogue has them: the loading
    line, the progress bar's label, the description, the end of the game and a failure; and
    the page set right to left for a language written so."""

    # (the address's query, the browser's languages, the language, its direction, the loading
    # line's words between its two amounts)
    CASES = [
        ("?lang=ro", "en-US,en", "ro", "ltr", " kB din "),
        ("?lang=ar", "en", "ar", "rtl", " kB من "),
        ("", "fa-IR,fa", "fa", "rtl", " kB از "),
        ("?lang=he", "en", "he", "rtl", " kB מתוך "),
        ("", "zh-HK,zh", "zh_TW", "ltr", " kB / "),
        ("?lang=fr", "en", "fr", "ltr", " ko sur "),
        ("", "en-US,en", "en", "ltr", " kB of "),
    ]

    def test_each_languages_words_and_direction(self):
        for query, languages, code, direction, between in self.CASES:
            with self.subTest(query=query, languages=languages):
                page = self.open_in(query, languages)
                page.wait_frame(self.art_of("" if code == "en" else code).menu, "the menu in %s" % code)
                amount = kilobytes(code)
                shown = page.evaluate(PAGE_WORDS)
                self.assertEqual(shown, {
                    "lang": code.replace("_", "-"), "dir": direction,
                    "arrived": say(code, "arrived", got=amount, total=amount),
                    "label": say(code, "progress"), "description": say(code, "description"),
                    "title": xgame.TITLE})
                self.assertIn("%d%s%d" % (amount, between, amount), shown["arrived"])
                # Exit: the end of the game and its button, in the language.
                page.press(*inside(EXIT))
                page.wait_state("ended")
                page.release()
                self.assertEqual([line.strip() for line in page.visible_text().split("\n") if line.strip()],
                                 [say(code, "ended"), say(code, "again")])
                self.assert_quiet_console(page)
                page.close()
                self.pages.remove(page)

    # (the file taken away, the language, the reason the page must give, with its values)
    FAILURES = [
        ("kelvra.data", "ar", "not_arrived_http", {"file": "kelvra.data", "status": 404}),
        ("kelvra.js", "ro", "not_arrived_http", {"file": "kelvra.js", "status": 404}),
        ("kelvra.wasm", "zh_TW", "not_arrived_http", {"file": "kelvra.wasm", "status": 404}),
    ]

    def test_a_failure_is_told_in_the_language(self):
        for missing, code, reason, values in self.FAILURES:
            with self.subTest(missing=missing, language=code):
                folder = tempfile.mkdtemp(prefix="kelvra-site-")
                self.scratch.append(folder)
                shutil.copytree(web_test.BUILD, folder, dirs_exist_ok=True)
                for name in (missing, missing + ".gz", missing + ".br"):
                    if os.path.exists(os.path.join(folder, name)):
                        os.remove(os.path.join(folder, name))
                server = webgame.Server(folder)
                self.servers.append(server)
                page = webgame.Page(server.base + "kelvra.html?lang=" + code, failures_dir=web_test.FAILURES)
                self.pages.append(page)
                page.wait_state("failed")
                self.assertEqual(page.evaluate("document.getElementById('message').textContent"),
                                 say(code, "failed", what=say(code, reason, **values)))
                self.assertEqual(page.evaluate("document.documentElement.dir"),
                                 "rtl" if code == "ar" else "ltr")
                page.close()
                self.pages.remove(page)


class WordsFileTest(LanguageCase):
    """A visit fetches its own language's words file and no other's, and shows those words; a
    words file that does not arrive fails the load as a pack does, in the words the page knows
    then: English's."""

    # (the address's query, the browser's languages, the language)
    CASES = [
        ("?lang=ro", "en", "ro"),
        ("", "ar", "ar"),
        ("", "zh-HK,zh", "zh_TW"),
        ("?lang=pt-BR", "fr", "pt_BR"),
        ("", "en-US,en", "en"),
    ]

    def test_a_visit_fetches_its_languages_words_alone(self):
        for query, languages, code in self.CASES:
            with self.subTest(query=query, languages=languages):
                page = self.open_in(query, languages)
                page.wait_frame(self.art_of("" if code == "en" else code).menu, "the menu in %s" % code)
                self.assertEqual(page.evaluate(WORDS_FILES), words_file(code))
                shown = page.evaluate(PAGE_WORDS)
                self.assertEqual([shown["arrived"], shown["label"], shown["description"]],
                                 [say(code, "arrived", got=kilobytes(code), total=kilobytes(code)),
                                  say(code, "progress"), say(code, "description")])
                self.assert_quiet_console(page)
                page.close()
                self.pages.remove(page)

    # (the words file taken away, how it is taken away, the language asked for)
    FAILURES = [
        ("words-ro.json", "missing", "ro"),
        ("words-ar.json", "cut short", "ar"),
    ]

    def test_a_words_file_that_does_not_arrive_is_named(self):
        for name, how, code in self.FAILURES:
            with self.subTest(name=name, how=how):
                folder = tempfile.mkdtemp(prefix="kelvra-site-")
                self.scratch.append(folder)
                shutil.copytree(web_test.BUILD, folder, dirs_exist_ok=True)
                for copy in (name, name + ".gz", name + ".br"):
                    if os.path.exists(os.path.join(folder, copy)):
                        os.remove(os.path.join(folder, copy))
                if how == "cut short":
                    with open(os.path.join(web_test.BUILD, name), "rb") as f:
                        whole = f.read()
                    with open(os.path.join(folder, name), "wb") as f:
                        f.write(whole[:len(whole) // 2])
                    reason = say("en", "not_whole", file=name)
                else:
                    reason = say("en", "not_arrived_http", file=name, status=404)
                server = webgame.Server(folder)
                self.servers.append(server)
                page = webgame.Page(server.base + "kelvra.html?lang=" + code, failures_dir=web_test.FAILURES)
                self.pages.append(page)
                page.wait_state("failed")
                self.assertEqual(page.evaluate("document.getElementById('message').textContent"),
                                 say("en", "failed", what=reason))
                self.assertEqual(page.evaluate("[document.documentElement.lang, document.documentElement.dir]"),
                                 [code, "rtl" if code == "ar" else "ltr"])
                self.assertEqual(page.evaluate("document.getElementById('canvas').hidden"), True)
                page.close()
                self.pages.remove(page)


# Stand-ins for languages the site lacks, each a copy of a language pack it has, so that its
# pictures show which pack the page took: (the stand-in's code, the language it copies).
STAND_INS = [("zh_TW", "ro"), ("zh_CN", "de"), ("he", "fr"), ("id", "it"), ("fil", "nl"), ("nb", "sv"),
             ("sr", "cs"), ("sr@latin", "pl")]


class AliasTest(LanguageCase):
    """The aliases of po/ALIASES, written into the page by the build, on a site put together
    by platforms/web/web_site.py with packs for their targets: the same choice as on Linux and Windows."""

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
        ("", "eo,no,ro", "nb"),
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
            for name in (list(web_site.GAME_FILES) + [pack(code) for code in LANGUAGES + ["en"]]
                         + web_site.words_files(GAME)):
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
    """The worker keeps the language that was played, and no other. Offline, a language never
    played plays in English, and the page says so in that language's words; only a pack that
    cannot be had at all does that: English's own missing still fails the load."""

    # Every file the worker keeps, by name, once it controls the page; None before.
    KEPT = ("(async () => navigator.serviceWorker.controller !== null && (await Promise.all("
            "(await caches.keys()).map(async n => (await (await caches.open(n)).keys())"
            ".map(r => new URL(r.url).pathname.slice(1))))).flat())()")

    def kept_packs(self, page, wanted):
        """Waits until the worker controls the page and keeps language pack `wanted`; returns the
        language packs it keeps."""
        deadline = time.monotonic() + 150
        while True:
            seen = page.evaluate(self.KEPT, await_promise=True)
            if seen and wanted in seen:
                return sorted(name for name in seen if name.startswith("kelvra-") and name.endswith(".data"))
            self.assertLess(time.monotonic(), deadline, "%s was never kept: %r" % (wanted, seen))
            page.settle(resumes=2)

    def go_offline(self, page):
        """The network gone: nothing answers on the page's address any more."""
        server = self.servers.pop()
        server.close()
        with self.assertRaises(urllib.error.URLError):
            urllib.request.urlopen(page.url, timeout=5)

    def load(self, page, query, languages):
        """The page again, at its address with `query`, the browser's languages `languages`."""
        agent = page.chromium.call("Browser.getVersion")["userAgent"]
        page.chromium.call("Emulation.setUserAgentOverride", userAgent=agent, acceptLanguage=languages)
        page.chromium.call("Page.navigate", url=page.url.split("?")[0] + query)

    def test_the_language_played_loads_offline(self):
        page = self.open_in("?lang=ro", "en")
        page.wait_frame(self.art_of("ro").menu, "the Romanian menu")
        self.assertEqual(self.kept_packs(page, pack("ro")), [pack("ro")], "only the language played is kept")

        self.go_offline(page)
        page.chromium.call("Page.navigate", url=page.url)
        page.wait_state("running")
        page.locate_canvas()
        page.wait_frame(self.art_of("ro").menu, "the Romanian menu, offline")
        page.click(*inside(PLAY), then=self.art.board(start_position()), what="the start board, offline")

    def kept_words(self, page, wanted):
        """Waits until the worker keeps words file `wanted`; returns the words files it keeps."""
        deadline = time.monotonic() + 150
        while True:
            seen = page.evaluate(self.KEPT, await_promise=True)
            if seen and wanted in seen:
                return sorted(name for name in seen if name.startswith("words-"))
            self.assertLess(time.monotonic(), deadline, "%s was never kept: %r" % (wanted, seen))
            page.settle(resumes=2)

    def assert_words_of(self, page, code):
        """The page's words that do not depend on what came from where, in language `code`."""
        shown = page.evaluate(PAGE_WORDS)
        self.assertEqual([shown["lang"], shown["label"], shown["description"]],
                         [code.replace("_", "-"), say(code, "progress"), say(code, "description")])
        self.assertEqual(page.evaluate("[document.getElementById('ended').querySelector('p').textContent,"
                                       " document.getElementById('again').textContent]"),
                         [say(code, "ended"), say(code, "again")])

    def test_each_language_played_speaks_its_own_words_offline(self):
        page = self.open_in("?lang=ro", "en")
        page.wait_frame(self.art_of("ro").menu, "the Romanian menu")
        self.assert_words_of(page, "ro")
        self.assertEqual(self.kept_words(page, "words-ro.json"), ["words-ro.json"])
        # Another language, online, in the same browser: its own words file alone.
        self.load(page, "", "de-DE,de")
        page.wait_state("running")
        page.locate_canvas()
        page.wait_frame(self.art_of("de").menu, "the German menu")
        self.assertEqual(page.evaluate(WORDS_FILES), ["words-de.json"])
        self.assert_words_of(page, "de")
        self.assertEqual(self.kept_words(page, "words-de.json"), ["words-de.json", "words-ro.json"])

        self.go_offline(page)
        for query, languages, code in (("?lang=ro", "en", "ro"), ("", "de-DE,de", "de")):
            with self.subTest(language=code):
                self.load(page, query, languages)
                page.wait_state("running")
                page.locate_canvas()
                page.wait_frame(self.art_of(code).menu, "the menu in %s, offline" % code)
                self.assertEqual(page.evaluate(WORDS_FILES), ["words-%s.json" % code])
                self.assert_words_of(page, code)
                self.assertEqual(page.visible_text().strip(), "", "the page says something beside the game")
                self.assert_quiet_console(page)

    # (the address's query, the browser's languages, the language asked for and never played)
    NEVER_PLAYED = [
        ("?lang=ro", "en", "ro"),
        ("?lang=ar", "en", "ar"),
        ("", "zh-HK", "zh_TW"),
    ]

    def test_a_language_never_played_plays_in_english_offline(self):
        page = self.open_in("", "en-US,en")
        page.wait_frame(self.art.menu, "the English menu")
        self.assertEqual(self.kept_packs(page, pack("en")), [pack("en")])
        self.go_offline(page)
        for query, languages, code in self.NEVER_PLAYED:
            with self.subTest(query=query, languages=languages):
                self.load(page, query, languages)
                page.wait_state("running")
                page.locate_canvas()
                page.wait_frame(self.art.menu, "the English menu, offline, asked for %s" % code)
                # The one line, in the language asked for, which the page's words still speak.
                self.assertEqual(page.visible_text().strip(), say(code, "offline_english"))
                self.assertEqual(page.evaluate("[document.documentElement.lang, document.documentElement.dir]"),
                                 [code.replace("_", "-"), "rtl" if code == "ar" else "ltr"])
                # The browser logs the pack's failed fetch; nothing else may go wrong.
                self.assertEqual([problem for problem in page.console_problems()
                                  if problem != "log: Failed to load resource: net::ERR_FAILED"], [])
                page.click(*inside(PLAY), then=self.art.board(start_position()),
                           what="the start board, offline, asked for %s" % code)
                page.click(*inside(PEGS[1]), then=self.art.board({1: [1, 2, 3, 4], 2: [], 3: []}, lifted=(5, 1)),
                           what="ring 5 lifted, offline, asked for %s" % code)
                page.click(*inside(PEGS[3]), then=self.art.board({1: [1, 2, 3, 4], 2: [], 3: [5]}),
                           what="ring 5 on peg 3, offline, asked for %s" % code)
        self.assertEqual(self.kept_packs(page, pack("en")), [pack("en")], "a pack kept that never came")

    def test_offline_without_the_english_pack_the_load_fails_naming_the_pack(self):
        page = self.open_in("?lang=ro", "en")
        page.wait_frame(self.art_of("ro").menu, "the Romanian menu")
        self.assertEqual(self.kept_packs(page, pack("ro")), [pack("ro")])
        self.go_offline(page)
        # (the address's query, the language asked for): English itself, and a language whose
        # English stand-in was never kept either; the page names the pack asked for.
        for query, code in (("?lang=en", "en"), ("?lang=de", "de")):
            with self.subTest(query=query):
                self.load(page, query, "en")
                page.wait_state("failed")
                self.assertEqual(page.evaluate("document.getElementById('message').textContent"),
                                 say(code, "failed", what=say(code, "not_arrived", file=pack(code))))


if __name__ == "__main__":
    if len(sys.argv) < 2 or not os.path.isdir(sys.argv[1]):
        sys.exit("usage: language_test.py BUILD_DIR [TestCase ...]")
    build = os.path.abspath(sys.argv.pop(1))
    GAME = os.path.join(build, "game")
    web_test.BUILD = webgame.site(build)
    web_test.FAILURES = os.path.join(build, "web-failures")
    unittest.main(verbosity=2)
