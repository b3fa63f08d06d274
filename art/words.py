"""The words in the pictures: the player's language, its fonts, and how a text is shaped.

Every word the pictures show is English in draw.py, marked with _() so that
xgettext collects it into po/kelvra.pot. A language's catalogue po/<code>.po is
compiled with msgfmt when the pictures are drawn, and any word it lacks (or
marks fuzzy) stays English. How a language is drawn (its fonts, its direction,
where its lines may break) stands in po/scripts.tsv.

Widths, line breaks and the letters of a coloured title are all read from
Pango, the shaper rsvg-convert draws the pictures with, set up as rsvg-convert
sets it up: so a text measured to fit is drawn to fit. A character that none of
the language's fonts has, or a font that is not installed, stops the drawing:
Pango would otherwise draw it from whatever font fontconfig offers.
"""

import collections
import ctypes
import ctypes.util
import functools
import gettext
import os
import subprocess
import sys
import tempfile
import unicodedata

HERE = os.path.dirname(os.path.abspath(__file__))
PO_DIR = os.path.join(os.path.dirname(HERE), "po")

# The face every word is drawn in.
WEIGHT = "Bold"

Script = collections.namedtuple("Script", "code direction breaks fonts")


class DrawingError(Exception):
    """A word that cannot be drawn as its language asks."""


