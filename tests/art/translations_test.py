#!/usr/bin/python3
"""The game's words in every language: catalogues, pictures, fit and font.

    /usr/bin/python3 tests/art/translations_test.py [TestCase ...]

Needs what art/generate.sh needs (librsvg2-bin, imagemagick, gettext, python3-pil,
python3-gi with Pango, and the fonts po/scripts.tsv names).
"""

import contextlib
import math
import os
import re
import subprocess
import sys
import tempfile
import unicodedata
import unittest

from PIL import Image, ImageChops, ImageDraw

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
ASSETS = os.path.join(ROOT, "assets")
sys.path.insert(0, os.path.join(ROOT, "art"))
import draw  # noqa: E402
import layout  # noqa: E402
import words  # noqa: E402

# The smallest a word may be drawn to fit, against its size in English.
SMALLEST = 0.68
# The closest help's lines may stand, baseline to baseline, at their size.
TIGHTEST_LINES = 1.07
# What may not begin a line: a mark belongs to the letter before it, and a closing mark or
# bracket to the word before it (Chinese and Japanese above all).
NEVER_FIRST = set("、。，．：；！？）」』】〕〉》ー・々ゝゞ!?.,:;)]}")


def _face_area(top, x, w, face_h):
    return (x, top, x + w, top + face_h)


# Where a language's picture may differ from the English one: its words' places.
# (left, top, right, bottom), pixels; everything outside them must stay as in English. The
# game-over words' place is the band draw.py sets them in (word_areas).
WORD_AREAS_LTR = {
    "background": [_face_area(top, draw.MENU_BUTTON_X + 58, draw.MENU_BUTTON_W - 58,
                              draw.MENU_FACE_H) for top in draw.MENU_BUTTON_TOPS.values()],
    "help": [(0, 0, 800, 116),                  # title
             (50, 116, 800, 484),               # the rules and their numbers
             (78, 522, 178, 568),               # Back's label
             (262, 480, 482, 508), (548, 480, 768, 508)],  # Start, Goal
}
# Right to left, the buttons' icons and labels swap sides and the small boards change places.
WORD_AREAS_RTL = {
    "background": [(draw.MENU_BUTTON_X, top, draw.MENU_BUTTON_X + draw.MENU_BUTTON_W,
                    top + draw.MENU_FACE_H + 2) for top in draw.MENU_BUTTON_TOPS.values()],
    "help": [(0, 0, 800, 116), (50, 116, 800, 484), (32, 518, 180, 572), (262, 480, 768, 590)],
}


def word_areas(code, bands):
    """The places of a language's words; `bands` the places draw.py gave them where a script
    that needs more height moved them."""
    areas = dict(WORD_AREAS_RTL if words.script(code).direction == "rtl" else WORD_AREAS_LTR)
    areas["game_over"] = [bands["game_over"]]
    return areas


def layout_of(code):
    """What draw.py places on each worded picture in language `code` (None: English): the
    SVGs, the words as placed, the coloured titles."""
    words.use_language(code)
    try:
        draw.placed.clear()
        draw.titles.clear()
        svgs = {name: svg for name, _w, _h, svg in draw.pictures(worded_only=True)}
        return svgs, list(draw.placed), list(draw.titles)
    finally:
        words.use_language(None)


def overflows(entry):
    """What is wrong with a word as placed: out of its room, or drawn too small to read."""
    _picture, _word, size, nominal, left, right, _y, room, _fonts = entry
    wrong = []
    if left < room[0] - 0.5 or right > room[1] + 0.5:
        wrong.append("drawn from %.1f to %.1f, out of %.1f to %.1f" % (left, right, *room))
    if size < nominal * SMALLEST:
        wrong.append("drawn at %g, too small to read" % size)
    return wrong


def fonts_drawn(code, text, size, fonts):
    """The fonts Pango draws `text` with in language `code`, and how many characters it
    could find in no font."""
    words.use_language(code)
    try:
        shaped = words.Shaped(text, size, fonts)
        return {name for name, _chars in shaped.runs()}, shaped.layout.get_unknown_glyphs_count()
    finally:
        words.use_language(None)


def words_on(placed, picture):
    return [p[1] for p in placed if p[0] == picture]


def catalogue_texts(code):
    """Every translated text of po/<code>.po, as msgunfmt reads back its compiled form."""
    mo = subprocess.run(["msgfmt", "-o", "-", os.path.join(words.PO_DIR, code + ".po")],
                        check=True, capture_output=True).stdout
    out = subprocess.run(["msgunfmt", "--no-wrap", "--escape"], input=mo, check=True,
                         capture_output=True).stdout.decode()
    texts = []
    for line in out.splitlines():
        if line.startswith("msgstr "):
            texts.append(line[len("msgstr "):].strip('"').encode().decode("unicode_escape")
                         .encode("latin-1").decode("utf-8"))
    return [t for t in texts if t and not t.startswith("Project-Id-Version")]


# The longest summary AppStream 1.0's validator passes without summary-too-long.
SUMMARY_LIMIT = 90
PACKAGING = os.path.join(ROOT, "platforms", "debian")


