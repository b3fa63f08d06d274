#!/usr/bin/python3
"""The same built game on every SDL2 runtime Linux players have, in a real X window and on Wayland.

    /usr/bin/python3 tests/e2e/sdl_runtimes.py RUNTIMES_FILE BUILD_DIR ASSETS

RUNTIMES_FILE holds the lines platforms/debian/build-sdl-runtimes.sh prints ("<suite> <package> <version>
<folder>"); BUILD_DIR is the game's build folder, with the game and its unit tests built. For
SDL 2.32, for Debian 13's sdl2-compat on SDL 3.2 and for testing's on SDL 3.4 it runs every test
case of e2e_test.py, and the unit tests (the event drain's rules among them, against the
runtime's real event queue), with LD_LIBRARY_PATH pointing at that runtime; then wayland_test.py
under Weston, on Debian's own SDL and on each of those.
Before each runtime's tests it checks, in a process of its own, that the dynamic loader finds
that runtime (the version SDL reports, its video drivers, the files mapped), and every game the
tests start checks its own memory map again (xgame.check_sdl_runtime).
Each runtime gets a private XDG_RUNTIME_DIR, as a desktop session gives, and each test case
runs in a process of its own, several at a time.
"""

import concurrent.futures
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
PYTHON = "/usr/bin/python3" if os.access("/usr/bin/python3", os.X_OK) else sys.executable

# Loads the SDL2 the dynamic loader finds and reports what it is, from the loader's own view.
PROBE = r"""
import ctypes, json, re
sdl = ctypes.CDLL("libSDL2-2.0.so.0")
version = (ctypes.c_uint8 * 3)()
sdl.SDL_GetVersion(version)
sdl.SDL_GetVideoDriver.restype = ctypes.c_char_p
drivers = [sdl.SDL_GetVideoDriver(i).decode() for i in range(sdl.SDL_GetNumVideoDrivers())]
with open("/proc/self/maps") as maps:
    mapped = sorted({line.split()[-1] for line in maps if re.search(r"/libSDL(2-2\.0|3)\.so[^/]*$", line.strip())})
print(json.dumps({"version": "%d.%d.%d" % tuple(version), "drivers": drivers, "mapped": mapped}))
"""


def upstream(debian_version):
    """2.32.4+dfsg-1 -> 2.32.4"""
    return debian_version.split(":")[-1].rsplit("-", 1)[0].split("+")[0]


class Runtime:
    def __init__(self, name, version, library_dirs, libraries):
        self.name = name
        self.version = version  # what SDL_GetVersion must report
        self.library_dirs = library_dirs
        self.libraries = libraries  # the SDL files the game must map, and no other

    def env(self, runtime_dir, game, assets):
        env = dict(os.environ)
        env.pop("LD_LIBRARY_PATH", None)
        if self.library_dirs:
            env["LD_LIBRARY_PATH"] = ":".join(self.library_dirs)
        env.update(XDG_RUNTIME_DIR=runtime_dir, KELVRA_GAME=game, KELVRA_ASSETS=assets,
                   KELVRA_SDL_LIBRARIES=":".join(self.libraries))
        return env

    def check(self, env):
        """Fails unless the loader gives exactly this runtime, with both desktop video drivers."""
        out = subprocess.run([PYTHON, "-c", PROBE], env=env, check=True, capture_output=True, text=True)
        seen = json.loads(out.stdout)
        problems = []
        if seen["version"] != self.version:
            problems.append("SDL reports %s, not %s" % (seen["version"], self.version))
        wanted = sorted(os.path.realpath(p) for p in self.libraries)
        if sorted(os.path.realpath(p) for p in seen["mapped"]) != wanted:
            problems.append("the loader mapped %s, not %s" % (seen["mapped"], wanted))
        for driver in ("x11", "wayland"):
            if driver not in seen["drivers"]:
                problems.append("no %s video driver in %s" % (driver, seen["drivers"]))
        if problems:
            raise SystemExit("%s: %s" % (self.name, "; ".join(problems)))
        print("%s: SDL reports %s; drivers %s; loaded %s"
              % (self.name, seen["version"], " ".join(seen["drivers"]), " ".join(wanted)), flush=True)


def read_runtimes(path):
    """The runtimes built, in the order built, and the suites whose runtime could not be."""
    built, unavailable = {}, []
    with open(path) as lines:
        for line in lines:
            fields = line.split()
            if fields[1:] == ["unavailable"]:
                unavailable.append(fields[0])
            elif fields:
                suite, package, version, folder = fields
                built.setdefault(suite, {})[package] = (version, folder)
    lib = lambda folder, name: os.path.join(folder, "lib", name)  # noqa: E731
    runtimes = []
    for suite, packages in built.items():
        if "libsdl2" in packages:
            sdl2_version, sdl2 = packages["libsdl2"]
            runtimes.append(Runtime("SDL %s" % upstream(sdl2_version), upstream(sdl2_version),
                                    [lib(sdl2, "")], [lib(sdl2, "libSDL2-2.0.so.0")]))
        sdl3_version, sdl3 = packages["libsdl3"]
        compat_version, compat = packages["sdl2-compat"]
        runtimes.append(Runtime("sdl2-compat %s on SDL %s" % (upstream(compat_version), upstream(sdl3_version)),
                                upstream(compat_version), [lib(compat, ""), lib(sdl3, "")],
                                [lib(compat, "libSDL2-2.0.so.0"), lib(sdl3, "libSDL3.so.0")]))
    return runtimes, unavailable