def _table():
    fonts, scripts = {}, {}
    with open(os.path.join(PO_DIR, "scripts.tsv"), encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            if not line.strip() or line.startswith("#"):
                continue
            fields = line.rstrip("\n").split("\t")
            if fields[0] == "font" and len(fields) == 3:
                fonts[fields[1]] = fields[2]
            elif (fields[0] == "lang" and len(fields) == 5 and fields[2] in ("ltr", "rtl")
                  and fields[3] in ("newline", "script")):
                names = tuple(name.strip() for name in fields[4].split(","))
                unknown = [name for name in names if name not in fonts]
                if unknown:
                    raise DrawingError("po/scripts.tsv:%d: %s: no font row names %s"
                                       % (number, fields[1], ", ".join(unknown)))
                scripts[fields[1]] = Script(fields[1], fields[2], fields[3], names)
            else:
                raise DrawingError("po/scripts.tsv:%d: not a font or lang row: %r"
                                   % (number, line))
    return fonts, scripts


FONT_PACKAGES, SCRIPTS = _table()

_catalogue = gettext.NullTranslations()
_script = SCRIPTS["en"]


def _(message):
    """A word of the pictures in the current language."""
    return _catalogue.gettext(message)


def languages():
    """The codes of the languages with a catalogue in po/, sorted."""
    return sorted(name[:-3] for name in os.listdir(PO_DIR) if name.endswith(".po"))


def script(code=None):
    """How language `code` (default: the current one) is drawn."""
    if code is None:
        return _script
    if code not in SCRIPTS:
        raise DrawingError("%s: po/scripts.tsv has no row for it (its fonts, direction and "
                           "line breaking)" % code)
    return SCRIPTS[code]


def use_language(code):
    """Draws the following pictures in language `code` (None: English)."""
    global _catalogue, _script
    if code is None:
        _catalogue, _script = gettext.NullTranslations(), SCRIPTS["en"]
        return
    _script = script(code)
    with tempfile.TemporaryDirectory() as tmp:
        mo = os.path.join(tmp, code + ".mo")
        subprocess.run(["msgfmt", "--check", "-o", mo, os.path.join(PO_DIR, code + ".po")],
                       check=True)
        with open(mo, "rb") as f:
            _catalogue = gettext.GNUTranslations(f)


def number(n):
    """The whole number N in the current language's own digits: its locale's default numbering
    system as CLDR gives it (Persian ۳۱, Bengali ৩১), Latin digits where that is latn."""
    if _script.code == "en":
        return str(n)
    import icu
    return icu.NumberFormat.createInstance(icu.Locale(_script.code)).format(n)


def family(fonts=None):
    """The SVG font-family of a list of fonts (default: the current language's)."""
    return ", ".join(fonts or _script.fonts)


def packages(codes=None):
    """The Debian packages of the fonts that the languages `codes` (default: all) draw with."""
    codes = list(SCRIPTS) if codes is None else codes
    return sorted({FONT_PACKAGES[name] for code in codes for name in script(code).fonts})


@functools.lru_cache(maxsize=None)
def font_file(name):
    """The file of font `name`'s Bold face and its index in that file. The font must be
    installed: fontconfig would otherwise offer another family in its place."""
    out = subprocess.run(["fc-match", "%s:style=%s" % (name, WEIGHT),
                          "--format=%{family[0]}\t%{style[0]}\t%{file}\t%{index}"],
                         check=True, capture_output=True, text=True).stdout.split("\t")
    if len(out) != 4 or out[0] != name or WEIGHT not in out[1]:
        raise DrawingError("the font %s %s is not installed (Debian package %s)"
                           % (name, WEIGHT, FONT_PACKAGES.get(name, "unknown")))
    return out[2], int(out[3] or 0)


class _GlyphInfo(ctypes.Structure):
    _fields_ = [("codepoint", ctypes.c_uint32), ("mask", ctypes.c_uint32),
                ("cluster", ctypes.c_uint32), ("var1", ctypes.c_uint32),
                ("var2", ctypes.c_uint32)]


@functools.lru_cache(maxsize=None)
def _harfbuzz():
    hb = ctypes.CDLL(ctypes.util.find_library("harfbuzz") or "libharfbuzz.so.0")
    for name, result in (("hb_blob_create_from_file", ctypes.c_void_p),
                         ("hb_face_create", ctypes.c_void_p), ("hb_font_create", ctypes.c_void_p),
                         ("hb_buffer_create", ctypes.c_void_p),
                         ("hb_language_from_string", ctypes.c_void_p),
                         ("hb_buffer_get_glyph_infos", ctypes.POINTER(_GlyphInfo))):
        getattr(hb, name).restype = result
    hb.hb_blob_create_from_file.argtypes = [ctypes.c_char_p]
    hb.hb_face_create.argtypes = [ctypes.c_void_p, ctypes.c_uint]
    hb.hb_font_create.argtypes = [ctypes.c_void_p]
    hb.hb_buffer_add_utf8.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int,
                                      ctypes.c_uint, ctypes.c_int]
    hb.hb_buffer_set_language.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
    hb.hb_language_from_string.argtypes = [ctypes.c_char_p, ctypes.c_int]
    hb.hb_buffer_guess_segment_properties.argtypes = [ctypes.c_void_p]
    hb.hb_shape.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_uint]
    hb.hb_buffer_get_glyph_infos.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_uint)]
    hb.hb_buffer_destroy.argtypes = [ctypes.c_void_p]
    return hb


@functools.lru_cache(maxsize=None)
def _hb_font(name):
    hb = _harfbuzz()
    path, index = font_file(name)
    return hb.hb_font_create(hb.hb_face_create(hb.hb_blob_create_from_file(path.encode()),
                                               index))


@functools.lru_cache(maxsize=None)
def glyph_ids(text, name, code):
    """The glyphs HarfBuzz, the shaper inside Pango, draws `text` with in font `name`,
    sorted: what a reader sees, whatever order they stand in."""
    hb = _harfbuzz()
    buf = hb.hb_buffer_create()
    try:
        data = text.encode("utf-8")
        hb.hb_buffer_add_utf8(buf, data, len(data), 0, len(data))
        hb.hb_buffer_set_language(buf, hb.hb_language_from_string(code.encode(), -1))
        hb.hb_buffer_guess_segment_properties(buf)
        hb.hb_shape(_hb_font(name), buf, None, 0)
        count = ctypes.c_uint()
        infos = hb.hb_buffer_get_glyph_infos(buf, ctypes.byref(count))
        return tuple(sorted(infos[i].codepoint for i in range(count.value)))
    finally:
        hb.hb_buffer_destroy(buf)


