#!/usr/bin/python3
"""Draws every picture of Kelvra as SVG and renders it into assets/.

Usage: draw.py [--squeeze] [--lang CODE] OUT_DIR [SVG_DIR]

Without --lang it draws all nine pictures and the lengths file in English into
OUT_DIR; with it, only the pictures with words (WORDED), in the language of
po/CODE.po.

Each picture is written as SVG text (into SVG_DIR, or a temporary folder),
rendered with rsvg-convert at its exact size and flattened with ImageMagick
into an opaque 8-bit RGB PNG, because the game blits every picture onto a
window surface without alpha. The lengths file is written from layout.py.

A picture already in OUT_DIR with the same pixels is left as it is. With
--squeeze, each picture written afresh is then stored again by zopflipng, a
harder lossless PNG encoder, when that comes out smaller with the same pixels:
the game, its packages and the browser's download all carry the smaller file.
"""

import concurrent.futures
import math
import os
import random
import subprocess
import sys
import tempfile
from xml.sax.saxutils import escape

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import layout as L  # noqa: E402
import words  # noqa: E402
from words import _  # noqa: E402

FONT = "Comfortaa"
W, H = L.SCREEN_W, L.SCREEN_H

# The pictures that carry words to translate. The board's "Kelvra" is a name.
WORDED = ("background", "help", "game_over")

# Every word as drawn, for the checks: (picture, text, size, nominal size, left, right,
# baseline, room, fonts) with room the (left, right) it has to stay within.
placed = []
# Every coloured title as drawn: (picture, text, its letters as (start, end) indices), each
# letter in a colour of its own.
titles = []
# Where a picture differs from the English one at most, (left, top, right, bottom), where a
# script's height moves its words out of their usual band.
bands = {}
_picture = None


def place(word, x, y, size, nominal, anchor, room, spacing=0, extra=0, fonts=None):
    """Records where a translated text is drawn; `anchor` is the SVG's, so that in a language
    set right to left "start" is the text's right edge."""
    advance, out_left, out_right = words.extent(word, size, spacing, fonts)
    if anchor == "start" and rtl(fonts):
        anchor = "end"
    # Placed by its advance, as the SVG anchors it; it reaches as far as its ink or outline.
    start = {"start": x, "middle": x - advance / 2, "end": x - advance}[anchor]
    placed.append((_picture, word, size, nominal, start - out_left - extra / 2,
                   start + advance + out_right + extra / 2, y, room,
                   tuple(fonts or words.script().fonts)))


def rtl(fonts=None):
    """Whether a text in the current language is set right to left (names never are)."""
    return fonts is None and words.script().direction == "rtl"


def mirrored(x, left=0, right=W):
    """Where x stands in the current language's reading order between left and right."""
    return left + right - x if rtl() else x


# --- colours -------------------------------------------------------------

def _rgb(c):
    c = c.lstrip("#")
    return tuple(int(c[i:i + 2], 16) for i in (0, 2, 4))


def _hex(r, g, b):
    return "#%02x%02x%02x" % tuple(max(0, min(255, round(v))) for v in (r, g, b))


def mix(a, b, t):
    """Colour a moved a fraction t of the way towards colour b."""
    ra, rb = _rgb(a), _rgb(b)
    return _hex(*(x + (y - x) * t for x, y in zip(ra, rb)))


def shade(c, t):
    return mix(c, "#000000", t)


def tint(c, t):
    return mix(c, "#ffffff", t)


# --- SVG pieces ------------------------------------------------------------

def svg(width, height, body, defs=""):
    return (
        '<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" '
        'viewBox="0 0 %d %d">\n<defs>\n%s\n</defs>\n%s\n</svg>\n'
        % (width, height, width, height, defs, body)
    )


def lin(ident, stops, vertical=True):
    """A linear gradient; stops are (offset, colour) or (offset, colour, opacity)."""
    x2, y2 = ("0", "1") if vertical else ("1", "0")
    parts = []
    for s in stops:
        op = s[2] if len(s) > 2 else 1
        parts.append('<stop offset="%g" stop-color="%s" stop-opacity="%g"/>' % (s[0], s[1], op))
    return '<linearGradient id="%s" x1="0" y1="0" x2="%s" y2="%s">%s</linearGradient>\n' % (
        ident, x2, y2, "".join(parts))


def blur_filter(ident, sd):
    return ('<filter id="%s" x="-20%%" y="-20%%" width="140%%" height="140%%">'
            '<feGaussianBlur stdDeviation="%g"/></filter>\n' % (ident, sd))


def wall():
    defs = lin("wall", [(0, L.WALL_TOP), (1, L.WALL_BOTTOM)])
    return defs, '<rect width="%d" height="%d" fill="url(#wall)"/>\n' % (W, H)


def text(x, y, size, content, fill=L.INK, anchor="middle", extra="", fonts=(FONT,)):
    """An SVG text. With fonts=None it is a translated text: drawn in the current language's
    fonts and, where that is set right to left, from x leftwards."""
    language = ""
    if fonts is None:
        language = ' xml:lang="%s"' % words.script().code.replace("_", "-")
        if rtl():
            language += ' direction="rtl"'
    return ('<text x="%g" y="%g" font-family="%s" font-weight="bold" font-size="%g" '
            'fill="%s" text-anchor="%s"%s %s>%s</text>\n'
            % (x, y, escape(words.family(fonts)), size, fill, anchor, language, extra, content))


# How far under a coloured title its shadow lies, against its font size.
SHADOW_DROP = 0.06


