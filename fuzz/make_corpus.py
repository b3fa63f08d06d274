#!/usr/bin/env python3
"""Writes the fuzz target's seed inputs into fuzz/corpus/.

Each seed is a lengths-file text, a zero byte, and five-byte events (see fuzz_game.cpp)."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
REAL = "175 400 625\n186 30\n156 30\n126 30\n96 30\n66 30\n"
PEG_X = {1: 175, 2: 400, 3: 625}
END = 0x04  # the drain ends after this event


def event(op, x=0, y=0):
    return struct.pack("<Bhh", op, x, y)


def press(x, y, op=0):
    return event(op | END, x, y)


def play():
    return press(300, 300)


def peg(p):
    return press(PEG_X[p], 300)


def solve(rings, src, dst, moves):
    if rings:
        spare = 6 - src - dst
        solve(rings - 1, src, spare, moves)
        moves.append((src, dst))
        solve(rings - 1, spare, dst, moves)


def winning_game():
    moves = []
    solve(5, 1, 3, moves)
    return play() + b"".join(peg(a) + peg(b) for a, b in moves)


# A few moves, a refused drop, other buttons, an empty drain, help and back, a close request.
SOME_PRESSES = (
    press(300, 400) + press(100, 540) + play() + peg(1) + peg(1) + peg(2) + peg(1)
    + press(625, 300, op=0x01 | 0x10) + event(0x08 | END, 625, 300) + peg(3)
    + event(0x03, 10, 10) + peg(2) + event(0x02 | END)
)

SEEDS = {
    "empty": "",
    "byte_order_mark": "\ufeff" + REAL,
    "int_max": " ".join(["2147483647"] * 13),
    "int_min": " ".join(["-2147483648"] * 13),
    "int_min_max": " ".join(["-2147483648", "2147483647"] * 7),
    "beyond_int": "175 400 625 99999999999 30 156 30",
    "negative_sizes": "175 400 625 -186 -30 -156 -30 -126 -30 -96 -30 -66 -30",
    "fraction": "175 400 625 186.5 30 156 30 126 30 96 30 66 30",
    "fourteen_numbers": REAL + "7\n",
    "text": "kelvra morsela si ivu",
    "zero_widths": "175 400 625 0 30 0 30 0 30 0 30 0 30",
    "seven_numbers": "175 400 625 186 30 156 30",
}


def main():
    corpus = os.path.join(HERE, "corpus")
    os.makedirs(corpus, exist_ok=True)
    for name, text in SEEDS.items():
        with open(os.path.join(corpus, name), "wb") as out:
            out.write(text.encode("utf-8") + b"\0" + SOME_PRESSES)
    with open(os.path.join(corpus, "winning_game"), "wb") as out:
        out.write(REAL.encode() + b"\0" + winning_game() + play() + peg(1) + event(0x02 | END))
    with open(os.path.join(corpus, "solving_moves_int_extremes"), "wb") as out:
        out.write(SEEDS["int_min_max"].encode() + b"\0" + winning_game())


if __name__ == "__main__":
    main()