def desktop_value(key):
    """The desktop entry's English KEY=."""
    with open(os.path.join(PACKAGING, "org.kelvra.kelvra.desktop"), encoding="utf-8") as f:
        return next(line.split("=", 1)[1].rstrip("\n") for line in f if line.startswith(key + "="))


def metainfo_summary():
    with open(os.path.join(PACKAGING, "org.kelvra.kelvra.metainfo.xml"), encoding="utf-8") as f:
        return f.read().split("<summary>", 1)[1].split("</summary>", 1)[0]


def catalogue_entry(code, msgid):
    """The msgstr po/<code>.po gives MSGID, in one line."""
    out = subprocess.run(["msggrep", "--no-wrap", "--msgid", "-F", "-e", msgid,
                          os.path.join(words.PO_DIR, code + ".po")], check=True, capture_output=True,
                         text=True).stdout
    entries = [entry for entry in out.split("\n\n") if ('\nmsgid "%s"\n' % msgid) in "\n" + entry + "\n"]
    if len(entries) != 1:
        raise AssertionError("po/%s.po: %d entries for %r" % (code, len(entries), msgid))
    return entries[0].split('\nmsgstr "', 1)[1].rsplit('"', 1)[0]


def message_ids(path):
    """The messages of a template or catalogue, obsolete ones left out, as msgcat lists them."""
    out = subprocess.run(["msgattrib", "--no-obsolete", "--no-wrap", "--sort-output", path],
                         check=True, capture_output=True, text=True).stdout
    return [line for line in out.splitlines() if line.startswith(("msgid ", "msgctxt "))]


def skip_unless_same_renderer(case):
    """The committed pictures' pixels come again only from the renderer that drew them."""
    with open(os.path.join(ROOT, "art", "renderer.txt")) as f:
        committed = f.read()
    here = words.renderer()
    if here != committed:
        case.skipTest("the pictures were drawn by\n%sand this machine has\n%s"
                      % (committed, here))


@contextlib.contextmanager
def fixture_language(translations, fonts=(draw.FONT,), direction="ltr", breaks="newline",
                     fuzzy=()):
    """A language "xx" of its own catalogue and script facts, for the length of a test; the
    translations of the English texts in `fuzzy` are marked fuzzy."""
    with tempfile.TemporaryDirectory() as tmp:
        with open(os.path.join(tmp, "xx.po"), "w", encoding="utf-8") as f:
            f.write('msgid ""\nmsgstr ""\n"Project-Id-Version: Kelvra\\n"\n'
                    '"PO-Revision-Date: 2026-12-26 10:00+0000\\n"\n'
                    '"Last-Translator: The Kelvra developers\\n"\n"Language-Team: none\\n"\n'
                    '"Language: xx\\n"\n"MIME-Version: 1.0\\n"\n'
                    '"Content-Type: text/plain; charset=UTF-8\\n"\n'
                    '"Content-Transfer-Encoding: 8bit\\n"\n')
            for english, translated in translations.items():
                f.write('\n%smsgid "%s"\nmsgstr "%s"\n'
                        % ("#, fuzzy\n" if english in fuzzy else "", english, translated))
        saved = words.PO_DIR
        words.PO_DIR = tmp
        words.SCRIPTS["xx"] = words.Script("xx", direction, breaks, tuple(fonts))
        try:
            yield "xx"
        finally:
            words.PO_DIR = saved
            del words.SCRIPTS["xx"]


def render(svg_text, tmp, name="t"):
    """An SVG text rendered as the pictures are, as a greyscale picture."""
    path = os.path.join(tmp, name + ".svg")
    with open(path, "w", encoding="utf-8") as f:
        f.write(svg_text)
    subprocess.run(["rsvg-convert", "-b", "white", "-o", path + ".png", path], check=True)
    return Image.open(path + ".png").convert("L")


def ink(picture):
    """The pixels that are clearly drawn, as a set of (x, y)."""
    w, h = picture.size
    data = picture.load()
    return {(x, y) for y in range(h) for x in range(w) if data[x, y] < 128}