def rainbow_word(x, y, size, word, outline=7, spacing=3, room=(20, 780), fonts=None, rows=None,
                 nominal=None):
    """A word centred on x with each letter in the next ring colour, outlined in ink, made
    smaller if it would not fit between room's left and right, or between rows' top and
    bottom. A letter is what a reader sees as one (words.letters): each is drawn on its own at
    the place the whole word gives it, so that joined letters stay joined and the word reads in
    its own direction. `nominal` is the size it has in English, when `size` is already less."""
    nominal = nominal or size
    half = min(x - room[0], room[1] - x)
    size = words.fitted(word, size, 2 * half, spacing, outline, fonts, centred=True)
    if rows:
        # Its outline reaches out of its letters, and its shadow lies lower. A word too tall
        # for its place there moves up or down inside rows, and is drawn smaller if it must.
        def reach(size):
            up, down = words.Shaped(word, size, fonts).reach()
            return up + outline / 2, down + outline / 2 + size * SHADOW_DROP

        while size > 1 and sum(reach(size)) > rows[1] - rows[0]:
            size = round(size - 0.5, 1)
        up, down = reach(size)
        y = min(max(y, rows[0] + up), rows[1] - down)
    place(word, x, y, size, nominal, "middle", room, spacing, outline, fonts)
    shaped = words.Shaped(word, size, fonts)
    edges = shaped.spans()
    pieces = words.letters(word, fonts)
    titles.append((_picture, word, pieces))
    starts = [min(edges[i][0] for i in range(a, b)) for a, b in pieces]
    left = x - (shaped.width() + spacing * len(pieces)) / 2
    # The spacing goes between letters as they stand on the picture, left to right.
    shift = {k: rank * spacing for rank, k in enumerate(sorted(range(len(pieces)),
                                                               key=starts.__getitem__))}
    colours = list(L.RING_COLOURS) + [L.ACCENT]
    family = escape(words.family(fonts))

    def letter(k, dy, paint):
        a, b = pieces[k]
        return ('<text x="%g" y="%g" font-family="%s" font-weight="bold" font-size="%g" '
                'text-anchor="start" %s>%s</text>\n'
                % (left + starts[k] + shift[k], y + dy, family, size, paint,
                   escape(word[a:b])))

    outlined = ('fill="%s" stroke="%s" stroke-width="%g" stroke-linejoin="round"'
                % (L.INK, L.INK, outline))
    # The shadow as one layer, so that where two letters' outlines overlap it is no darker.
    body = '<g opacity="0.18">\n%s</g>\n' % "".join(
        letter(k, size * SHADOW_DROP, outlined) for k in range(len(pieces)))
    # Every outline before any letter's colour, as one word painted stroke first would be.
    body += "".join(letter(k, 0, outlined) for k in range(len(pieces)))
    body += "".join(letter(k, 0, 'fill="%s"' % colours[k % len(colours)])
                    for k in range(len(pieces)))
    return body


def ring(x, y, w, h, colour, ident):
    """A ring seen from the front: a glossy bar that fills its whole rectangle.

    The outermost pixels are a dark rim of the ring's own colour, so the
    picture reads as a finished object even though the game draws it as an
    opaque rectangle wherever it sits.
    """
    rim = shade(colour, 0.45)
    edge = shade(colour, 0.28)
    light = tint(colour, 0.38)
    defs = lin(ident + "s", [(0, edge), (0.09, colour), (0.36, light), (0.62, colour),
                             (0.93, shade(colour, 0.12)), (1, edge)], vertical=False)
    defs += lin(ident + "g", [(0, "#ffffff", 0.55), (0.28, "#ffffff", 0.18),
                              (0.5, "#ffffff", 0), (0.7, "#000000", 0),
                              (1, "#000000", 0.30)])
    r = min(4.5, h / 5)
    body = (
        '<rect x="%g" y="%g" width="%g" height="%g" fill="%s"/>\n'
        '<rect x="%g" y="%g" width="%g" height="%g" rx="%g" fill="url(#%ss)"/>\n'
        '<rect x="%g" y="%g" width="%g" height="%g" rx="%g" fill="url(#%sg)"/>\n'
        '<rect x="%g" y="%g" width="%g" height="%g" rx="%g" fill="#ffffff" '
        'fill-opacity="0.55"/>\n'
        '<circle cx="%g" cy="%g" r="%g" fill="#ffffff" fill-opacity="0.8"/>\n'
        % (x, y, w, h, rim,
           x + 1.5, y + 1.5, w - 3, h - 3, r, ident,
           x + 1.5, y + 1.5, w - 3, h - 3, r, ident,
           x + w * 0.16, y + h * 0.17, w * 0.46, max(2.0, h * 0.12), h * 0.06,
           x + w * 0.11, y + h * 0.23, max(1.5, h * 0.07))
    )
    return defs, body


def peg(cx, top, bottom, half, ident):
    """A round wooden peg with a domed top."""
    defs = lin(ident, [(0, L.WOOD_DARK), (0.18, L.WOOD), (0.42, L.WOOD_LIGHT),
                       (0.7, L.WOOD), (1, shade(L.WOOD_DARK, 0.1))], vertical=False)
    body = (
        '<path d="M%g,%g L%g,%g A%g,%g 0 0 1 %g,%g L%g,%g Z" fill="url(#%s)" '
        'stroke="%s" stroke-width="1.5"/>\n'
        '<ellipse cx="%g" cy="%g" rx="%g" ry="%g" fill="#ffffff" fill-opacity="0.35"/>\n'
        % (cx - half, bottom, cx - half, top + half, half, half, cx + half, top + half,
           cx + half, bottom, ident, L.WOOD_DARK,
           cx - half * 0.3, top + half * 0.8, half * 0.3, half * 0.45)
    )
    return defs, body


def plank(x, y, w, h, ident, rx=10, grain_seed=3):
    """A wooden plank with soft grain; its top edge is exactly y."""
    defs = lin(ident, [(0, tint(L.WOOD_LIGHT, 0.25)), (0.08, L.WOOD_LIGHT), (0.55, L.WOOD),
                       (1, shade(L.WOOD, 0.18))])
    defs += ('<clipPath id="%sc"><rect x="%g" y="%g" width="%g" height="%g" rx="%g"/>'
             '</clipPath>\n' % (ident, x, y, w, h, rx))
    rnd = random.Random(grain_seed)
    grain = []
    for i in range(5):
        gy = y + h * (0.3 + 0.14 * i)
        pts = []
        gx = x - 10
        while gx < x + w + 10:
            pts.append("%g,%g" % (gx, gy + rnd.uniform(-1.6, 1.6)))
            gx += rnd.uniform(40, 90)
        grain.append('<polyline points="%s" fill="none" stroke="%s" stroke-opacity="0.22" '
                     'stroke-width="1.2" stroke-linecap="round"/>' % (" ".join(pts),
                                                                     L.WOOD_DARK))
    body = (
        '<rect x="%g" y="%g" width="%g" height="%g" rx="%g" fill="url(#%s)"/>\n'
        '<g clip-path="url(#%sc)">%s\n'
        '<rect x="%g" y="%g" width="%g" height="2" fill="#ffffff" fill-opacity="0.45"/></g>\n'
        '<rect x="%g" y="%g" width="%g" height="%g" rx="%g" fill="none" stroke="%s" '
        'stroke-width="2"/>\n'
        % (x, y, w, h, rx, ident, ident, "\n".join(grain), x, y + 1, w,
           x + 1, y + 1, w - 2, h - 2, rx - 1, L.WOOD_DARK)
    )
    return defs, body


