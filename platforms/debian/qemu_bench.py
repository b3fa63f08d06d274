#!/usr/bin/python3
"""The arm64 build under qemu's user-mode emulator beside the native build, in one run: how long
the menu takes to appear, the resident memory on the menu, and the share of a core the idle
menu takes. A benchmark, not a test: the figures are an emulator's on this machine, not a
Raspberry Pi's.

    /usr/bin/python3 platforms/debian/qemu_bench.py NATIVE_GAME ARM64_GAME SYSROOT ASSETS [RUNS]

Each run starts the game in an Xvfb of its own (tests/e2e/xgame.py) and times it from the start
of its process to the first time its window shows the menu's exact pixels; the memory is read
once the menu is up, and the core's share over IDLE_SECONDS after that. The native game and the
emulated one take turns, RUNS times each (default 5); medians, with the lowest and highest.
"""

import os
import statistics
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "e2e"))
import xgame  # noqa: E402

IDLE_SECONDS = 2.0
TICKS = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS  # utime and stime


def one_run(command, art, assets):
    game = xgame.Game(command, assets)
    try:
        shown = game.wait_frame(art.menu, "the menu", timeout=60)
        start_time = shown - game.started
        resident = game.resident_kb() / 1024
        before, clock = cpu_seconds(game.process.pid), time.monotonic()
        time.sleep(IDLE_SECONDS)  # the measured interval itself, not a wait for anything
        share = (cpu_seconds(game.process.pid) - before) / (time.monotonic() - clock)
        game.close_request()
        game.wait_exit()
        return start_time, resident, share
    finally:
        game.close()


def summary(values, unit, scale=1.0):
    values = [v * scale for v in values]
    return "%8.3f %s (%.3f-%.3f)" % (statistics.median(values), unit, min(values), max(values))


def main():
    if len(sys.argv) not in (5, 6):
        sys.exit(__doc__)
    native, emulated, sysroot, assets = (os.path.abspath(p) for p in sys.argv[1:5])
    runs = int(sys.argv[5]) if len(sys.argv) == 6 else 5
    art = xgame.Art(assets)
    commands = {"native": [native],
                "qemu-aarch64": ["qemu-aarch64", "-L", os.path.join(sysroot, "root"), emulated]}
    results = {name: [] for name in commands}
    for _ in range(runs):
        for name, command in commands.items():
            results[name].append(one_run(command, art, assets))
    print("%d runs each, medians (lowest-highest); qemu's figures are an emulator's on this "
          "machine, not a Raspberry Pi's" % runs)
    print("%-13s %-28s %-28s %s" % ("", "menu shown after", "resident on the menu", "idle menu's share of a core"))
    for name, rows in results.items():
        starts, residents, shares = zip(*rows)
        print("%-13s %-28s %-28s %s" % (name, summary(starts, "s"), summary(residents, "MB"),
                                        summary(shares, "%", 100)))


if __name__ == "__main__":
    main()