class LanguageCase:
    """Checks one language's catalogue and pictures; a subclass per language sets CODE."""

    CODE = None

    @classmethod
    def setUpClass(cls):
        cls.folder = os.path.join(ASSETS, cls.CODE)
        cls.svgs, cls.placed, cls.titles = layout_of(cls.CODE)
        cls.bands = dict(draw.bands)
        cls.english = layout_of(None)[1]

    def test_pictures_are_drawn_from_the_catalogue(self):
        skip_unless_same_renderer(self)
        with tempfile.TemporaryDirectory() as tmp:
            subprocess.run([sys.executable, os.path.join(ROOT, "art", "draw.py"), "--lang",
                            self.CODE, tmp], check=True, stdout=subprocess.DEVNULL)
            for name in draw.WORDED:
                self.assertTrue(draw.pixels(os.path.join(tmp, name + ".png"))
                                == draw.pixels(os.path.join(self.folder, name + ".png")),
                                "%s/%s.png is not what the catalogue draws; run "
                                "art/generate.sh" % (self.CODE, name))

    def test_folder_is_complete_with_links_to_the_shared_files(self):
        for name in draw.WORDED:
            path = os.path.join(self.folder, name + ".png")
            self.assertFalse(os.path.islink(path), path)
            self.assertTrue(os.path.isfile(path), path)
        for name in draw.shared_names():
            path = os.path.join(self.folder, name)
            self.assertTrue(os.path.islink(path), path)
            self.assertEqual(os.readlink(path), "../" + name)
            self.assertTrue(os.path.samefile(path, os.path.join(ASSETS, name)), path)
        self.assertEqual(sorted(os.listdir(self.folder)),
                         sorted([n + ".png" for n in draw.WORDED] + draw.shared_names()))

    def test_a_picture_differs_from_english_only_where_a_word_was_translated(self):
        for name in draw.WORDED:
            with open(os.path.join(self.folder, name + ".png"), "rb") as f:
                ours = f.read()
            with open(os.path.join(ASSETS, name + ".png"), "rb") as f:
                theirs = f.read()
            if words_on(self.placed, name) == words_on(self.english, name):
                self.assertTrue(ours == theirs, "%s: no word translated, yet it differs" % name)
            else:
                self.assertTrue(ours != theirs, "%s: translated, yet English" % name)

    def test_pixels_change_only_in_the_places_of_words(self):
        for name in draw.WORDED:
            ours = Image.open(os.path.join(self.folder, name + ".png")).convert("RGB")
            english = Image.open(os.path.join(ASSETS, name + ".png")).convert("RGB")
            diff = ImageChops.difference(ours, english)
            painter = ImageDraw.Draw(diff)
            for area in word_areas(self.CODE, self.bands)[name]:
                painter.rectangle((area[0], area[1], area[2] - 1, area[3] - 1), fill=0)
            # And each word's own ink, where a letter's tail hangs below its place (Burmese's
            # and Telugu's under the small boards' names).
            words.use_language(self.CODE)
            try:
                for picture, word, size, _n, left, right, y, _room, fonts in self.placed:
                    if picture == name:
                        up, down = words.Shaped(word, size, fonts).reach()
                        painter.rectangle((math.floor(left) - 1, math.floor(y - up) - 1,
                                           math.ceil(right) + 1, math.ceil(y + down) + 1), fill=0)
            finally:
                words.use_language(None)
            self.assertIsNone(diff.getbbox(), "%s: changed outside its words' places" % name)

    def test_the_game_over_words_stay_clear_of_the_stars(self):
        band = (draw.GAME_OVER_WORDS[0], draw.GAME_OVER_BAND[0], draw.GAME_OVER_WORDS[1],
                draw.GAME_OVER_BAND[1])
        area = self.bands["game_over"]
        # Its words' place takes in the band, and more only where the words moved (and the
        # confetti cleared around a title set from the band's top).
        self.assertLessEqual(area[1], band[1])
        self.assertLessEqual(area[0], band[0])
        self.assertGreaterEqual(area[2], band[2])
        self.assertGreaterEqual(area[3], band[3])
        words.use_language(self.CODE)
        try:
            for _p, word, size, _n, _l, _r, y, _room, fonts in self.placed:
                if _p == "game_over":
                    up, down = words.Shaped(word, size, fonts).reach()
                    self.assertGreaterEqual(y - up, band[1], word)
                    self.assertLessEqual(y + down, draw.GAME_OVER_LOWEST, word)
        finally:
            words.use_language(None)

    def test_no_word_runs_out_of_its_place(self):
        for entry in self.placed:
            with self.subTest(picture=entry[0], word=entry[1]):
                self.assertEqual(overflows(entry), [])

    def test_every_glyph_comes_from_the_languages_own_fonts(self):
        own = set(words.script(self.CODE).fonts)
        for picture, word, size, _n, _l, _r, _y, _room, fonts in self.placed:
            with self.subTest(picture=picture, word=word):
                drawn, boxes = fonts_drawn(self.CODE, word, size, fonts)
                self.assertEqual(boxes, 0, "drawn as boxes")
                # A name such as the game's keeps its own font in every language.
                self.assertLessEqual(drawn, own if word != "Kelvra" else {draw.FONT})

    def test_a_title_changes_colour_only_between_letters(self):
        words.use_language(self.CODE)
        try:
            for picture, word, letters in self.titles:
                with self.subTest(picture=picture, word=word):
                    self.assertEqual("".join(word[a:b] for a, b in letters),
                                     "".join(word.split()), "a letter lost or doubled")
                    for a, _b in letters[1:]:
                        self.assertFalse(unicodedata.category(word[a]).startswith("M"),
                                         "a mark parted from its letter")
                    # Drawn letter by letter, the title has the glyphs it has drawn whole: no
                    # join, conjunct or mark comes apart.
                    whole = sorted(g for part in word.split()
                                   for name, chars in words.Shaped(part, 40).runs()
                                   for g in words.glyph_ids(chars, name, self.CODE))
                    apart = sorted(g for a, b in letters
                                   for name, chars in words.Shaped(word[a:b], 40).runs()
                                   for g in words.glyph_ids(chars, name, self.CODE))
                    self.assertEqual(apart, whole)
        finally:
            words.use_language(None)

    def test_a_line_never_begins_with_a_mark_or_a_closing_sign(self):
        for picture, word, *_rest in self.placed:
            with self.subTest(picture=picture, word=word):
                self.assertNotIn(word[0], NEVER_FIRST)
                self.assertFalse(unicodedata.category(word[0]).startswith("M"))

    def test_help_rules_stay_above_the_small_boards_and_apart(self):
        rooms = (draw.HELP_LINES, tuple(layout.SCREEN_W - x for x in reversed(draw.HELP_LINES)))
        lines = [p for p in self.placed if p[0] == "help" and p[7] in rooms]
        self.assertLessEqual(lines[-1][6], draw.HELP_LAST_BASELINE + 1e-6)
        for above, below in zip(lines, lines[1:]):
            self.assertGreaterEqual(below[6] - above[6], above[2] * TIGHTEST_LINES,
                                    "%r and %r overlap" % (above[1], below[1]))

    def test_every_text_of_the_catalogue_is_in_its_fonts(self):
        # The desktop's and AppStream's texts too, which a desktop draws in fonts of its own:
        # a letter none of the language's fonts has is most likely a wrong one.
        for text in catalogue_texts(self.CODE):
            for line in text.split("\n"):
                _drawn, boxes = fonts_drawn(self.CODE, line, 27, None)
                with self.subTest(text=line):
                    self.assertEqual(boxes, 0)
                    words.use_language(self.CODE)
                    try:
                        words.Shaped(line, 27).check_fonts()
                    finally:
                        words.use_language(None)

    def test_sentences_are_not_left_in_english(self):
        # A single word may be the same in English (Start, in German); a whole rule may not.
        english = {t for t in words_on(self.english, "help") + words_on(self.english, "game_over")
                   if " " in t}
        for word in words_on(self.placed, "help") + words_on(self.placed, "game_over"):
            with self.subTest(word=word):
                self.assertNotIn(word, english)

    def test_the_menu_words_are_three_different_words(self):
        labels = words_on(self.placed, "background")[1:]
        self.assertEqual(len(set(labels)), 3, labels)

    def test_its_name_is_its_own(self):
        # The name a reader finds their language by, on the download page and the installer's
        # language page: it holds the language's name in itself as CLDR writes it (ICU's),
        # "Bahasa Indonesia" holding "Indonesia", "简体中文" holding "中文".
        import icu
        # With its likely script: Punjabi in Pakistan (pa_PK) is written in Shahmukhi, پنجابی.
        own = icu.Locale(self.CODE).addLikelySubtags()
        autonym = own.getDisplayLanguage(own)
        self.assertNotEqual(autonym, self.CODE.split("_")[0], "ICU has no name for %s" % self.CODE)
        named = catalogue_entry(self.CODE, "English")
        self.assertIn(autonym.casefold(), named.casefold())

    def test_the_software_centres_texts_are_short_enough_to_show(self):
        # AppStream 1.0 (Debian 13) warns of a summary over 90 characters (summary-too-long);
        # a software centre shows the desktop entry's comment in the same place.
        for where, english in (("the desktop entry's Comment", desktop_value("Comment")),
                               ("the AppStream summary", metainfo_summary()),
                               ("the desktop entry's GenericName", desktop_value("GenericName"))):
            with self.subTest(where):
                text = catalogue_entry(self.CODE, english)
                self.assertLessEqual(len(text), SUMMARY_LIMIT, "%s: %d characters" % (where, len(text)))

    def test_catalogue_is_valid_and_complete(self):
        po = os.path.join(words.PO_DIR, self.CODE + ".po")
        subprocess.run(["msgfmt", "--check", "-o", os.devnull, po], check=True)
        for kind in ("--only-fuzzy", "--untranslated"):
            out = subprocess.run(["msgattrib", kind, "--no-obsolete", "--no-wrap", po], check=True,
                                 capture_output=True, text=True).stdout
            left = [ln for ln in out.splitlines() if ln.startswith("msgid ") and ln != 'msgid ""']
            # The game's name is never translated: its msgstr stays empty.
            self.assertEqual(left, [] if kind == "--only-fuzzy" else ['msgid "Kelvra"'],
                             "%s: every text translated but the game's name, whose msgstr stays "
                             "empty (msgstr \"\")" % kind)