def soft_shadow(x, y, w, h, rx, ident, opacity=0.22, sd=4):
    defs = blur_filter(ident, sd)
    body = ('<rect x="%g" y="%g" width="%g" height="%g" rx="%g" fill="%s" '
            'fill-opacity="%g" filter="url(#%s)"/>\n' % (x, y, w, h, rx, L.INK, opacity, ident))
    return defs, body


ICONS = {
    "play": lambda x, y, s: '<path d="M%g,%g L%g,%g L%g,%g Z" fill="#ffffff" '
                            'stroke="#ffffff" stroke-width="3" stroke-linejoin="round"/>'
                            % (x + s * 0.2, y + s * 0.1, x + s * 0.95, y + s * 0.5,
                               x + s * 0.2, y + s * 0.9),
    "help": lambda x, y, s: ('<circle cx="%g" cy="%g" r="%g" fill="none" stroke="#ffffff" '
                             'stroke-width="3.5"/>' % (x + s / 2, y + s / 2, s * 0.45)
                             + text(x + s / 2, y + s * 0.73, s * 0.62, "?", fill="#ffffff")),
    "exit": lambda x, y, s: ('<path d="M%g,%g L%g,%g M%g,%g L%g,%g" stroke="#ffffff" '
                             'stroke-width="5" stroke-linecap="round"/>'
                             % (x + s * 0.18, y + s * 0.18, x + s * 0.82, y + s * 0.82,
                                x + s * 0.82, y + s * 0.18, x + s * 0.18, y + s * 0.82)),
    "back": lambda x, y, s: '<path d="M%g,%g L%g,%g L%g,%g M%g,%g L%g,%g" fill="none" '
                            'stroke="#ffffff" stroke-width="5" stroke-linecap="round" '
                            'stroke-linejoin="round"/>'
                            % (x + s * 0.45, y + s * 0.15, x + s * 0.1, y + s * 0.5,
                               x + s * 0.45, y + s * 0.85, x + s * 0.12, y + s * 0.5,
                               x + s * 0.92, y + s * 0.5),
}
# The icons that point along the reading direction, drawn mirrored where it runs leftwards.
POINTING = ("back",)


def button(x, y, w, face_h, lip, label, icon, ident, font_size):
    """A chunky teal button; everything it paints lies in
    x-1 .. x+w+1 and y-1 .. y+face_h+lip+5."""
    rx = face_h * 0.3
    defs = lin(ident, [(0, tint(L.BUTTON_TOP, 0.12)), (0.5, L.BUTTON_TOP),
                       (1, L.BUTTON_BOTTOM)])
    sd, sb = soft_shadow(x + 2, y + lip + 3, w - 4, face_h, rx, ident + "sh", 0.28, 1.5)
    defs += sd
    icon_size = face_h * 0.46
    content_w = w - 16
    icon_x = x + 8 + content_w * 0.17 - icon_size / 2
    label_x = x + 8 + content_w * 0.6
    # The label stays between the icon and the button's far edge: a longer word is
    # centred in that room, and drawn smaller if it still does not fit.
    room = (icon_x + icon_size + 8, x + w - 8)
    nominal = font_size
    if words.width(label, font_size) / 2 > min(label_x - room[0], room[1] - label_x):
        label_x = (room[0] + room[1]) / 2
        font_size = words.fitted(label, font_size, room[1] - room[0], centred=True)
    # Right to left, the icon comes first on the right.
    icon_x = mirrored(icon_x + icon_size, x, x + w) if rtl() else icon_x
    label_x = mirrored(label_x, x, x + w)
    room = tuple(sorted(mirrored(edge, x, x + w) for edge in room))
    base = y + face_h / 2 + font_size * 0.36
    up, down = words.Shaped(label, font_size).reach()
    if base - up < y + 3 or base + down + 2 > y + face_h + lip - 3:
        # A script whose letters reach out of the button (Nastaliq's climb far above their
        # line) is drawn smaller, its ink in the middle of the face and its shadow still on it.
        while font_size > 1 and up + down > face_h - 4:
            font_size = round(font_size - 0.5, 1)
            up, down = words.Shaped(label, font_size).reach()
        base = y + face_h / 2 + (up - down) / 2 - 1
    place(label, label_x, base, font_size, nominal, "middle", room)
    label = escape(label)
    icon_y = y + (face_h - icon_size) / 2
    drawn_icon = ICONS[icon](icon_x, icon_y, icon_size)
    if rtl() and icon in POINTING:
        drawn_icon = '<g transform="matrix(-1 0 0 1 %g 0)">%s</g>' % (
            2 * icon_x + icon_size, drawn_icon)
    body = sb + (
        '<rect x="%g" y="%g" width="%g" height="%g" rx="%g" fill="%s" stroke="%s" '
        'stroke-width="2"/>\n'
        '<rect x="%g" y="%g" width="%g" height="%g" rx="%g" fill="url(#%s)" stroke="%s" '
        'stroke-width="2"/>\n'
        '<rect x="%g" y="%g" width="%g" height="%g" rx="%g" fill="#ffffff" '
        'fill-opacity="0.22"/>\n'
        % (x, y + lip, w, face_h, rx, L.BUTTON_LIP, L.BUTTON_EDGE,
           x, y, w, face_h, rx, ident, L.BUTTON_EDGE,
           x + 8, y + 5, w - 16, face_h * 0.36, face_h * 0.18)
    )
    body += '<g transform="translate(0,2)" opacity="0.45">%s%s</g>\n' % (
        drawn_icon.replace("#ffffff", L.BUTTON_EDGE),
        text(label_x, base, font_size, label, fill=L.BUTTON_EDGE, fonts=None))
    body += drawn_icon + "\n"
    body += text(label_x, base, font_size, label, fill="#ffffff", fonts=None)
    return defs, body


