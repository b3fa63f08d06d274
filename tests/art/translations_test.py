#!/usr/bin/python3
"""The game's words in every language: catalogues, pictures, fit and font.

    /usr/bin/python3 tests/art/translations_test.py [TestCase ...]

Needs what art/generate.sh needs (librsvg2-bin, imagemagick, fonts-comfortaa, gettext,
python3-pil) and python3-fonttools.
"""

import os
import subprocess
import sys
import tempfile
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


def _face_area(top, x, w, face_h):
    return (x, top, x + w, top + face_h)


# Where a language's picture may differ from the English one: its words' places.
# (left, top, right, bottom), pixels; everything outside them must stay as in English.
WORD_AREAS = {
    "background": [_face_area(top, draw.MENU_BUTTON_X + 58, draw.MENU_BUTTON_W - 58,
                              draw.MENU_FACE_H) for top in draw.MENU_BUTTON_TOPS.values()],
    "help": [(0, 0, 800, 116),                  # title
             (50, 116, 800, 484),               # the rules and their numbers
             (78, 522, 178, 568),               # Back's label
             (262, 480, 482, 508), (548, 480, 768, 508)],  # Start, Goal
    "game_over": [(draw.GAME_OVER_WORDS[0], 30, draw.GAME_OVER_WORDS[1], 224)],
}


def layout_of(code):
    """What draw.py places on each worded picture in language `code` (None: English)."""
    words.use_language(code)
    try:
        draw.placed.clear()
        svgs = {name: svg for name, _w, _h, svg in draw.pictures(worded_only=True)}
        return svgs, list(draw.placed)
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


def font_characters():
    from fontTools.ttLib import TTFont
    return set(TTFont(words.font_file()).getBestCmap())


class LanguageCase:
    """Checks one language's catalogue and pictures; a subclass per language sets CODE."""

    CODE = None

    @classmethod
    def setUpClass(cls):
        cls.folder = os.path.join(ASSETS, cls.CODE)
        cls.svgs, cls.placed = layout_of(cls.CODE)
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
            for area in WORD_AREAS[name]:
                painter.rectangle((area[0], area[1], area[2] - 1, area[3] - 1), fill=0)
            self.assertIsNone(diff.getbbox(), "%s: changed outside its words' places" % name)

    def test_no_word_runs_out_of_its_place(self):
        for picture, word, size, nominal, left, right, _y, room in self.placed:
            with self.subTest(picture=picture, word=word):
                self.assertGreaterEqual(left, room[0] - 0.5)
                self.assertLessEqual(right, room[1] + 0.5)
                self.assertGreaterEqual(size, nominal * SMALLEST, "drawn too small to read")

    def test_help_rules_stay_above_the_small_boards_and_apart(self):
        lines = [p for p in self.placed if p[0] == "help" and p[7] == draw.HELP_LINES]
        self.assertLessEqual(lines[-1][6], draw.HELP_LAST_BASELINE + 1e-6)
        for above, below in zip(lines, lines[1:]):
            self.assertGreaterEqual(below[6] - above[6], above[2] * TIGHTEST_LINES,
                                    "%r and %r overlap" % (above[1], below[1]))

    def test_every_letter_is_in_the_font(self):
        have = font_characters()
        for text in catalogue_texts(self.CODE):
            missing = sorted({ch for ch in text if ch != "\n" and ord(ch) not in have})
            self.assertEqual(missing, [], "%r: the font has no %r" % (text, missing))

    def test_catalogue_is_valid_and_complete(self):
        po = os.path.join(words.PO_DIR, self.CODE + ".po")
        subprocess.run(["msgfmt", "--check", "-o", os.devnull, po], check=True)
        for kind in ("--only-fuzzy", "--untranslated"):
            out = subprocess.run(["msgattrib", kind, "--no-obsolete", "--no-wrap", po], check=True,
                                 capture_output=True, text=True).stdout
            left = [ln for ln in out.splitlines() if ln.startswith("msgid ") and ln != 'msgid ""']
            # The game's name stays as it is.
            self.assertEqual(left, [] if kind == "--only-fuzzy" else ['msgid "Kelvra"'], kind)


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
        for picture, word, size, nominal, left, right, _y, room in layout_of(None)[1]:
            with self.subTest(word=word):
                self.assertEqual(size, nominal)
                self.assertGreaterEqual(left, room[0])
                self.assertLessEqual(right, room[1])

    def test_a_word_the_catalogue_lacks_stays_english(self):
        with tempfile.TemporaryDirectory() as tmp:
            po = os.path.join(tmp, "xx.po")
            with open(po, "w") as f:
                f.write('msgid ""\nmsgstr "Content-Type: text/plain; charset=UTF-8\\n"\n\n'
                        'msgid "Play"\nmsgstr "Jeu"\n\n'
                        '#, fuzzy\nmsgid "Help"\nmsgstr "Aide"\n')
            words.PO_DIR, saved = tmp, words.PO_DIR
            try:
                _svgs, placed = layout_of("xx")
            finally:
                words.PO_DIR = saved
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
