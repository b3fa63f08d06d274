#!/usr/bin/python3
"""Draws the desktop icon from the game's own pictures: the five rings stacked on the middle
peg of the board, cut out square, scaled to 256 x 256 and given rounded corners.

    /usr/bin/python3 art/icon.py [ASSETS_DIR] [OUTPUT_PNG]

Needs python3-pil. The defaults are assets/ and packaging/kelvra.png.
"""
import os
import sys

from PIL import Image, ImageDraw

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SIZE = 256
PEG = 2          # the middle peg
BASE_LINE_Y = 540
CROP_TOP = 170   # a little above the peg's top (y 178)


def main(argv):
    assets = argv[1] if len(argv) > 1 else os.path.join(ROOT, "assets")
    output = argv[2] if len(argv) > 2 else os.path.join(ROOT, "packaging", "kelvra.png")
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
    square = board.crop((peg_x - side // 2, CROP_TOP, peg_x - side // 2 + side, CROP_TOP + side))
    icon = square.resize((SIZE, SIZE), Image.LANCZOS).convert("RGBA")
    mask = Image.new("L", (SIZE * 4, SIZE * 4), 0)
    ImageDraw.Draw(mask).rounded_rectangle((0, 0, SIZE * 4 - 1, SIZE * 4 - 1), radius=SIZE * 4 // 8, fill=255)
    icon.putalpha(mask.resize((SIZE, SIZE), Image.LANCZOS))
    icon.save(output, optimize=True)


if __name__ == "__main__":
    main(sys.argv)