def ring_stack(cx, base_y, scale, prefix, count=5, first=0):
    """Rings first .. first+count-1 stacked upward from base_y on a peg at cx."""
    defs = body = ""
    y = base_y
    for i in range(first, first + count):
        w, h = L.RINGS[i]
        w, h = w * scale, h * scale
        y -= h
        d, b = ring(cx - w / 2, y, w, h, L.RING_COLOURS[i], "%s%d" % (prefix, i))
        defs += d
        body += b
    return defs, body, y


# How far a bit of confetti reaches from its centre.
CONFETTI_REACH = 11


def confetti(rng, area, count, avoid=(), opacity=1.0, clear=()):
    """Little paper bits in the ring colours, kept out of the rectangles in avoid. Those that
    would fall in the rectangles in clear are left out afterwards, so that the others stay
    where they are without them."""
    x0, y0, x1, y1 = area
    out = []
    cleared = 0
    while len(out) + cleared < count:
        x, y = rng.uniform(x0, x1), rng.uniform(y0, y1)
        if any(a[0] - 8 <= x <= a[1] + 8 and a[2] - 8 <= y <= a[3] + 8 for a in avoid):
            continue
        c = rng.choice(L.RING_COLOURS + (L.ACCENT,))
        kind = rng.random()
        if any(a[0] - CONFETTI_REACH <= x <= a[1] + CONFETTI_REACH
               and a[2] - CONFETTI_REACH <= y <= a[3] + CONFETTI_REACH for a in clear):
            # The same draws from rng as a piece kept, so that the next pieces do not move.
            if kind < 0.5 or kind >= 0.8:
                rng.uniform(0, 180)
            else:
                rng.uniform(3, 5)
            cleared += 1
            continue
        if kind < 0.5:
            out.append('<rect x="%g" y="%g" width="%g" height="%g" rx="1.5" fill="%s" '
                       'fill-opacity="%g" transform="rotate(%g %g %g)"/>'
                       % (x - 6, y - 3, 12, 6, c, opacity, rng.uniform(0, 180), x, y))
        elif kind < 0.8:
            out.append('<circle cx="%g" cy="%g" r="%g" fill="%s" fill-opacity="%g"/>'
                       % (x, y, rng.uniform(3, 5), c, opacity))
        else:
            a = rng.uniform(0, 180)
            out.append('<path d="M%g,%g q5,-6 10,0 t10,0" fill="none" stroke="%s" '
                       'stroke-opacity="%g" stroke-width="3" stroke-linecap="round" '
                       'transform="rotate(%g %g %g)"/>' % (x - 10, y, c, opacity, a, x, y))
    return "\n".join(out) + "\n"


def star(cx, cy, r, fill, opacity=1.0):
    pts = []
    for k in range(10):
        rr = r if k % 2 == 0 else r * 0.45
        a = -math.pi / 2 + k * math.pi / 5
        pts.append("%.2f,%.2f" % (cx + rr * math.cos(a), cy + rr * math.sin(a)))
    return ('<polygon points="%s" fill="%s" fill-opacity="%g" stroke="%s" stroke-width="2" '
            'stroke-linejoin="round" stroke-opacity="%g"/>\n'
            % (" ".join(pts), fill, opacity, shade(fill, 0.35), opacity))


def sparkle(cx, cy, r, colour="#ffffff"):
    return ('<path d="M%g,%g Q%g,%g %g,%g Q%g,%g %g,%g Q%g,%g %g,%g Q%g,%g %g,%g Z" '
            'fill="%s"/>\n' % (cx, cy - r, cx, cy, cx + r, cy, cx, cy, cx, cy + r,
                               cx, cy, cx - r, cy, cx, cy, cx, cy - r, colour))


def soft_dots(rng, count, avoid):
    """Big faint circles that give the plain screens a little life."""
    placed = []
    tries = 0
    while len(placed) < count and tries < 20000:
        tries += 1
        r = rng.uniform(16, 38)
        x, y = rng.uniform(r + 4, W - r - 4), rng.uniform(r + 4, H - r - 4)
        if any(a[0] - r - 6 <= x <= a[1] + r + 6 and a[2] - r - 6 <= y <= a[3] + r + 6
               for a in avoid):
            continue
        if any(math.hypot(x - px, y - py) < r + pr + 70 for px, py, pr in placed):
            continue
        placed.append((x, y, r))
    out = ['<circle cx="%.1f" cy="%.1f" r="%.1f" fill="%s" fill-opacity="0.10"/>'
           % (x, y, r, L.RING_COLOURS[i % len(L.RING_COLOURS)])
           for i, (x, y, r) in enumerate(placed)]
    return "\n".join(out) + "\n"


# --- the pictures ----------------------------------------------------------

def grow(region, by):
    x0, x1, y0, y1 = region
    return (x0 - by, x1 + by, y0 - by, y1 + by)


# Where the words of help's rules and of the game-over picture may run (left, right); the
# latter is the band kept free of confetti. Help's lines start at 122, and a letter's ink may
# reach a little before its line's start, as a j's does.
HELP_LINES = (116, 770)
HELP_LINE_START = 122
GAME_OVER_WORDS = (115, 685)
# The band the game-over words take, top and bottom, kept free of confetti; a script that needs
# more height may reach down to GAME_OVER_LOWEST, clear of the stars, its title and cheer
# GAME_OVER_GAP apart.
GAME_OVER_BAND = (30, 224)
GAME_OVER_LOWEST = 272
GAME_OVER_GAP = 6
# Help's rules end above this baseline, clear of the names of the small boards; the title's
# ink ends at HELP_TOP, and the small boards' names reach no higher than HELP_NAMES_TOP.
HELP_LAST_BASELINE = 470
HELP_TOP, HELP_NAMES_TOP = 116, 480
# How far a letter stays from the letters of the line over it, where a script needs the room.
HELP_CLEARANCE = 3