# --- Pango, set up as rsvg-convert sets it up ------------------------------------------

@functools.lru_cache(maxsize=None)
def _pango():
    import gi
    gi.require_version("Pango", "1.0")
    gi.require_version("PangoCairo", "1.0")
    from gi.repository import Pango, PangoCairo
    import cairo
    context = PangoCairo.FontMap.new().create_context()
    options = cairo.FontOptions()
    options.set_antialias(cairo.ANTIALIAS_GRAY)
    options.set_hint_style(cairo.HINT_STYLE_NONE)
    options.set_hint_metrics(cairo.HINT_METRICS_OFF)
    PangoCairo.context_set_font_options(context, options)
    return Pango, context


def _layout(text, size, fonts, direction, code):
    Pango, context = _pango()
    for name in fonts:
        font_file(name)
    context.set_base_dir(Pango.Direction.RTL if direction == "rtl" else Pango.Direction.LTR)
    context.set_language(Pango.Language.from_string(code.replace("_", "-")))
    layout = Pango.Layout.new(context)
    layout.set_auto_dir(False)
    description = Pango.FontDescription.from_string(family(fonts))
    description.set_weight(Pango.Weight.BOLD)
    description.set_absolute_size(size * Pango.SCALE)
    layout.set_font_description(description)
    layout.set_text(text, -1)
    return layout


def _offsets(text):
    """The UTF-8 byte offset of each character of `text`, and one past the end."""
    out, at = [], 0
    for ch in text:
        out.append(at)
        at += len(ch.encode("utf-8"))
    return out + [at]


class Shaped:
    """A line of text as Pango shapes it in the current language's fonts (or `fonts`)."""

    def __init__(self, text, size, fonts=None, script_of=None):
        s = script_of or _script
        self.text, self.size = text, size
        self.fonts = tuple(fonts or s.fonts)
        self.direction = s.direction
        self.code = s.code
        self.layout = _layout(text, size, self.fonts, s.direction, s.code)

    def width(self):
        """The advance: what an SVG anchor places the text by."""
        Pango, _context = _pango()
        return self.layout.get_extents()[1].width / Pango.SCALE

    def overhang(self):
        """How far the ink reaches out of the advance on the left and on the right (a
        Bengali headline, a swash)."""
        Pango, _context = _pango()
        ink, logical = self.layout.get_extents()
        return (max(0, logical.x - ink.x) / Pango.SCALE,
                max(0, ink.x + ink.width - logical.x - logical.width) / Pango.SCALE)

    def reach(self):
        """How far the ink reaches above the baseline and below it."""
        Pango, _context = _pango()
        ink = self.layout.get_extents()[0]
        baseline = self.layout.get_baseline()
        return (baseline - ink.y) / Pango.SCALE, (ink.y + ink.height - baseline) / Pango.SCALE

    def letter_boxes(self):
        """The ink of each cluster as (start, end, above, below): start and end measured from
        the edge the line starts at (its right edge, right to left), above and below from the
        baseline."""
        Pango, _context = _pango()
        width = self.layout.get_extents()[1].width
        baseline = self.layout.get_baseline()
        out = []
        it = self.layout.get_iter()
        while True:
            ink = it.get_cluster_extents()[0]
            if ink.width and ink.height:
                x0, x1 = ink.x, ink.x + ink.width
                if self.direction == "rtl":
                    x0, x1 = width - x1, width - x0
                out.append((x0 / Pango.SCALE, x1 / Pango.SCALE, (baseline - ink.y) / Pango.SCALE,
                            (ink.y + ink.height - baseline) / Pango.SCALE))
            if not it.next_cluster():
                return out

    def runs(self):
        """(font family, characters) of each run, in the order they are drawn."""
        Pango, _context = _pango()
        offsets = _offsets(self.text)
        out = []
        it = self.layout.get_iter()
        while True:
            run = it.get_run_readonly()
            if run is not None:
                item = run.item
                chars = [self.text[i] for i, o in enumerate(offsets[:-1])
                         if item.offset <= o < item.offset + item.length]
                out.append((item.analysis.font.describe().get_family(), "".join(chars)))
            if not it.next_run():
                break
        return out

    def check_fonts(self):
        """Stops the drawing when a character would come from a font not the language's own,
        or from none (drawn as a box holding its code)."""
        bad = []
        if self.layout.get_unknown_glyphs_count():
            bad = [ch for ch in self.text if not ch.isspace() and _layout(
                ch, self.size, self.fonts, self.direction, self.code).get_unknown_glyphs_count()]
        for name, chars in self.runs():
            if not bad and name not in self.fonts:
                bad = [ch for ch in chars if not ch.isspace()] or list(chars)
        if bad:
            raise DrawingError("%s: none of its fonts (%s) has %s in %r"
                               % (self.code, ", ".join(self.fonts),
                                  ", ".join("%r (U+%04X)" % (ch, ord(ch)) for ch in bad[:3]),
                                  self.text))
        return self

    def spans(self):
        """The x (from the line's left edge) and width of each character, as drawn."""
        Pango, _context = _pango()
        out = []
        for offset in _offsets(self.text)[:-1]:
            rect = self.layout.index_to_pos(offset)
            x0, x1 = sorted((rect.x, rect.x + rect.width))
            out.append((x0 / Pango.SCALE, x1 / Pango.SCALE))
        return out

    def lines(self, room):
        """The text broken into lines no wider than `room` where its script allows a break,
        as (start, end) character indices."""
        Pango, _context = _pango()
        self.layout.set_width(int(room * Pango.SCALE))
        self.layout.set_wrap(Pango.WrapMode.WORD_CHAR)
        try:
            offsets = _offsets(self.text)
            out = []
            for line in self.layout.get_lines_readonly():
                start = offsets.index(line.start_index)
                end = offsets.index(line.start_index + line.length)
                out.append((start, end))
            return out
        finally:
            self.layout.set_width(-1)