for _code in words.languages():
    globals()["Language_" + _code] = type("Language_" + _code, (LanguageCase, unittest.TestCase),
                                          {"CODE": _code})


class TemplateTest(unittest.TestCase):
    def test_template_holds_the_words_the_sources_hold(self):
        subprocess.run([os.path.join(ROOT, "po", "update-pot.sh"), "--check"], check=True)

    def test_linguas_lists_every_catalogue(self):
        # msgfmt translates the desktop and AppStream files for the languages it lists.
        with open(os.path.join(words.PO_DIR, "LINGUAS")) as f:
            listed = [line.strip() for line in f if line.strip() and not line.startswith("#")]
        self.assertEqual(listed, words.languages())

    def test_the_readme_counts_every_language_and_links_their_list(self):
        # Fifty names would be no sentence to read: the README gives their number, which this
        # keeps true, and links the list.
        with open(os.path.join(ROOT, "README.md"), encoding="utf-8") as f:
            paragraph = " ".join(f.read().split("## In your language", 1)[1].split("\n\n")[1].split())
        counted = re.match(r"The game's words come in English and in (\d+) other languages", paragraph)
        self.assertIsNotNone(counted, paragraph)
        self.assertEqual(int(counted.group(1)), len(words.languages()))
        self.assertIn("[po/LINGUAS](po/LINGUAS)", paragraph)

    def test_every_language_says_how_it_is_drawn(self):
        # Its fonts, its direction and its line breaking, in po/scripts.tsv.
        self.assertEqual(sorted(words.SCRIPTS), sorted(words.languages() + ["en"]))

    def test_every_catalogue_matches_the_template(self):
        template = message_ids(os.path.join(words.PO_DIR, "kelvra.pot"))
        for code in words.languages():
            with self.subTest(code=code):
                self.assertEqual(message_ids(os.path.join(words.PO_DIR, code + ".po")), template,
                                 "run po/update-pot.sh --merge")