MENU_FACE_H, MENU_LIP = 66, 6
MENU_BUTTON_X, MENU_BUTTON_W = 280, 176
MENU_BUTTON_TOPS = {"Play": 254, "Help": 375, "Exit": 498}


def menu_picture():
    defs, body = wall()
    rng = random.Random(11)
    keep_clear = [grow(r, 30) for r in L.MENU_BUTTONS.values()]
    keep_clear.append((120, 680, 40, 215))   # title
    keep_clear.append((540, 760, 300, 590))  # tower
    keep_clear.append((40, 220, 380, 590))   # little peg
    body += soft_dots(rng, 12, keep_clear)

    body += rainbow_word(400, 148, 112, "Kelvra", outline=8, spacing=4, fonts=(FONT,))
    body += text(400, 202, 34, "Morsela si Ivu", fill=L.INK_SOFT,
                 extra='letter-spacing="2"')

    labels = {
        # TRANSLATORS: the menu's buttons: a word each, for a child; a long one is drawn smaller.
        "Play": _("Play"),
        "Help": _("Help"),
        "Exit": _("Exit"),
    }
    for name, icon in (("Play", "play"), ("Help", "help"), ("Exit", "exit")):
        d, b = button(MENU_BUTTON_X, MENU_BUTTON_TOPS[name], MENU_BUTTON_W, MENU_FACE_H,
                      MENU_LIP, labels[name], icon, "b" + name, 34)
        defs += d
        body += b

    # A finished tower on the right, a peg waiting for it on the left.
    scale = 0.8
    tower_x, tower_base = 650, 560
    d, b = soft_shadow(560, tower_base + 4, 180, 20, 8, "tsh", 0.25, 4)
    defs += d
    body += b
    d, b = peg(tower_x, 330, tower_base + 2, 7, "tpeg")
    defs += d
    body += b
    d, b, _top = ring_stack(tower_x, tower_base, scale, "tr", count=4)
    defs += d
    body += b
    d, b = plank(560, tower_base, 180, 20, "tpl", rx=7)
    defs += d
    body += b

    left_x, left_base = 130, 560
    d, b = soft_shadow(60, left_base + 4, 140, 20, 8, "lsh", 0.25, 4)
    defs += d
    body += b
    d, b = peg(left_x, 430, left_base + 2, 7, "lpeg")
    defs += d
    body += b
    d, b = plank(60, left_base, 140, 20, "lpl", rx=7)
    defs += d
    body += b
    # a ring on its way over
    w, h = L.RINGS[4][0] * scale, L.RINGS[4][1] * scale
    d, b = ring(left_x - w / 2, 392 - h, w, h, L.RING_COLOURS[4], "fly")
    defs += d
    # its dotted path towards the tower on the right
    body += ('<path d="M%g,%g Q%g,%g %g,%g" fill="none" stroke="%s" stroke-opacity="0.35" '
             'stroke-width="3" stroke-dasharray="2 9" stroke-linecap="round"/>\n'
             '<path d="M%g,%g L%g,%g L%g,%g" fill="none" stroke="%s" stroke-opacity="0.35" '
             'stroke-width="3" stroke-linecap="round" stroke-linejoin="round"/>\n'
             % (left_x + w / 2 + 8, 372, 186, 286, 228, 262, L.INK,
                214, 258, 228, 262, 222, 275, L.INK))
    body += b
    return svg(W, H, body, defs)


def help_rows(rules):
    """The font size of help's rules, and the baseline of each of their lines."""
    size = min(words.fitted(line, 27, HELP_LINES[1] - HELP_LINE_START)
               for lines in rules for line in lines)
    lines = [line for rule in rules for line in rule]
    step, gap, y = 33, 24, 150
    if all(words.line_pitch(a, b, size) <= step for a, b in zip(lines, lines[1:])):
        # A language that needs more lines than English gets them a little closer together,
        # and lines too long for the screen a smaller size, so that the rules keep their place.
        count = len(lines)
        span = (count - len(rules)) * step + (len(rules) - 1) * (step + gap)
        if y + span > HELP_LAST_BASELINE:
            squeeze = (HELP_LAST_BASELINE - y) / span
            step, gap = step * squeeze, gap * squeeze
        rows = []
        for rule in rules:
            rows.append([y + j * step for j in range(len(rule))])
            y += step * len(rule) + gap
        return size, rows
    # A script whose letters reach further from their line than the step allows (Nastaliq's
    # climb far above it) gets the room they need between two lines, all its rules smaller
    # when they would not fit so.
    while True:
        first = max(y, HELP_TOP + HELP_CLEARANCE + words.Shaped(lines[0], size).reach()[0])
        rows, at, above = [], first, None
        for rule in rules:
            rows.append([])
            for line in rule:
                if above is not None:
                    at += words.line_pitch(above, line, size) + HELP_CLEARANCE
                    at += 0 if rows[-1] else gap * size / 27
                rows[-1].append(at)
                above = line
        bottom = at + words.Shaped(lines[-1], size).reach()[1]
        if (at <= HELP_LAST_BASELINE and bottom <= HELP_NAMES_TOP - HELP_CLEARANCE) or size <= 1:
            return size, rows
        size = round(size - 0.5, 1)


