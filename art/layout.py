"""Numbers the pictures are drawn from.

This is the one place that holds the board's lengths: the generator writes
assets/lungimi.in from PEG_X and RINGS and uses the same values to place the
pegs on the board and to size the ring pictures.
"""

SCREEN_W, SCREEN_H = 800, 600

# Vertical centre lines of the three pegs (window x).
PEG_X = (175, 400, 625)

# Ring 1 (widest, bottom of the starting stack) to ring 5 (narrowest):
# (width, height) in pixels.
RINGS = (
    (186, 30),
    (156, 30),
    (126, 30),
    (96, 30),
    (66, 30),
)

# The game stacks rings upward from this line: ring 1's bottom edge sits on it.
BASE_Y = 540
# A lifted ring is drawn with its top edge on this line.
HOVER_TOP = 100

# Where the game takes clicks (inclusive pixel ranges: x0, x1, y0, y1).
PEG_REGIONS = (
    (21, 279, 151, 539),
    (301, 499, 151, 539),
    (521, 719, 151, 539),
)
MENU_BUTTONS = {
    "Play": (261, 464, 241, 347),
    "Help": (261, 465, 361, 462),
    "Exit": (271, 479, 491, 596),
}
BACK_BUTTON = (21, 189, 511, 579)

# Palette: a warm cream room, honey wood, teal buttons, five ring colours.
WALL_TOP = "#fff7e8"
WALL_BOTTOM = "#fde6c4"
INK = "#5b3417"          # text and outlines
INK_SOFT = "#8a5a33"     # secondary text
WOOD_LIGHT = "#e9b47a"
WOOD = "#c98a4e"
WOOD_DARK = "#7a4620"
BUTTON_TOP = "#3fc9b8"
BUTTON_BOTTOM = "#1f9a8c"
BUTTON_LIP = "#137064"
BUTTON_EDGE = "#0f5b52"
RING_COLOURS = (
    "#d8283a",  # ring 1: cherry red
    "#f67d1a",  # ring 2: orange
    "#f9da30",  # ring 3: sunflower yellow
    "#5cb83c",  # ring 4: leaf green
    "#3f7df2",  # ring 5: sky blue
)
ACCENT = "#9b6cf0"       # a sixth colour, used only for lettering


def lengths_text():
    """The contents of assets/lungimi.in."""
    lines = [" ".join(str(x) for x in PEG_X)]
    lines += ["%d %d" % ring for ring in RINGS]
    return "\n".join(lines) + "\n"