class EnglishTest(unittest.TestCase):
    def test_english_pictures_are_the_committed_ones(self):
        skip_unless_same_renderer(self)
        with tempfile.TemporaryDirectory() as tmp:
            subprocess.run([sys.executable, os.path.join(ROOT, "art", "draw.py"), tmp],
                           check=True, stdout=subprocess.DEVNULL)
            for name in sorted(os.listdir(tmp)):
                fresh, committed = os.path.join(tmp, name), os.path.join(ASSETS, name)
                if name.endswith(".png"):
                    self.assertTrue(draw.pixels(fresh) == draw.pixels(committed),
                                    "%s: run art/generate.sh" % name)
                else:
                    with open(fresh, "rb") as f, open(committed, "rb") as g:
                        self.assertTrue(f.read() == g.read(), "%s: run art/generate.sh" % name)

    def test_english_words_fit_at_their_own_size(self):
        for picture, word, size, nominal, left, right, _y, room, _fonts in layout_of(None)[1]:
            with self.subTest(word=word):
                self.assertEqual(size, nominal)
                self.assertGreaterEqual(left, room[0])
                self.assertLessEqual(right, room[1])

    def test_a_word_the_catalogue_lacks_stays_english(self):
        with fixture_language({"Play": "Jeu", "Help": "Aide"}, fuzzy={"Help"}):
            _svgs, placed, _titles = layout_of("xx")
        english = layout_of(None)[1]
        self.assertEqual(words_on(placed, "background"), ["Kelvra", "Jeu", "Help", "Exit"])
        self.assertEqual(words_on(placed, "help"), words_on(english, "help"))

    def test_help_names_both_a_click_and_a_tap(self):
        rules = words_on(layout_of(None)[1], "help")[1:3]
        for rule in rules:
            self.assertIn("Click", rule)
            self.assertIn("tap", rule)

    def test_a_long_word_is_drawn_smaller_inside_its_button(self):
        wide = "Wwwwwwwwww"
        _defs, body = draw.button(draw.MENU_BUTTON_X, 254, draw.MENU_BUTTON_W, draw.MENU_FACE_H,
                                  draw.MENU_LIP, wide, "play", "t", 34)
        left, right = [(p[4], p[5]) for p in draw.placed if p[1] == wide][-1]
        self.assertLess(right - left, draw.MENU_BUTTON_W - 58)
        self.assertGreaterEqual(left, draw.MENU_BUTTON_X + 58)
        self.assertLessEqual(right, draw.MENU_BUTTON_X + draw.MENU_BUTTON_W)
        self.assertIn('font-size="%g"' % [p[2] for p in draw.placed if p[1] == wide][-1], body)

    def test_board_and_rings_carry_no_words_to_translate(self):
        # What a language folder links rather than redraws must not change with the language.
        english = {n: s for n, _w, _h, s in draw.pictures()}
        words.use_language("ro")
        try:
            romanian = {n: s for n, _w, _h, s in draw.pictures()}
        finally:
            words.use_language(None)
        for name in draw.shared_names():
            if name.endswith(".png"):
                self.assertEqual(english[name[:-4]], romanian[name[:-4]], name)
        self.assertEqual(layout.lengths_text().split()[0], "175")


