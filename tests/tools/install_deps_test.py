#!/usr/bin/python3
"""tools/install-deps.sh, run against stand-ins for id, dpkg-query, sudo and apt-get that
record what they were asked: who installs the missing packages, and the line it prints when it
cannot, for root, for a user with sudo, and for a user on a system without sudo.

    /usr/bin/python3 install_deps_test.py
"""

import os
import shutil
import subprocess
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "install-deps.sh")
MISSING = ["cmake", "libsdl2-image-dev"]  # in the order the script lists its packages
INSTALL = "apt-get install -y --no-install-recommends " + " ".join(MISSING)

STANDINS = {
    "id": '#!/bin/sh\n[ "$1" = -u ] && echo "$FAKE_UID"\n',
    # Installed unless named in FAKE_MISSING.
    "dpkg-query": '#!/bin/sh\nfor a in "$@"; do for p in $FAKE_MISSING; do [ "$p" = "$a" ] && exit 1\n'
                  'done; done\necho "install ok installed"\n',
    "apt-get": '#!/bin/sh\necho "apt-get $* [${DEBIAN_FRONTEND:-}]" >> "$FAKE_LOG"\n'
               '[ "$1" = "$FAKE_APT_FAILS" ] && exit 100\nexit 0\n',
    # sudo -n true answers FAKE_SUDO_NOPASSWD; anything else runs the command.
    "sudo": '#!/bin/sh\nif [ "$1" = -n ]; then exit "$FAKE_SUDO_NOPASSWD"; fi\n'
            'echo "sudo $*" >> "$FAKE_LOG"\nexec "$@"\n',
}


class InstallDepsTest(unittest.TestCase):
    def setUp(self):
        self.scratch = tempfile.mkdtemp(prefix="kelvra-deps-")
        self.addCleanup(shutil.rmtree, self.scratch, ignore_errors=True)

    def run_script(self, uid, sudo=None, missing=MISSING, apt_fails="", modes=("game",)):
        """sudo: None for a system without it, True when it needs no password, False when it
        would ask for one."""
        bin_dir = tempfile.mkdtemp(dir=self.scratch)
        names = ["id", "dpkg-query", "apt-get"] + ([] if sudo is None else ["sudo"])
        for name in names:
            path = os.path.join(bin_dir, name)
            with open(path, "w") as standin:
                standin.write(STANDINS[name])
            os.chmod(path, 0o755)
        # The real tools the script itself uses; nothing else is on PATH, so no real sudo either.
        for tool in ("grep", "env"):
            os.symlink(shutil.which(tool, path="/usr/bin:/bin"), os.path.join(bin_dir, tool))
        log = os.path.join(bin_dir, "log")
        open(log, "w").close()
        env = {"PATH": bin_dir, "FAKE_UID": str(uid), "FAKE_MISSING": " ".join(missing),
               "FAKE_LOG": log, "FAKE_APT_FAILS": apt_fails,
               "FAKE_SUDO_NOPASSWD": "0" if sudo else "1"}
        done = subprocess.run(["/bin/bash", SCRIPT, *modes], env=env, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, timeout=60)
        with open(log) as calls:
            return done.returncode, done.stderr.decode(), calls.read().splitlines()

    def test_who_installs_and_what_is_printed(self):
        lock = "-o DPkg::Lock::Timeout=600"
        cases = [
            # uid, sudo, apt-get fails at, status, the line printed (or None), the calls made
            ("root installs itself", 0, None, "", 0, None,
             ["apt-get update -qq []", "apt-get install -y --no-install-recommends cmake "
              "libsdl2-image-dev %s [noninteractive]" % lock]),
            ("root, the install fails", 0, None, "install", 1,
             "apt-get update && " + INSTALL,
             ["apt-get update -qq []", "apt-get install -y --no-install-recommends cmake "
              "libsdl2-image-dev %s [noninteractive]" % lock]),
            ("root, sudo present but not used", 0, True, "", 0, None,
             ["apt-get update -qq []", "apt-get install -y --no-install-recommends cmake "
              "libsdl2-image-dev %s [noninteractive]" % lock]),
            ("a user whose sudo needs no password", 1000, True, "", 0, None,
             ["sudo apt-get update -qq", "apt-get update -qq []",
              "sudo env DEBIAN_FRONTEND=noninteractive " + INSTALL + " " + lock,
              INSTALL + " %s [noninteractive]" % lock]),
            ("a user whose sudo asks for a password", 1000, False, "", 1,
             "sudo apt-get update && sudo " + INSTALL, []),
            ("a user on a system without sudo", 1000, None, "", 1,
             "apt-get update && " + INSTALL, []),
            ("a user with sudo, the update fails", 1000, True, "update", 1,
             "sudo apt-get update && sudo " + INSTALL,
             ["sudo apt-get update -qq", "apt-get update -qq []"]),
        ]
        for what, uid, sudo, apt_fails, status, line, calls in cases:
            with self.subTest(what):
                got_status, stderr, got_calls = self.run_script(uid, sudo, apt_fails=apt_fails)
                self.assertEqual((got_status, got_calls), (status, calls), stderr)
                printed = [l[2:] for l in stderr.splitlines() if l.startswith("  ")]
                self.assertEqual(printed, [] if line is None else [line], stderr)
                if uid == 0 or sudo is None:
                    self.assertNotIn("sudo apt-get", stderr)

    def test_several_modes_install_in_one_go_each_package_once(self):
        # deb and test both list dpkg-dev; test and web both list cmake. Each comes once, where it
        # is first named.
        missing = ["cmake", "dpkg-dev", "python3-brotli"]
        status, stderr, calls = self.run_script(0, missing=missing, modes=("deb", "test", "web"))
        self.assertEqual(status, 0, stderr)
        self.assertEqual(calls, ["apt-get update -qq []",
                                 "apt-get install -y --no-install-recommends dpkg-dev cmake python3-brotli "
                                 "-o DPkg::Lock::Timeout=600 [noninteractive]"])

    def test_nothing_missing_does_nothing(self):
        for uid in (0, 1000):
            with self.subTest(uid=uid):
                self.assertEqual(self.run_script(uid, sudo=False, missing=[]), (0, "", []))


if __name__ == "__main__":
    unittest.main(verbosity=2)
