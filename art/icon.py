#!/usr/bin/python3
"""Draws the game's icons from its own pictures: the five rings stacked on the middle peg of
the board, cut out square, scaled and given rounded corners.

    /usr/bin/python3 art/icon.py [ASSETS_DIR] [OUTPUT_PNG] [OUTPUT_ICO]
    /usr/bin/python3 art/icon.py --web [ASSETS_DIR] [OUTPUT_DIR]
    /usr/bin/python3 art/icon.py --installer [ASSETS_DIR] [OUTPUT_DIR]

Needs python3-pil. The first form draws the desktop icon: the 256 x 256 PNG that Linux desktops
and the game's own window use, and the Windows icon file with the same picture at every size
Windows asks for, each scaled from the board on its own; its defaults are assets/,
platforms/debian/kelvra.png and platforms/windows/kelvra.ico. The second draws the browser page's icons into
platforms/web/icons/: the favicon, the sizes an installed web app asks for, and the home-screen icon for
iPhones, which is square and opaque because iOS rounds its corners itself. The third draws the
Windows installer's pictures into platforms/windows/: welcome.bmp, the board and its rings standing
tall beside the welcome and finish pages' words, and header.bmp, the icon in the other pages'
white header; each at the size the installer shows it, so that it is never scaled.
"""
import io
import os
import struct
import sys

from PIL import Image, ImageDraw

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SIZE = 256
# file name, size in pixels, rounded corners
WEB_ICONS = (("favicon-32.png", 32, True), ("kelvra-192.png", 192, True),
             ("kelvra-512.png", 512, True), ("apple-touch-icon.png", 180, False))
# What Explorer, the task bar, the title bar and the Start menu show, at 100 % to 200 %.
ICO_SIZES = (16, 20, 24, 32, 40, 48, 64, 128, 256)
PEG = 2          # the middle peg
BASE_LINE_Y = 540
CROP_TOP = 170   # a little above the peg's top (y 178)
# The installer's pictures: the welcome and finish pages' side, and the header's corner.
WELCOME_SIZE = (164, 314)
HEADER_SIZE = (150, 57)
HEADER_ICON = 49


def board_square(assets):
    """The board with the five rings on the middle peg, cut out square around it."""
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


def board_tall(assets, size):
    """The board with the five rings on the middle peg, cut out as tall as size is, the widest
    ring whole, and scaled to size."""
    with open(os.path.join(assets, "lungimi.in")) as lengths:
        n = [int(t) for t in lengths.read().split()]
    peg_x, widest = n[PEG - 1], n[3]
    width = widest + 14
    height = width * size[1] // size[0]
    square = board_square(assets)
    board = Image.open(os.path.join(assets, "background_joc2.png")).convert("RGB")
    bottom = BASE_LINE_Y + 10
    # The rings as board_square stacks them, pasted back onto the whole board.
    side = square.size[0]
    board.paste(square, (peg_x - side // 2, CROP_TOP))
    picture = board.crop((peg_x - width // 2, bottom - height, peg_x - width // 2 + width, bottom))
    return picture.resize(size, Image.LANCZOS)


def header(square):
    """The icon, its corners rounded onto the header's white, at the header's right."""
    picture = Image.new("RGB", HEADER_SIZE, (255, 255, 255))
    small = icon(square, HEADER_ICON)
    margin = (HEADER_SIZE[1] - HEADER_ICON) // 2
    picture.paste(small, (HEADER_SIZE[0] - HEADER_ICON - margin, margin), small)
    return picture


def icon(square, size, rounded=True):
    """The square scaled to size x size, its corners rounded off through the alpha channel."""
    picture = square.resize((size, size), Image.LANCZOS)
    if not rounded:
        return picture
    picture = picture.convert("RGBA")
    mask = Image.new("L", (size * 4, size * 4), 0)
    ImageDraw.Draw(mask).rounded_rectangle((0, 0, size * 4 - 1, size * 4 - 1), radius=size * 4 // 8, fill=255)
    picture.putalpha(mask.resize((size, size), Image.LANCZOS))
    return picture


def bmp_entry(picture):
    """An icon entry as Windows keeps small icons: a 32-bit bitmap, bottom row first, twice as
    high as the picture to make room for the 1-bit AND mask, here all zero (alpha decides)."""
    width, height = picture.size
    header = struct.pack("<IiiHHIIiiII", 40, width, height * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    rows = picture.transpose(Image.FLIP_TOP_BOTTOM).tobytes("raw", "BGRA")
    mask_row = ((width + 31) // 32) * 4
    return header + rows + bytes(mask_row * height)


def ico(pictures):
    """An .ico file: the directory, then each picture, the 256 px one as PNG as Windows does."""
    entries = []
    for picture in pictures:
        if picture.size[0] >= 256:
            out = io.BytesIO()
            picture.save(out, "PNG", optimize=True)
            entries.append((picture.size, out.getvalue()))
        else:
            entries.append((picture.size, bmp_entry(picture)))
    data = struct.pack("<HHH", 0, 1, len(entries))
    offset = 6 + 16 * len(entries)
    for (width, height), body in entries:
        data += struct.pack("<BBBBHHII", width % 256, height % 256, 0, 0, 1, 32, len(body), offset)
        offset += len(body)
    return data + b"".join(body for _, body in entries)


def main(argv):
    web = len(argv) > 1 and argv[1] == "--web"
    installer = len(argv) > 1 and argv[1] == "--installer"
    if web or installer:
        argv = argv[1:]
    assets = argv[1] if len(argv) > 1 else os.path.join(ROOT, "assets")
    square = board_square(assets)
    if installer:
        folder = argv[2] if len(argv) > 2 else os.path.join(ROOT, "platforms", "windows")
        # 24-bit BMPs, bottom row first, as NSIS's pages load them.
        board_tall(assets, WELCOME_SIZE).save(os.path.join(folder, "welcome.bmp"), "BMP")
        header(square).save(os.path.join(folder, "header.bmp"), "BMP")
        return
    if web:
        folder = argv[2] if len(argv) > 2 else os.path.join(ROOT, "platforms", "web", "icons")
        os.makedirs(folder, exist_ok=True)
        # 256 colours are plenty for the board's flat art, and a third of the bytes to fetch.
        for name, size, rounded in WEB_ICONS:
            icon(square, size, rounded).quantize(256, method=Image.FASTOCTREE, dither=Image.NONE).save(
                os.path.join(folder, name), optimize=True)
        return
    output = argv[2] if len(argv) > 2 else os.path.join(ROOT, "platforms", "debian", "kelvra.png")
    output_ico = argv[3] if len(argv) > 3 else os.path.join(ROOT, "platforms", "windows", "kelvra.ico")
    icon(square, SIZE).save(output, optimize=True)
    with open(output_ico, "wb") as out:
        out.write(ico([icon(square, size) for size in ICO_SIZES]))


if __name__ == "__main__":
    main(sys.argv)