class LocalFormsTest(unittest.TestCase):
    """A language draws its own forms of the letters it shares with another, where its font has
    them (OpenType's locl): Marathi's ल and श in Noto Sans Devanagari are not Hindi's, and the
    letters both write alike stay alike."""

    # (letters, whether Marathi draws them otherwise than Hindi)
    CASES = [("ल", True), ("श", True), ("क", False)]

    def drawn(self, code, letters, tmp):
        words.use_language(code)
        try:
            svg = draw.svg(120, 80, draw.text(60, 60, 48, draw.escape(letters), fill="#000000", fonts=None))
        finally:
            words.use_language(None)
        return ink(render(svg, tmp, code))

    def test_marathi_draws_its_own_letter_forms(self):
        for letters, own in self.CASES:
            with self.subTest(letters), tempfile.TemporaryDirectory() as tmp:
                marathi, hindi = self.drawn("mr", letters, tmp), self.drawn("hi", letters, tmp)
                self.assertTrue(marathi)
                self.assertEqual(marathi != hindi, own)


class DrawnAsMeasuredTest(unittest.TestCase):
    """What the checks measure is what rsvg-convert draws, and what cannot be drawn as its
    language asks stops the drawing."""

    # (language, fonts, a line in its script)
    LINES = [
        ("en", ("Comfortaa",), "Move all five rings to the second"),
        ("ja", ("Noto Sans CJK JP",), "棒をクリックすると、いちばん上の輪が持ち上がります。"),
        ("hi", ("Noto Sans Devanagari", "Comfortaa"), "खूंटी पर क्लिक करें: 31"),
        ("ar", ("Noto Sans Arabic", "Comfortaa"), "أقل عدد من النقلات: 31."),
        ("he", ("Noto Sans Hebrew", "Comfortaa"), "מספר המהלכים הקטן ביותר: 31."),
        ("th", ("Noto Sans Thai", "Comfortaa"), "คลิกหรือแตะหมุดเพื่อยกห่วง"),
    ]

    def test_the_drawn_ink_stands_where_the_shaper_measures_it(self):
        for code, fonts, line in self.LINES:
            direction = "rtl" if code in ("ar", "he") else "ltr"
            with self.subTest(code), fixture_language({}, fonts, direction), \
                    tempfile.TemporaryDirectory() as tmp:
                words.use_language("xx")
                try:
                    shaped = words.Shaped(line, 27)
                    svg = draw.svg(800, 60, draw.text(400, 40, 27, draw.escape(line),
                                                       fill="#000000", fonts=None))
                    extents = shaped.layout.get_pixel_extents()
                finally:
                    words.use_language(None)
                drawn = ink(render(svg, tmp))
                left, right = min(x for x, _y in drawn), max(x for x, _y in drawn) + 1
                logical_left = 400 - shaped.width() / 2
                measured = (logical_left + extents[0].x,
                            logical_left + extents[0].x + extents[0].width)
                # Within the soft edge of a letter: the check used to measure widths with
                # Comfortaa alone, hundreds of pixels off for Japanese or Hindi.
                self.assertAlmostEqual(left, measured[0], delta=2.5)
                self.assertAlmostEqual(right, measured[1], delta=2.5)

    def test_a_line_drawn_wider_than_its_room_fails_the_fit_check(self):
        line = self.LINES[1][2]
        with fixture_language({}, self.LINES[1][1], "ltr", "script"):
            words.use_language("xx")
            try:
                draw.placed.clear()
                draw.place(line, 122, 150, 27, 27, "start", draw.HELP_LINES)
                too_wide = draw.placed[-1]
                fitted = words.broken(line, 27, draw.HELP_LINES[1] - draw.HELP_LINE_START)
                for part in fitted:
                    draw.place(part, 122, 150, 27, 27, "start", draw.HELP_LINES)
                broken = draw.placed[-len(fitted):]
            finally:
                words.use_language(None)
        self.assertIn("out of", " ".join(overflows(too_wide)))
        self.assertEqual(len(fitted), 2)
        self.assertEqual([overflows(entry) for entry in broken], [[], []])
        self.assertEqual("".join(fitted), line)

    def test_what_cannot_be_drawn_as_asked_stops_the_drawing(self):
        # (case, the language's fonts, its word for Play, what the message names)
        cases = [
            ("a font that is not installed", ("Noto Sans Nowhere",), "Jeu",
             ["Noto Sans Nowhere", "not installed"]),
            ("a letter none of its fonts has", ("Comfortaa",), "遊ぶ",
             ["xx", "U+904A", "Comfortaa"]),
            ("a letter no font on the system has", ("Comfortaa",), "Jeu\ue000",
             ["xx", "U+E000"]),
            # Hebrew's font has no Latin letters: the English left in the pictures (Help,
            # Exit...) would come from fontconfig's choice.
            ("a letter only another font has", ("Noto Sans Hebrew",), "שחק",
             ["xx", "Noto Sans Hebrew", "U+0048"]),
        ]
        for case, fonts, word, named in cases:
            with self.subTest(case), fixture_language({"Play": word}, fonts):
                with self.assertRaises(words.DrawingError) as caught:
                    layout_of("xx")
                for part in named:
                    self.assertIn(part, str(caught.exception))

    def test_an_arabic_title_keeps_its_joins_and_its_order(self):
        title = "لقد فزت!"
        with fixture_language({}, ("Noto Sans Arabic", "Comfortaa"), "rtl"), \
                tempfile.TemporaryDirectory() as tmp:
            words.use_language("xx")
            try:
                whole = draw.text(400, 80, 60, draw.escape(title), fill="#000000", fonts=None,
                                  extra='stroke="#000000" stroke-width="7" '
                                        'stroke-linejoin="round"')
                coloured = draw.rainbow_word(400, 80, 60, title, outline=7, spacing=0)
            finally:
                words.use_language(None)
            for colour in list(layout.RING_COLOURS) + [layout.ACCENT, layout.INK]:
                coloured = coloured.replace(colour, "#000000")
            coloured = coloured.replace('opacity="0.18"', 'opacity="0"')
            # Each code point on its own, as a title coloured letter by letter was drawn.
            one_by_one = whole.replace(draw.escape(title), "".join(
                '<tspan>%s</tspan>' % draw.escape(ch) for ch in title))
            pictures = [ink(render(draw.svg(800, 120, body), tmp, name))
                        for name, body in (("whole", whole), ("coloured", coloured),
                                           ("one_by_one", one_by_one))]

        def alike(a, b):
            return len(a & b) / len(a | b)

        self.assertGreater(alike(pictures[0], pictures[1]), 0.95)
        self.assertLess(alike(pictures[0], pictures[2]), 0.8)