def system_runtime():
    """Debian's own SDL2, as the game finds it with no LD_LIBRARY_PATH."""
    env = dict(os.environ)
    env.pop("LD_LIBRARY_PATH", None)
    seen = json.loads(subprocess.run([PYTHON, "-c", PROBE], env=env, check=True, capture_output=True,
                                     text=True).stdout)
    return Runtime("Debian's SDL %s" % seen["version"], seen["version"], [], seen["mapped"])


def test_cases(module):
    """Every test case class in a test file, by name, as unittest would find them."""
    sys.path.insert(0, HERE)
    loaded = unittest.defaultTestLoader.loadTestsFromName(module)
    names = []
    for suite in loaded:
        for test in suite:
            name = type(test).__name__
            if name not in names:
                names.append(name)
    return names


def run_case(script, case, env, log_dir):
    started = time.monotonic()
    log = os.path.join(log_dir, "%s-%s.log" % (os.path.splitext(script)[0], case))
    with open(log, "w") as out:
        status = subprocess.call([PYTHON, os.path.join(HERE, script), case], env=env, stdout=out,
                                 stderr=subprocess.STDOUT, cwd=log_dir)
    return case, status, time.monotonic() - started, log


def run_unit_tests(runtime, build, assets, jobs):
    """The unit tests under SDL's dummy video driver, linked as the game is, on this runtime."""
    runtime_dir = tempfile.mkdtemp(prefix="kelvra-xdg-")
    try:
        env = runtime.env(runtime_dir, os.path.join(build, "kelvra"), assets)
        tests = os.path.join(build, "tests", "kelvra_tests")
        ldd = subprocess.run(["ldd", tests], env=env, check=True, capture_output=True, text=True).stdout
        found = [line.split("=>")[1].split()[0] for line in ldd.splitlines() if "libSDL2-2.0.so.0 =>" in line]
        if [os.path.realpath(p) for p in found] != [os.path.realpath(runtime.libraries[0])]:
            raise SystemExit("%s: the unit tests would load %s" % (runtime.name, found))
        out = subprocess.run(["ctest", "-E", r"^(e2e|install)\.", "-j", str(jobs), "--output-on-failure"],
                             cwd=build, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        summary = [line for line in out.stdout.splitlines() if "tests passed" in line]
        print("  " + (summary[0] if summary else "no summary from ctest"), flush=True)
        if out.returncode != 0:
            print(out.stdout, flush=True)
            return ["%s: unit tests" % runtime.name]
        return []
    finally:
        shutil.rmtree(runtime_dir, ignore_errors=True)


def run(runtime, script, game, assets, log_root, jobs):
    runtime_dir = tempfile.mkdtemp(prefix="kelvra-xdg-")  # mode 0700, as XDG_RUNTIME_DIR must be
    try:
        env = runtime.env(runtime_dir, game, assets)
        runtime.check(env)
        log_dir = os.path.join(log_root, runtime.name.replace(" ", "-").replace("'", ""))
        os.makedirs(log_dir, exist_ok=True)
        cases = test_cases(os.path.splitext(script)[0])
        failed = []
        with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
            futures = [pool.submit(run_case, script, case, env, log_dir) for case in cases]
            for future in concurrent.futures.as_completed(futures):
                case, status, seconds, log = future.result()
                print("  %-6s %s.%s (%.1f s)" % ("ok" if status == 0 else "FAILED", script, case, seconds),
                      flush=True)
                if status != 0:
                    failed.append(case)
                    with open(log) as text:
                        print(text.read(), flush=True)
        return ["%s: %s.%s" % (runtime.name, script, case) for case in failed]
    finally:
        shutil.rmtree(runtime_dir, ignore_errors=True)


def main():
    if len(sys.argv) != 4:
        raise SystemExit(__doc__)
    runtimes_file, build, assets = sys.argv[1:]
    build, assets = os.path.abspath(build), os.path.abspath(assets)
    game = os.path.join(build, "kelvra")
    log_root = os.path.join(os.path.dirname(os.path.abspath(runtimes_file)), "logs")
    shutil.rmtree(log_root, ignore_errors=True)
    jobs = max(2, len(os.sched_getaffinity(0)))
    others, unavailable = read_runtimes(runtimes_file)
    failed = []
    for runtime in others:
        print("X11, %s:" % runtime.name, flush=True)
        failed += run(runtime, "e2e_test.py", game, assets, log_root, jobs)
        print("unit tests, %s:" % runtime.name, flush=True)
        failed += run_unit_tests(runtime, build, assets, jobs)
    for runtime in [system_runtime()] + others:
        print("Wayland (Weston on Xvfb), %s:" % runtime.name, flush=True)
        failed += run(runtime, "wayland_test.py", game, assets, log_root, jobs)
    # Testing's runtime is left out on a day its sources cannot be had (platforms/debian/build-sdl-runtimes.sh).
    skipped = "".join("\nSKIPPED: %s's sdl2-compat on SDL3, not built from its sources (see above)" % suite
                      for suite in unavailable)
    if failed:
        raise SystemExit("failed:\n  " + "\n  ".join(failed) + skipped)
    print("every runtime built passed; logs in %s%s" % (log_root, skipped))


if __name__ == "__main__":
    main()