def help_picture():
    defs, body = wall()
    # TRANSLATORS: the help screen's title.
    body += rainbow_word(400, 84, 58, _("How to play"), outline=6, spacing=2, rows=(0, HELP_TOP))

    rules = [
        # TRANSLATORS: the five rules of the help screen. Each line is at most as wide as
        # about 40 letters; break a longer rule into two lines with \n (in a language written
        # without spaces between words, write each rule as one line: it is broken for you).
        # The first two say both how to do it with a mouse and on a touch screen.
        _("Click or tap a peg to lift its top ring."),
        _("Click or tap a peg to put the ring down."),
        _("A ring goes only onto an empty peg\nor onto a wider ring."),
        _("Move all five rings to the second\nor the third peg."),
        # TRANSLATORS: {moves} is the number of moves, 31, written in your language's digits.
        _("The fewest moves it takes: {moves}.").format(moves=words.number(31)),
    ]
    room = tuple(sorted(mirrored(edge) for edge in HELP_LINES))
    rules = [rule.split("\n") for rule in rules]
    if words.script().breaks == "script":
        rules = [[part for line in lines
                  for part in words.broken(line, 27, HELP_LINES[1] - HELP_LINE_START)]
                 for lines in rules]
    size, rows = help_rows(rules)
    # The numbers stand before the rules in reading order: on the right, right to left.
    number_x = mirrored(82)
    # A script whose letters reach further before their line's start than a j's tail may
    # (Nastaliq's swashes) has its lines set by their ink, so that they start at one edge.
    before = {line: words.Shaped(line, size).overhang()[1 if rtl() else 0]
              for lines in rules for line in lines}
    if max(before.values()) <= HELP_LINE_START - HELP_LINES[0]:
        before = dict.fromkeys(before, 0)
    for i, (lines, baselines) in enumerate(zip(rules, rows)):
        y = baselines[0]
        c = L.RING_COLOURS[i]
        body += ('<circle cx="%g" cy="%g" r="19" fill="%s" stroke="%s" stroke-width="2.5"/>\n'
                 % (number_x, y - 9, c, shade(c, 0.45)))
        body += ('<ellipse cx="%g" cy="%g" rx="9" ry="5" fill="#ffffff" '
                 'fill-opacity="0.4"/>\n' % (number_x - 5, y - 18))
        # Latin digits in the game's own font; a script's own digits in its fonts.
        digit = words.number(i + 1)
        body += text(number_x, y + 1, 22, digit, fill="#ffffff",
                     extra='stroke="%s" stroke-width="3" paint-order="stroke"'
                     % shade(c, 0.45), fonts=(FONT,) if digit.isascii() else None)
        for line, baseline in zip(lines, baselines):
            line_x = mirrored(HELP_LINE_START + before[line])
            place(line, line_x, baseline, size, 27, "start", room)
            body += text(line_x, baseline, size, escape(line), anchor="start", fonts=None)

    # TRANSLATORS: the help screen's button back to the menu.
    d, b = button(32, 520, 146, 46, 5, _("Back"), "back", "bBack", 28)
    defs += d
    body += b

    # Start and goal, side by side.
    def mini_board(x0, ident, label, where):
        dd = bb = ""
        s = 0.32
        pegs = [x0 + 40, x0 + 110, x0 + 180]
        base = 575
        for k, px in enumerate(pegs):
            d2, b2 = peg(px, base - 68, base + 1, 3.5, "mp%s%d" % (ident, k))
            dd += d2
            bb += b2
        d2, b2, _top = ring_stack(pegs[where], base, s, "mr%s" % ident)
        dd += d2
        bb += b2
        d2, b2 = plank(x0, base, 220, 10, "mpl%s" % ident, rx=4)
        dd += d2
        bb += b2
        size = words.fitted(label, 20, 214, centred=True)
        # Under help's rules, up to where their tails may reach; a tail of its own may hang
        # over the pegs.
        size = words.fitted_height(label, size, 502 - HELP_NAMES_TOP, math.inf)
        place(label, x0 + 110, 502, size, 20, "middle", (x0 + 3, x0 + 217))
        bb += text(x0 + 110, 502, size, escape(label), fill=L.INK_SOFT, fonts=None)
        return dd, bb

    # Read from start to goal: right to left, the start stands on the right. Each board keeps
    # its rings where the game has them, on its first or its third peg.
    first, second = (548, 262) if rtl() else (262, 548)
    # TRANSLATORS: the names under two small boards: the rings where they start, and
    # where they have to go.
    d, b = mini_board(first, "Start", _("Start"), 0)
    defs += d
    body += b
    d, b = mini_board(second, "Goal", _("Goal"), 2)
    defs += d
    body += b
    arrow = ('<path d="M496,545 L522,545" stroke="%s" stroke-width="5" stroke-linecap="round"/>'
             '<path d="M514,535 L526,545 L514,555" fill="none" stroke="%s" stroke-width="5" '
             'stroke-linecap="round" stroke-linejoin="round"/>' % (L.INK_SOFT, L.INK_SOFT))
    if rtl():
        arrow = '<g transform="matrix(-1 0 0 1 1022 0)">%s</g>' % arrow
    body += arrow + "\n"
    return svg(W, H, body, defs)


def board_picture():
    defs, body = wall()
    # A faint window-light from the upper left, far from where rings travel.
    defs += ('<radialGradient id="glow" cx="0" cy="0" r="1"><stop offset="0" '
             'stop-color="#ffffff" stop-opacity="0.5"/><stop offset="1" stop-color="#ffffff" '
             'stop-opacity="0"/></radialGradient>\n')
    body += '<rect x="0" y="0" width="120" height="90" fill="url(#glow)"/>\n'
    body += text(24, 52, 28, "Kelvra", fill=L.INK_SOFT, anchor="start",
                 extra='fill-opacity="0.55"')
    # a few faint dots in the top corner, well away from where a lifted ring hovers
    for (dx, dy, dr, dc) in ((742, 34, 22, 0), (688, 60, 12, 2), (770, 84, 9, 4)):
        body += ('<circle cx="%g" cy="%g" r="%g" fill="%s" fill-opacity="0.10"/>\n'
                 % (dx, dy, dr, L.RING_COLOURS[dc]))

    base_x, base_w, base_h = 24, 752, 40
    d, b = soft_shadow(base_x + 6, L.BASE_Y + 12, base_w - 12, base_h, 12, "bsh", 0.30, 5)
    defs += d
    body += b
    top = L.HOVER_TOP + max(h for _, h in L.RINGS) + 48
    for i, px in enumerate(L.PEG_X):
        # a soft contact shadow on the wall behind the peg
        d, b = peg(px, top, L.BASE_Y + 4, 8, "peg%d" % i)
        defs += d
        body += b
        body += ('<rect x="%g" y="%g" width="34" height="7" rx="3.5" fill="%s" '
                 'fill-opacity="0.75"/>\n' % (px - 17, L.BASE_Y - 5, L.WOOD_DARK))
    d, b = plank(base_x, L.BASE_Y, base_w, base_h, "base")
    defs += d
    body += b
    for i, px in enumerate(L.PEG_X):
        body += ('<circle cx="%g" cy="%g" r="12" fill="%s" fill-opacity="0.35"/>\n'
                 % (px, L.BASE_Y + 21, L.WOOD_DARK))
        body += text(px, L.BASE_Y + 29, 20, str(i + 1), fill=tint(L.WOOD_LIGHT, 0.5))
    return svg(W, H, body, defs)