class TallScriptTest(unittest.TestCase):
    """A script whose letters reach far above and below their line (Urdu's Nastaliq) gets the
    room they need between help's lines; one whose letters fit the step keeps it."""

    def help_lines(self, code):
        _svgs, placed, _titles = layout_of(code)
        rooms = (draw.HELP_LINES, tuple(layout.SCREEN_W - x for x in reversed(draw.HELP_LINES)))
        return [p for p in placed if p[0] == "help" and p[7] in rooms]

    def test_the_room_between_two_lines_is_where_their_letters_stand_over_each_other(self):
        # A tail under a tall letter needs both their heights; side by side, nothing.
        size = 40
        g, l = words.Shaped("g", size), words.Shaped("l", size)
        self.assertAlmostEqual(words.line_pitch("g", "l", size), g.reach()[1] + l.reach()[0],
                               delta=0.01)
        # The l moved to stand 1 pixel right of the g's ink.
        beside = g.letter_boxes()[0][1] - l.letter_boxes()[0][0] + 1
        self.assertEqual(words.line_pitch("g", "l", size, shift=beside), 0)
        self.assertGreater(words.line_pitch("g", "l", size, shift=beside, widen=2), 0)

    def test_help_lines_keep_clear_of_the_letters_over_them(self):
        two_lines = {"Click or tap a peg to lift its top ring.":
                     "کھونٹی پر کلک یا ٹیپ کر کے\\nاس کا سب سے اوپر والا چھلا اٹھائیں۔"}
        nastaliq = ("Noto Nastaliq Urdu", "Comfortaa")
        # (case, a language's catalogue and script facts, or None for Urdu's own)
        cases = [("Urdu, each rule a line", None),
                 ("Nastaliq, a rule of two lines beside English ones",
                  (two_lines, nastaliq, "rtl"))]
        for case, fixture in cases:
            with self.subTest(case), (fixture_language(*fixture) if fixture
                                      else contextlib.nullcontext("ur")) as code:
                lines = self.help_lines(code)
                words.use_language(code)
                try:
                    size = lines[0][2]
                    self.assertGreaterEqual(size, 27 * SMALLEST)
                    self.assertGreater(max(words.line_pitch(a[1], b[1], size)
                                           for a, b in zip(lines, lines[1:])), 33)
                    for above, below in zip(lines, lines[1:]):
                        self.assertGreaterEqual(
                            below[6] - above[6],
                            words.line_pitch(above[1], below[1], size) + draw.HELP_CLEARANCE
                            - 1e-6, "%r runs into %r" % (below[1], above[1]))
                    first, last = words.Shaped(lines[0][1], size), words.Shaped(lines[-1][1], size)
                    self.assertGreaterEqual(lines[0][6] - first.reach()[0], draw.HELP_TOP)
                    self.assertLessEqual(lines[-1][6] + last.reach()[1], draw.HELP_NAMES_TOP)
                    self.assertLessEqual(lines[-1][6], draw.HELP_LAST_BASELINE)
                finally:
                    words.use_language(None)

    def test_letters_that_fit_the_step_keep_it(self):
        # English's rules: two of one line, two of two, one of one; 33 between a rule's lines
        # and 24 more between rules.
        self.assertEqual([p[6] for p in self.help_lines(None)],
                         [150, 207, 264, 297, 354, 387, 444])


