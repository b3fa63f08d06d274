"""Wine for the end-to-end tests of the Windows build: one prefix for a whole run, made once,
and the environment every Windows program of the run gets.
"""

import os
import shutil
import signal
import subprocess

# No Mono or Gecko installs when a prefix is made, and no sound driver: the game needs none,
# and without a sound card Wine's ALSA driver complains on every start. WINEDEBUG=-all keeps
# Wine's own fixme and warning lines off the game's stderr, which the tests read.
OVERRIDES = "mscoree,mshtml,winealsa.drv="


def environment(prefix, base=None):
    env = dict(os.environ if base is None else base)
    env.update(WINEPREFIX=prefix, WINEDEBUG="-all", WINEDLLOVERRIDES=OVERRIDES, WINEARCH="win64")
    return env


def run(env, *command, timeout=120, check=True):
    done = subprocess.run(command, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, timeout=timeout)
    output = done.stdout.decode(errors="replace")
    if check and done.returncode != 0:
        raise AssertionError("%s failed with status %d:\n%s" % (" ".join(command), done.returncode, output))
    return output


def make_prefix(prefix, display):
    """Makes a new prefix and waits until Wine has finished setting it up."""
    env = environment(prefix)
    env["DISPLAY"] = display
    run(env, "wineboot", "--init", timeout=180)
    end_session(env)


def end_session(env):
    """Ends every Windows process of the prefix and its wineserver, and waits for the server to
    go: the next program then starts Wine anew, on the X display it is given."""
    run(env, "wineserver", "--kill", check=False)
    run(env, "wineserver", "--wait", check=False)


def key_exists(env, key):
    done = subprocess.run(["wine", "reg", "query", key], env=env, stdin=subprocess.DEVNULL,
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)
    return done.returncode == 0


def unix_path(env, windows_path):
    """Where a drive letter's path is on this machine, as the prefix's dosdevices link it (what
    winepath reads), without starting Wine: a winepath run just after a session ended could
    fail on a busy machine, printing nothing."""
    drive, rest = windows_path.split(":", 1)
    root = os.path.realpath(os.path.join(env["WINEPREFIX"], "dosdevices", drive.lower() + ":"))
    return os.path.join(root, *[part for part in rest.split("\\") if part])


def prefix_processes(prefix):
    """The processes started with WINEPREFIX=prefix, as /proc shows their environment."""
    mark = ("WINEPREFIX=" + prefix).encode()
    for entry in os.listdir("/proc"):
        try:
            with open(os.path.join("/proc", entry, "environ"), "rb") as f:
                if mark in f.read().split(b"\0"):
                    yield int(entry)
        except (OSError, ValueError):
            continue


def remove_prefix(prefix):
    env = environment(prefix)
    end_session(env)
    # A program still starting as the session ended (wineboot, reg) is one its server did not
    # yet know of, and outlives it: nothing could reach it once the prefix is gone.
    for pid in prefix_processes(prefix):
        try:
            os.kill(pid, signal.SIGKILL)
        except OSError:
            pass
    shutil.rmtree(prefix, ignore_errors=True)