def game_over_rows(title, cheer):
    """Where the game-over title and the cheer under it stand, (baseline, font size) each, and
    the boxes (left, right, top, bottom) their ink takes where it reaches out of the band."""
    half = min(400 - GAME_OVER_WORDS[0], GAME_OVER_WORDS[1] - 400)
    title_size = words.fitted(title, 104, 2 * half, 3, 8, centred=True)
    cheer_size = words.fitted(cheer, 32, GAME_OVER_WORDS[1] - GAME_OVER_WORDS[0], centred=True)
    top = GAME_OVER_BAND[0]
    outline = 4

    def pitch(sizes):
        """The least distance from the title's baseline to the cheer's at which no letter of
        the cheer reaches into one of the title's, its outline and shadow, over it."""
        # Both centred, each letter of the title a little apart from the next.
        widths = [words.Shaped(text, size).width() for text, size in zip((title, cheer), sizes)]
        spread = 3 * len(words.letters(title))
        return words.line_pitch(title, cheer, sizes[0], sizes[1], (widths[0] - widths[1]) / 2,
                                spread + outline) + outline + sizes[0] * SHADOW_DROP

    if 140 - words.Shaped(title, title_size).reach()[0] - outline >= top and \
            140 + pitch((title_size, cheer_size)) <= 200:
        return (140, title_size), (200, cheer_size), []
    # A script whose letters climb far above their line (Nastaliq's) or hang far under it
    # (Burmese's, Kannada's) has its title set from the band's top and the cheer under it,
    # clear of the title's letters over it, both smaller where they would reach the stars.
    scale = 1.0
    while True:
        sizes = min(title_size, round(104 * scale, 1)), min(cheer_size, round(32 * scale, 1))
        # A pixel more, for the soft edge of the outline.
        title_y = top + outline + 1 + words.Shaped(title, sizes[0]).reach()[0]
        cheer_y = title_y + pitch(sizes) + GAME_OVER_GAP
        up, down = words.Shaped(cheer, sizes[1]).reach()
        if cheer_y + down <= GAME_OVER_LOWEST or scale <= 0.05:
            title_down = words.Shaped(title, sizes[0]).reach()[1]
            title_wide = words.width(title, sizes[0], 3) + 2 * outline
            cheer_wide = words.width(cheer, sizes[1])
            return (title_y, sizes[0]), (cheer_y, sizes[1]), [
                (400 - title_wide / 2, 400 + title_wide / 2, top,
                 title_y + title_down + outline + sizes[0] * SHADOW_DROP),
                (400 - cheer_wide / 2, 400 + cheer_wide / 2, cheer_y - up, cheer_y + down)]
        scale = round(scale - 0.01, 2)


def game_over_picture():
    defs, body = wall()
    cx, cy = 400, 330
    rays = []
    for k in range(18):
        a0 = k * 2 * math.pi / 18
        a1 = a0 + math.pi / 18
        rays.append("M%g,%g L%.1f,%.1f L%.1f,%.1f Z" % (
            cx, cy, cx + 700 * math.cos(a0), cy + 700 * math.sin(a0),
            cx + 700 * math.cos(a1), cy + 700 * math.sin(a1)))
    defs += ('<radialGradient id="rayfade" cx="%g" cy="%g" r="420" '
             'gradientUnits="userSpaceOnUse"><stop offset="0" stop-color="#ffd86b" '
             'stop-opacity="0.55"/><stop offset="1" stop-color="#ffd86b" stop-opacity="0"/>'
             '</radialGradient>\n' % (cx, cy))
    body += '<path d="%s" fill="url(#rayfade)"/>\n' % " ".join(rays)

    # TRANSLATORS: the picture shown when the puzzle is solved; its title is drawn big.
    title = _("You won!")
    cheer = _("Well done! All five rings moved.")
    (title_y, title_size), (cheer_y, cheer_size), inks = game_over_rows(title, cheer)
    rng = random.Random(2024)
    words_band = (GAME_OVER_WORDS[0], GAME_OVER_WORDS[1]) + GAME_OVER_BAND
    body += confetti(rng, (10, 10, 790, 590), 70, avoid=[words_band, (270, 530, 250, 590)],
                     clear=inks)
    # Where the words' pixels are, and those of the confetti left out around them.
    out = [(x0 - 2 * CONFETTI_REACH, x1 + 2 * CONFETTI_REACH, y0 - 2 * CONFETTI_REACH,
            y1 + 2 * CONFETTI_REACH) for x0, x1, y0, y1 in inks]
    bands[_picture] = (min([words_band[0]] + [box[0] for box in out]),
                       min([words_band[2]] + [box[2] for box in out]),
                       max([words_band[1]] + [box[1] for box in out]),
                       max([words_band[3]] + [box[3] for box in out]))

    body += rainbow_word(400, title_y, title_size, title, outline=8, spacing=3,
                         room=GAME_OVER_WORDS, nominal=104)
    place(cheer, 400, cheer_y, cheer_size, 32, "middle", GAME_OVER_WORDS)
    body += text(400, cheer_y, cheer_size, escape(cheer), fill=L.INK_SOFT, fonts=None)

    base_y = 566
    d, b = soft_shadow(290, base_y + 6, 220, 22, 8, "gsh", 0.28, 5)
    defs += d
    body += b
    d, b = peg(400, 380, base_y + 2, 8, "gpeg")
    defs += d
    body += b
    d, b, top = ring_stack(400, base_y, 1.0, "gr")
    defs += d
    body += b
    d, b = plank(290, base_y, 220, 22, "gpl", rx=8)
    defs += d
    body += b
    # a happy face on the little ring at the top
    fy = top + L.RINGS[4][1] / 2
    ink = shade(L.RING_COLOURS[4], 0.6)
    body += ('<circle cx="%g" cy="%g" r="2.6" fill="%s"/><circle cx="%g" cy="%g" r="2.6" '
             'fill="%s"/><path d="M%g,%g Q%g,%g %g,%g" fill="none" stroke="%s" '
             'stroke-width="2.4" stroke-linecap="round"/>\n'
             % (391, fy - 4, ink, 409, fy - 4, ink, 391, fy + 3, 400, fy + 10, 409, fy + 3,
                ink))
    body += star(400, 316, 34, "#ffcf33")
    body += star(320, 352, 16, "#ffcf33")
    body += star(482, 348, 19, "#ffcf33")
    body += sparkle(352, 292, 10)
    body += sparkle(452, 286, 8)
    body += sparkle(296, 440, 9, tint("#ffcf33", 0.3))
    body += sparkle(520, 452, 11, tint("#ffcf33", 0.3))
    return svg(W, H, body, defs)