class DigitsTest(unittest.TestCase):
    # (language, how 31 is written there): a script's own digits where CLDR's locale data makes
    # them the default (ICU's), Latin ones where it does not, Hindi and Urdu among them. Arabic
    # is not here: CLDR 42 (Debian 12's ICU 72) gives it Arabic-Indic digits, CLDR 46 (Debian
    # 13's ICU 76) Latin ones, and its pictures are drawn with whichever art/generate.sh finds.
    CASES = ((None, "31"), ("fa", "۳۱"), ("bn", "৩১"), ("mr", "३१"), ("my", "၃၁"), ("pa_PK", "۳۱"),
             ("hi", "31"), ("ur", "31"), ("th", "31"), ("ta", "31"))

    def test_the_help_writes_its_numbers_in_the_languages_own_digits(self):
        for code, written in self.CASES:
            with self.subTest(code=code):
                svgs, placed, _titles = layout_of(code)
                fewest = [rule for rule in words_on(placed, "help") if written in rule]
                self.assertEqual(len(fewest), 1, words_on(placed, "help"))
                self.assertNotIn("{moves}", fewest[0])
                # The rules' numbers, one to five, in the same digits as the 3 and 1 of 31.
                zero = ord(written[1]) - 1
                badges = [b for b in re.findall(r">([^<\s])</text>", svgs["help"]) if b.isdigit()]
                self.assertEqual([ord(b) - zero for b in badges], [1, 2, 3, 4, 5], badges)
                self.assertEqual(ord(written[0]) - zero, 3)


class RightToLeftTest(unittest.TestCase):
    """Arabic, Persian, Urdu and Hebrew are set right to left in the same boxes."""

    def test_help_reads_from_the_right(self):
        right = layout.SCREEN_W - draw.HELP_LINE_START
        for code in [c for c in words.languages() if words.script(c).direction == "rtl"]:
            with self.subTest(code):
                _svgs, placed, _titles = layout_of(code)
                rules = [p for p in placed if p[0] == "help" and 116 < p[6] < 484]
                self.assertTrue(rules)
                for entry in rules:
                    self.assertAlmostEqual(entry[5], right, delta=0.5, msg=entry[1])
                # The numbers' circles, in the ring colours, stand right of the rules.
                picture = Image.open(os.path.join(ASSETS, code, "help.png")).convert("RGB")
                red = tuple(int(layout.RING_COLOURS[0][i:i + 2], 16) for i in (1, 3, 5))
                reds = [x for x in range(800) for y in range(120, 170)
                        if picture.getpixel((x, y)) == red]
                self.assertTrue(reds)
                self.assertGreater(min(reds), right)

    def test_the_start_board_stands_on_the_right(self):
        for code, start in (("ar", 548), ("he", 548), ("de", 262)):
            with self.subTest(code):
                _svgs, placed, _titles = layout_of(code)
                label = [p for p in placed if p[0] == "help" and p[6] == 502][0]
                self.assertAlmostEqual((label[4] + label[5]) / 2, start + 110, delta=0.5)

    def test_hebrew_digits_come_from_the_companion_font(self):
        _svgs, placed, _titles = layout_of("he")
        rule = [p for p in placed if p[0] == "help" and "31" in p[1]][0]
        words.use_language("he")
        try:
            runs = words.Shaped(rule[1], rule[2]).runs()
        finally:
            words.use_language(None)
        self.assertIn(("Comfortaa", "31"), [(name, chars.strip(" .:")) for name, chars in runs])
        self.assertEqual({name for name, _c in runs}, {"Comfortaa", "Noto Sans Hebrew"})


class StoredPictureTest(unittest.TestCase):
    """A picture drawn again replaces the stored one only where its pixels changed, so that a
    picture stored smaller than the renderer writes it keeps its bytes."""

    def store(self, folder, name, colours, mode):
        picture = Image.new("RGB", (4, 2))
        picture.putdata(colours)
        path = os.path.join(folder, name)
        (picture.quantize() if mode == "P" else picture).save(path)
        return path

    def test_a_drawing_replaces_the_stored_picture_only_when_its_pixels_differ(self):
        colours = [(200, 30, 30), (30, 200, 30)] * 4
        other = colours[:-1] + [(0, 0, 0)]
        # (case, the stored picture's pixels and colour type, whether the drawing goes in)
        cases = [("nothing stored", None, None, True),
                 ("same pixels, as a palette", colours, "P", False),
                 ("same pixels, as RGB", colours, "RGB", False),
                 ("one pixel differs", other, "P", True)]
        for case, stored, mode, replaced in cases:
            with self.subTest(case), tempfile.TemporaryDirectory() as tmp:
                fresh = self.store(tmp, "fresh.png", colours, "RGB")
                with open(fresh, "rb") as f:
                    drawn = f.read()
                target = os.path.join(tmp, "picture.png")
                kept = None
                if stored is not None:
                    with open(self.store(tmp, "picture.png", stored, mode), "rb") as f:
                        kept = f.read()
                self.assertEqual(draw.settle(fresh, target), replaced)
                self.assertFalse(os.path.exists(fresh), "the fresh drawing left behind")
                with open(target, "rb") as f:
                    self.assertEqual(f.read(), drawn if replaced else kept)


if __name__ == "__main__":
    unittest.main()
