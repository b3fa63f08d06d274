#!/usr/bin/python3
"""Draws the game's icons from its own pictures: the five rings stacked on the middle peg of
the board, cut out square, scaled and given rounded corners.

    /usr/bin/python3 art/icon.py [ASSETS_DIR] [OUTPUT_PNG]
    /usr/bin/python3 art/icon.py --web [ASSETS_DIR] [OUTPUT_DIR]

Needs python3-pil. The first form draws the desktop icon, 256 x 256; its defaults are assets/
and packaging/kelvra.png. The second draws the browser page's icons into web/icons/: the
favicon, the sizes an installed web app asks for, and the home-screen icon for iPhones, which
is square and opaque because iOS rounds its corners itself.
"""
import os
import sys

from PIL import Image, ImageDraw

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SIZE = 256
# file name, size in pixels, rounded corners
WEB_ICONS = (("favicon-32.png", 32, True), ("kelvra-192.png", 192, True),
             ("kelvra-512.png", 512, True), ("apple-touch-icon.png", 180, False))
PEG = 2          # the middle peg
BASE_LINE_Y = 540
CROP_TOP = 170   # a little above the peg's top (y 178)


def board_square(assets):
    """The board with the five rings on the middle peg, cut out square around them."""
    with open(os.path.join(assets, "lungimi.in")) as lengths:
        n = [int(t) for t in lengths.read().split()]
    peg_x = n[PEG - 1]
    board = Image.open(os.path.join(assets, "background_joc2.png")).convert("RGB")
    bottom = BASE_LINE_Y
    for ring in range(1, 6):
        width, height = n[3 + 2 * (ring - 1)], n[4 + 2 * (ring - 1)]
        bottom -= height
        picture = Image.open(os.path.join(assets, "inel_%d.png" % ring)).convert("RGB")
        board.paste(picture, (peg_x - width // 2, bottom))
    side = BASE_LINE_Y + 10 - CROP_TOP
    return board.crop((peg_x - side // 2, CROP_TOP, peg_x - side // 2 + side, CROP_TOP + side))


def icon(square, size, rounded):
    picture = square.resize((size, size), Image.LANCZOS)
    if not rounded:
        return picture
    picture = picture.convert("RGBA")
    mask = Image.new("L", (size * 4, size * 4), 0)
    ImageDraw.Draw(mask).rounded_rectangle((0, 0, size * 4 - 1, size * 4 - 1), radius=size * 4 // 8, fill=255)
    picture.putalpha(mask.resize((size, size), Image.LANCZOS))
    return picture


def main(argv):
    web = len(argv) > 1 and argv[1] == "--web"
    if web:
        argv = argv[1:]
    assets = argv[1] if len(argv) > 1 else os.path.join(ROOT, "assets")
    square = board_square(assets)
    if web:
        folder = argv[2] if len(argv) > 2 else os.path.join(ROOT, "web", "icons")
        os.makedirs(folder, exist_ok=True)
        # 256 colours are plenty for the board's flat art, and a third of the bytes to fetch.
        for name, size, rounded in WEB_ICONS:
            icon(square, size, rounded).quantize(256, method=Image.FASTOCTREE, dither=Image.NONE).save(
                os.path.join(folder, name), optimize=True)
        return
    output = argv[2] if len(argv) > 2 else os.path.join(ROOT, "packaging", "kelvra.png")
    icon(square, SIZE, True).save(output, optimize=True)


if __name__ == "__main__":
    main(sys.argv)
