#!/usr/bin/python3
"""How long the Windows build takes from launch to its menu under Wine, with the wineserver
already running, and the sizes of the zip and the installer.

    make windows && /usr/bin/python3 platforms/windows/measure-start.py [build-windows] [starts]

One Xvfb and one scratch Wine prefix, made first; the wineserver is kept running (-p) and one
start is made to warm it up. Each measured start runs kelvra.exe in a copy of assets/ and ends
when the window shows exactly the menu picture; the game is then closed with a close request.
Prints every time and their median.
"""

import glob
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "..", "tests", "e2e"))
sys.path.insert(0, os.path.join(here, "..", "..", "tests", "windows"))
import wine  # noqa: E402
from PIL import Image  # noqa: E402
import xgame  # noqa: E402
from Xlib import X, display as xdisplay  # noqa: E402
from Xlib.protocol import event as xevent  # noqa: E402

build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build-windows")
starts = int(sys.argv[2]) if len(sys.argv) > 2 else 9
assets = os.path.abspath(os.path.join(here, "..", "..", "assets"))


def find_window(d):
    for child in d.screen().root.query_tree().children:
        try:
            if child.get_wm_name() == xgame.TITLE and child.get_attributes().map_state == X.IsViewable:
                return child
        except Exception:
            pass
    return None


def launch_to_menu(env, d, menu, workdir, timeout=30.0):
    started = time.monotonic()
    game = subprocess.Popen(["wine", os.path.join(build, "kelvra.exe")], cwd=workdir, env=env,
                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    while True:
        window = find_window(d)
        if window is not None:
            try:
                reply = window.get_image(0, 0, xgame.WIDTH, xgame.HEIGHT, X.ZPixmap, 0xFFFFFFFF)
                if Image.frombytes("RGB", (xgame.WIDTH, xgame.HEIGHT), reply.data, "raw", "BGRX").tobytes() == menu:
                    seen = time.monotonic() - started
                    break
            except Exception:
                pass
        if time.monotonic() - started > timeout or game.poll() is not None:
            game.kill()
            raise SystemExit("the menu did not appear")
        time.sleep(0.002)  # polling interval only
    close = xevent.ClientMessage(window=window, client_type=d.intern_atom("WM_PROTOCOLS"),
                                 data=(32, [d.intern_atom("WM_DELETE_WINDOW"), X.CurrentTime, 0, 0, 0]))
    window.send_event(close, event_mask=X.NoEventMask)
    d.sync()
    game.wait(timeout=30)
    return seen


def main():
    scratch = tempfile.mkdtemp(prefix="kelvra-measure-")
    prefix = os.path.join(scratch, "prefix")
    xvfb = xgame.Xvfb()
    try:
        wine.make_prefix(prefix, xvfb.name)
        env = dict(wine.environment(prefix), DISPLAY=xvfb.name, SDL_AUDIODRIVER="dummy")
        server = subprocess.Popen(["wineserver", "--persistent", "--foreground"], env=env)
        workdir = os.path.join(scratch, "assets")
        shutil.copytree(assets, workdir)
        d = xdisplay.Display(xvfb.name)
        menu = xgame.Art(assets).menu.tobytes()
        warm = launch_to_menu(env, d, menu, workdir)
        times = [launch_to_menu(env, d, menu, workdir) for _ in range(starts)]
        print("warm-up start: %.0f ms" % (warm * 1000))
        print("launch to menu, %d starts: %s ms" % (starts, " ".join("%.0f" % (t * 1000) for t in times)))
        print("median: %.0f ms" % (statistics.median(times) * 1000))
        for pattern in ("kelvra-*-windows-x86_64.zip", "kelvra-*-windows-x86_64-setup.exe"):
            for path in glob.glob(os.path.join(build, pattern)):
                print("%s: %d bytes (%.2f MB)" % (os.path.basename(path), os.path.getsize(path),
                                                 os.path.getsize(path) / 1e6))
        wine.run(env, "wineserver", "--kill", check=False)
        server.wait(timeout=30)
    finally:
        wine.remove_prefix(prefix)
        xvfb.close()
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    main()
