"""The words in the pictures: the player's language, and how wide a word is drawn.

Every word the pictures show is English in draw.py, marked with _() so that
xgettext collects it into po/kelvra.pot. A language's catalogue po/<code>.po is
compiled with msgfmt when the pictures are drawn, and any word it lacks (or
marks fuzzy) stays English.

Widths are measured with the font the pictures are rendered with, so that a
word too long for its button or line is drawn smaller instead of spilling out
of it; the checks in tests/art measure the same way.
"""

import functools
import gettext
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
PO_DIR = os.path.join(os.path.dirname(HERE), "po")

_catalogue = gettext.NullTranslations()


def _(message):
    """A word of the pictures in the current language."""
    return _catalogue.gettext(message)


def languages():
    """The codes of the languages with a catalogue in po/, sorted."""
    return sorted(name[:-3] for name in os.listdir(PO_DIR) if name.endswith(".po"))


def use_language(code):
    """Draws the following pictures in language `code` (None: English)."""
    global _catalogue
    if code is None:
        _catalogue = gettext.NullTranslations()
        return
    with tempfile.TemporaryDirectory() as tmp:
        mo = os.path.join(tmp, code + ".mo")
        subprocess.run(["msgfmt", "--check", "-o", mo, os.path.join(PO_DIR, code + ".po")],
                       check=True)
        with open(mo, "rb") as f:
            _catalogue = gettext.GNUTranslations(f)


@functools.lru_cache(maxsize=None)
def font_file():
    """The file of Comfortaa Bold, the face every word is drawn in."""
    out = subprocess.run(["fc-match", "Comfortaa:style=Bold", "--format=%{file}"],
                         check=True, capture_output=True, text=True).stdout
    if "Comfortaa-Bold" not in os.path.basename(out):
        raise RuntimeError("fontconfig does not find Comfortaa Bold (fonts-comfortaa)")
    return out


@functools.lru_cache(maxsize=None)
def _font(size):
    from PIL import ImageFont
    return ImageFont.truetype(font_file(), size)


def width(word, size, spacing=0):
    """How wide `word` is drawn at font size `size` with `spacing` between letters."""
    # PIL works in whole pixel sizes; scale from the nearest one.
    base = max(1, round(size))
    return _font(base).getlength(word) * size / base + spacing * len(word)


def fitted(word, size, room, spacing=0, extra=0):
    """The font size at which `word` fits in `room` pixels: `size` when it fits there."""
    wide = width(word, size, spacing) + extra
    if wide <= room:
        return size
    # Shrink in small steps so the size stays a round number in the SVG.
    while size > 1 and width(word, size, spacing) + extra > room:
        size = round(size - 0.5, 1)
    return size


def renderer():
    """The versions of what turns the drawings into pixels: the same drawings give the same
    bytes only from the same renderer, font and PNG writer."""
    lines = []
    rsvg = subprocess.run(["rsvg-convert", "--version"], capture_output=True, text=True).stdout
    lines.append(rsvg.strip())
    magick = subprocess.run([os.environ.get("KELVRA_CONVERT", "/usr/bin/convert"), "-version"],
                            capture_output=True, text=True).stdout.splitlines()
    lines.append(" ".join(magick[0].split()[1:3]) if magick else "ImageMagick unknown")
    for package in ("libpango-1.0-0", "libcairo2", "libharfbuzz0b", "libfreetype6",
                    "fonts-comfortaa"):
        try:
            version = subprocess.run(["dpkg-query", "-W", "-f=${Version}", package],
                                     capture_output=True, text=True).stdout
        except FileNotFoundError:
            version = ""
        # The upstream version: a Debian revision's fixes do not change how text is drawn.
        version = version.split(":")[-1].rsplit("-", 1)[0] if version else "unknown"
        lines.append("%s %s" % (package, version))
    return "\n".join(lines) + "\n"


if __name__ == "__main__":
    sys.stdout.write(renderer())