def ring_picture(i):
    w, h = L.RINGS[i]
    d, b = ring(0, 0, w, h, L.RING_COLOURS[i], "r")
    return svg(w, h, b, d)


def pictures(worded_only=False):
    """(name, width, height, SVG text) of each picture, in the current language."""
    global _picture
    drawings = [("background", menu_picture), ("help", help_picture),
                ("background_joc2", board_picture), ("game_over", game_over_picture)]
    for name, draw in drawings:
        if worded_only and name not in WORDED:
            continue
        _picture = name
        yield name, W, H, draw()
    _picture = None
    if worded_only:
        return
    for i, (w, h) in enumerate(L.RINGS):
        yield "inel_%d" % (i + 1), w, h, ring_picture(i)


def render(svg_path, png_path, width, height, convert):
    raw = png_path + ".rgba.png"
    subprocess.run(["rsvg-convert", "-w", str(width), "-h", str(height), "-o", raw, svg_path],
                   check=True)
    # Flatten onto the wall colour (nothing is meant to be transparent) and store
    # plain 8-bit RGB without time stamps, so that regenerating changes nothing.
    subprocess.run([convert, raw, "-background", L.WALL_TOP, "-alpha", "remove",
                    "-alpha", "off", "-depth", "8", "-strip",
                    "-define", "png:exclude-chunks=date,time",
                    "-define", "png:color-type=2", "PNG24:" + png_path], check=True)
    os.remove(raw)


def pixels(path):
    """A PNG's size and pixels as RGBA rows, whatever colour type it is stored in."""
    from PIL import Image
    with Image.open(path) as picture:
        return picture.size, picture.convert("RGBA").tobytes()


def settle(fresh, png_path):
    """Puts the fresh drawing in place unless the file there already shows the same pixels
    (it may be stored smaller); returns whether it was put there."""
    if os.path.exists(png_path) and pixels(png_path) == pixels(fresh):
        os.remove(fresh)
        return False
    os.replace(fresh, png_path)
    return True


def squeeze(png_path):
    """Stores the picture as zopflipng writes it, when that is smaller and the pixels stay."""
    work = png_path + ".zopfli.png"
    subprocess.run(["zopflipng", "-y", png_path, work], check=True, stdout=subprocess.DEVNULL)
    if pixels(work) != pixels(png_path):
        os.remove(work)
        raise SystemExit("zopflipng changed the pixels of %s" % png_path)
    if os.path.getsize(work) < os.path.getsize(png_path):
        os.replace(work, png_path)
    else:
        os.remove(work)


def main(argv):
    argv = list(argv)
    squeezing = "--squeeze" in argv
    if squeezing:
        argv.remove("--squeeze")
    lang = None
    if len(argv) > 2 and argv[1] == "--lang":
        lang = argv[2]
        argv = argv[:1] + argv[3:]
    if len(argv) not in (2, 3):
        sys.stderr.write(__doc__)
        return 2
    assets = argv[1]
    convert = os.environ.get("KELVRA_CONVERT", "/usr/bin/convert")
    os.makedirs(assets, exist_ok=True)
    words.use_language(lang)
    changed = []
    with tempfile.TemporaryDirectory() as tmp:
        svg_dir = argv[2] if len(argv) == 3 else tmp
        os.makedirs(svg_dir, exist_ok=True)
        for name, width, height, source in pictures(worded_only=lang is not None):
            svg_path = os.path.join(svg_dir, name + ".svg")
            with open(svg_path, "w") as f:
                f.write(source)
            png_path = os.path.join(assets, name + ".png")
            # Drawn beside its place, so that it moves there in one step on the same disk.
            fresh = png_path + ".new.png"
            render(svg_path, fresh, width, height, convert)
            drawn = settle(fresh, png_path)
            if drawn:
                changed.append(png_path)
            print("%s %s%s.png (%dx%d)" % ("drew" if drawn else "kept", lang + "/" if lang else "",
                                           name, width, height))
    if squeezing and changed:
        # A picture takes zopflipng several seconds; they go side by side.
        with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 1) as pool:
            list(pool.map(squeeze, changed))
        print("squeezed %d pictures" % len(changed))
    if lang is None:
        with open(os.path.join(assets, "lungimi.in"), "w") as f:
            f.write(L.lengths_text())
        print("wrote lungimi.in")
    else:
        link_shared(assets)
    return 0


def shared_names():
    """The game's data files without words: one copy, in the English folder."""
    names = [name + ".png" for name, _w, _h, _svg in pictures() if name not in WORDED]
    return names + ["lungimi.in"]


def link_shared(folder):
    """Makes a language's folder complete with links to the English folder's shared files."""
    for name in shared_names():
        path = os.path.join(folder, name)
        if os.path.lexists(path):
            os.remove(path)
        os.symlink(os.path.join("..", name), path)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