def extent(text, size, spacing=0, fonts=None):
    """Where `text` drawn at font size `size`, `spacing` added after each letter, reaches:
    (its advance, how far its ink reaches out of it on the left, on the right)."""
    shaped = Shaped(text, size, fonts).check_fonts()
    advance = shaped.width() + (spacing * len(letters(text, fonts)) if spacing else 0)
    return (advance,) + shaped.overhang()


def width(text, size, spacing=0, fonts=None):
    """How wide `text` is drawn at font size `size`, ink and advance both."""
    return sum(extent(text, size, spacing, fonts))


def fitted(text, size, room, spacing=0, extra=0, fonts=None, centred=False):
    """The font size at which `text` fits in `room` pixels, `extra` added (an outline):
    `size` when it fits there. Centred, its ink must fit on both sides of the centre."""
    def wide(size):
        advance, out_left, out_right = extent(text, size, spacing, fonts)
        if centred:
            return advance + 2 * max(out_left, out_right) + extra
        return advance + out_left + out_right + extra

    # Shrink in small steps so the size stays a round number in the SVG.
    while size > 1 and wide(size) > room:
        size = round(size - 0.5, 1)
    return size


def fitted_height(text, size, above, below, fonts=None):
    """The font size at which `text`'s ink reaches no more than `above` pixels over its
    baseline and `below` under it: `size` when it does there."""
    def out(size):
        up, down = Shaped(text, size, fonts).reach()
        return up > above or down > below

    while size > 1 and out(size):
        size = round(size - 0.5, 1)
    return size


def line_pitch(upper, lower, size, lower_size=None, shift=0, widen=0):
    """The least distance between the baselines of two lines, at font size `size` (the lower
    at `lower_size`, if given), at which no letter of the lower line reaches up into a letter
    of the upper one standing over it. The lower line starts `shift` further from the edge
    the upper one starts at; each letter of the upper one may stand `widen` off its place."""
    ups = Shaped(upper, size).letter_boxes()
    downs = Shaped(lower, lower_size or size).letter_boxes()
    return max([a_below + b_above for a0, a1, _a, a_below in ups
                for b0, b1, b_above, _b in downs
                if a0 - widen < b1 + shift and b0 + shift < a1 + widen] or [0])


