#!/usr/bin/python3
"""Resident memory and threads of the running game on its menu, on each SDL runtime and display.

    /usr/bin/python3 platforms/debian/measure-sdl-memory.py [RUNTIMES_FILE [BUILD_DIR]]

RUNTIMES_FILE is what platforms/debian/build-sdl-runtimes.sh printed (default build-sdl/runtimes.txt);
BUILD_DIR holds the built game (default build). For Debian's own SDL, SDL 2.32 and sdl2-compat
on SDL3, the game starts in X11 (Xvfb) and on Wayland (Weston nested on Xvfb), and once its
resident size has stayed put for a second, the size, the thread count and whether OpenGL is in
its memory map are read; each is started three times and the medians are printed as a Markdown
table. SDL picks its own audio driver, as for a player. Needs what `make test-sdl` installs.
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
import sdl_runtimes  # noqa: E402
import wayland_test  # noqa: E402
import xgame  # noqa: E402

OPENGL_LIBRARIES = re.compile(r"libGL|libEGL|mesa|swrast|gallium", re.IGNORECASE)


def status_field(pid, name):
    with open("/proc/%d/status" % pid) as status:
        for line in status:
            if line.startswith(name + ":"):
                return int(line.split()[1])
    raise AssertionError("no %s for %d" % (name, pid))


def settle(game, timeout=15.0):
    """The resident size once it has not moved for ten readings a tenth of a second apart."""
    last, same = None, 0
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if game.poll() is not None:
            raise AssertionError("the game ended with status %s" % game.returncode)
        rss = status_field(game.pid, "VmRSS")
        same = same + 1 if rss == last else 0
        last = rss
        if same >= 10:
            break
        time.sleep(0.1)  # a reading's interval, not a wait for the game
    with open("/proc/%d/maps" % game.pid) as maps:
        opengl = bool(OPENGL_LIBRARIES.search(maps.read()))
    return last, status_field(game.pid, "Threads"), opengl


def measure(runtime, display, build, assets):
    scratch = tempfile.mkdtemp(prefix="kelvra-memory-")
    runtime_dir = tempfile.mkdtemp(dir=scratch)
    env = runtime.env(runtime_dir, os.path.join(build, "kelvra"), assets)
    env["SDL_VIDEODRIVER"] = display
    env.pop("SDL_FRAMEBUFFER_ACCELERATION", None)
    server, game = None, None
    try:
        if display == "x11":
            server = xgame.Xvfb()
            env["DISPLAY"] = server.name
        else:
            server = wayland_test.Weston(runtime_dir, scratch)
            env["WAYLAND_DISPLAY"] = server.socket
            env.pop("DISPLAY", None)
        game = subprocess.Popen([env["KELVRA_GAME"]], cwd=assets, env=env, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
        rss, threads, opengl = settle(game)
        xgame.check_sdl_runtime(game.pid, runtime.libraries)
        return rss, threads, opengl
    finally:
        if game is not None and game.poll() is None:
            game.kill()
            game.wait()
        if server is not None:
            server.close()
        shutil.rmtree(scratch, ignore_errors=True)


def main():
    runtimes_file = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build-sdl", "runtimes.txt")
    build = os.path.abspath(sys.argv[2] if len(sys.argv) > 2 else os.path.join(ROOT, "build"))
    assets = os.path.join(ROOT, "assets")
    runtimes = [sdl_runtimes.system_runtime()] + sdl_runtimes.read_runtimes(runtimes_file)
    print("| runtime | display | resident | threads | OpenGL mapped |")
    print("| --- | --- | --- | --- | --- |")
    for runtime in runtimes:
        for display, name in (("x11", "X11 (Xvfb)"), ("wayland", "Wayland (Weston 10 on Xvfb)")):
            runs = sorted(measure(runtime, display, build, assets) for _ in range(3))
            rss = sorted(run[0] for run in runs)[1]
            threads = sorted(run[1] for run in runs)[1]
            opengl = runs[1][2]
            print("| %s | %s | %.1f MB | %d | %s |" % (runtime.name, name, rss / 1024, threads,
                                                      "yes" if opengl else "no"), flush=True)


if __name__ == "__main__":
    main()
