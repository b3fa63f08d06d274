#!/usr/bin/python3
"""Plays the built game in a virtual X display and saves the README's screenshots in docs/:
the menu, the help screen, and a board a few moves in with a ring lifted. Each is taken once
the window shows exactly the frame that the pictures in assets/ make, so a screenshot is
never one caught mid-change.

    tools/take_screenshots.py [path/to/kelvra]      default: build/kelvra

Needs what the tests need (tools/install-deps.sh test): Xvfb, python3-xlib and python3-pil.
"""

import os
import sys

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
from xgame import BACK, HELP, PEGS, PLAY, Art, Game, inside, start_position  # noqa: E402


def main():
    game_path = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build", "kelvra"))
    if not os.access(game_path, os.X_OK):
        sys.exit("no game at %s: build it first (make)" % game_path)
    assets = os.path.join(ROOT, "assets")
    docs = os.path.join(ROOT, "docs")
    art = Art(assets)
    game = Game([game_path], assets)
    try:
        game.wait_frame(art.menu, "the menu")
        game.grab().save(os.path.join(docs, "menu.png"))
        game.click(*inside(HELP), then=art.help, what="the help screen")
        game.grab().save(os.path.join(docs, "help.png"))
        game.click(*inside(BACK), then=art.menu, what="the menu after Back")
        game.click(*inside(PLAY), then=art.board(start_position()), what="the start board")
        # A few moves in: ring 5 to peg 3, ring 4 to peg 2, then ring 5 lifted again.
        moves = [
            (1, {1: [1, 2, 3, 4], 2: [], 3: []}, (5, 1)),
            (3, {1: [1, 2, 3, 4], 2: [], 3: [5]}, None),
            (1, {1: [1, 2, 3], 2: [], 3: [5]}, (4, 1)),
            (2, {1: [1, 2, 3], 2: [4], 3: [5]}, None),
            (3, {1: [1, 2, 3], 2: [4], 3: []}, (5, 3)),
        ]
        for peg, pegs, lifted in moves:
            game.click(*inside(PEGS[peg]), then=art.board(pegs, lifted), what="a press on peg %d" % peg)
        game.grab().save(os.path.join(docs, "board.png"))
    finally:
        game.close()
    print("saved docs/menu.png, docs/help.png and docs/board.png")


if __name__ == "__main__":
    main()