def broken(text, size, room):
    """`text` broken into lines no wider than `room` at `size` where the current language's
    script allows a break (never inside a letter; in Chinese or Japanese, never before a
    closing mark), each line without the spaces it ends with."""
    lines = Shaped(text, size).check_fonts().lines(room)
    return [text[a:b].rstrip() for a, b in lines if text[a:b].strip()]


def letters(text, fonts=None, size=40):
    """`text` cut into what a reader sees as one letter each, spaces left out: two
    characters stay together when the shaper draws them differently side by side than apart
    (a base and its marks, a conjunct, the joined letters of an Arabic word, a ligature, a
    vowel sign drawn in another form after some letters). Returns (start, end) character
    indices in reading order."""
    out = []
    start = None
    for i, ch in enumerate(text):
        if ch.isspace():
            if start is not None:
                out.append((start, i))
            start = None
            continue
        if start is not None and not _apart(text[start:i], ch, size, fonts):
            continue
        if start is not None:
            out.append((start, i))
        start = i
    if start is not None:
        out.append((start, len(text)))
    # A mark added to a letter may change how the letter before it is drawn: such neighbours
    # become one too, until every letter is drawn alone as it is drawn in the word.
    merged = True
    while merged:
        merged = False
        for k in range(len(out) - 1):
            (a, b), (c, d) = out[k], out[k + 1]
            if b == c and not _drawn_alike(text[a:b], text[c:d], size, fonts):
                out[k:k + 2] = [(a, d)]
                merged = True
                break
    return out


def _drawn_alike(before, after, size, fonts):
    """Whether `before` and `after` side by side are drawn with the glyphs each has alone."""
    runs = Shaped(before + after, size, fonts).runs()
    if len(runs) != 1:
        return True
    name, code = runs[0][0], _script.code
    return glyph_ids(before + after, name, code) == tuple(sorted(
        glyph_ids(before, name, code) + glyph_ids(after, name, code)))


# Characters that always belong to the letter before them (as Unicode's grapheme clusters
# have it): combining marks and joiners, and the spacing vowels Thai and Lao write as marks.
_JOINERS = {"\u200c", "\u200d", "\u0e33", "\u0eb3"}


def _apart(before, ch, size, fonts):
    """Whether `ch` is a letter of its own after `before`: not a mark, and drawn the same
    after it as on its own."""
    if unicodedata.category(ch).startswith("M") or ch in _JOINERS:
        return False
    return _drawn_alike(before, ch, size, fonts)


def version(package):
    """A Debian package's upstream version: a Debian revision's fixes do not change how text
    is drawn."""
    try:
        out = subprocess.run(["dpkg-query", "-W", "-f=${Version}", package],
                             capture_output=True, text=True).stdout
    except FileNotFoundError:
        out = ""
    return out.split(":")[-1].rsplit("-", 1)[0] if out else "unknown"


def renderer():
    """The versions of what turns the drawings into pixels: the same drawings give the same
    bytes only from the same renderer, shaper, fonts and PNG writer."""
    lines = []
    rsvg = subprocess.run(["rsvg-convert", "--version"], capture_output=True, text=True).stdout
    lines.append(rsvg.strip())
    magick = subprocess.run([os.environ.get("KELVRA_CONVERT", "/usr/bin/convert"), "-version"],
                            capture_output=True, text=True).stdout.splitlines()
    lines.append(" ".join(magick[0].split()[1:3]) if magick else "ImageMagick unknown")
    for package in ["libpango-1.0-0", "libcairo2", "libharfbuzz0b", "libfreetype6",
                    "libfribidi0", "libthai0"] + packages():
        lines.append("%s %s" % (package, version(package)))
    return "\n".join(lines) + "\n"


if __name__ == "__main__":
    if sys.argv[1:] == ["--packages"]:
        sys.stdout.write("\n".join(packages()) + "\n")
    else:
        sys.stdout.write(renderer())
