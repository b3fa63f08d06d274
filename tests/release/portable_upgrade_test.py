"""The portable Linux folder's menu entry across two versions, as a player finds it who put the
first version into the menu and then unpacks the next: the next's --install takes the entry
over (one entry, starting the next's folder, with its icon), --uninstall from either folder
takes it out, and the player's HOME is then as it was before the first --install; an entry the
player wrote at the same place stays as it is, and the folder says so.

The two folders are the first release's tarball and the next version's, from the site after it
(tests/release/sites.py), unpacked into a folder whose name has a space, each case in its own
scratch HOME. The start script is the same shell script in every CPU's tarball, and its
--install and --uninstall run no program of the folder, so the first CPU of PORTABLE_CPUS is
taken, whatever this machine's. Its classes run in the release's suite (release_test.py).
"""

import os
import shutil
import subprocess
import tarfile
import tempfile
import unittest

import sites

CPU = os.environ.get("PORTABLE_CPUS", "x86_64 arm64").split()[0]
HAND_MADE = b"[Desktop Entry]\nType=Application\nName=Kelvra (my own)\nExec=kelvra --my-way\n"

# Each case: what it is, the files HOME holds before (a path ending in / is a folder, APP the
# game's desktop file name), XDG_DATA_HOME below HOME or None, and its steps, each a folder's
# option (or the folder deleted) and whose entry the menu then holds: a version's, "own" for
# the player's own, None for none. After the last step HOME must be as it was before.
CASES = [
    ("the next's --uninstall takes out the entry it took over", {}, None,
     [("first", "--install", "first"), ("next", "--install", "next"), ("next", "--uninstall", None)]),
    ("the first's --uninstall takes out the next's entry", {}, None,
     [("first", "--install", "first"), ("next", "--install", "next"), ("first", "--uninstall", None),
      ("next", "--uninstall", None)]),
    ("the first's folder deleted before the next's --install", {}, None,
     [("first", "--install", "first"), ("first", "delete", "first"), ("next", "--install", "next"),
      ("next", "--uninstall", None)]),
    ("the next's --install twice, then the first's again", {}, None,
     [("first", "--install", "first"), ("next", "--install", "next"), ("next", "--install", "next"),
      ("first", "--install", "first"), ("first", "--uninstall", None)]),
    ("folders the player had stay, with what they hold",
     {".local/share/fonts/mine.otf": b"a font", ".local/share/icons/": None}, None,
     [("first", "--install", "first"), ("next", "--install", "next"), ("first", "--uninstall", None)]),
    ("a data folder named by XDG_DATA_HOME", {}, "my data",
     [("first", "--install", "first"), ("next", "--install", "next"), ("first", "--uninstall", None)]),
    ("the player's own entry stays, through either folder", {".local/share/applications/APP": HAND_MADE},
     None, [("first", "--install", "own"), ("next", "--install", "own"), ("first", "--uninstall", "own"),
            ("next", "--uninstall", "own")]),
]


def listing(top):
    """Every folder (None) and file (its bytes) below TOP, by its path there."""
    found = {}
    for where, folders, files in os.walk(top):
        for name in folders:
            found[os.path.relpath(os.path.join(where, name), top) + "/"] = None
        for name in files:
            with open(os.path.join(where, name), "rb") as f:
                found[os.path.relpath(os.path.join(where, name), top)] = f.read()
    return found


def unpack(tarball, into):
    with tarfile.open(tarball) as archive:
        options = {"filter": "tar"} if hasattr(tarfile, "tar_filter") else {}
        archive.extractall(into, **options)
    return os.path.join(into, os.path.basename(tarball)[:-len(".tar.gz")])


class PortableUpgradeTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tarballs = {
            "first": os.path.join(sites.first(), "kelvra-%s-linux-%s.tar.gz" % (sites.VERSION, CPU)),
            "next": os.path.join(sites.next_site(), sites.next_version(),
                                 "kelvra-%s-linux-%s.tar.gz" % (sites.next_version(), CPU)),
        }

    def folders(self, scratch):
        """Both versions unpacked below SCRATCH, as {"first": folder, "next": folder}. The
        next's icon is made another picture, as a redrawn icon would be, so that the two
        versions' icons differ as the script compares them, byte for byte."""
        folders = {which: unpack(tarball, os.path.join(scratch, which + " version"))
                   for which, tarball in self.tarballs.items()}
        with open(os.path.join(folders["next"], "kelvra.png"), "ab") as f:
            f.write(b"another picture")
        return folders

    def test_one_entry_of_the_last_install_and_home_as_it_was_after_uninstall(self):
        for what, before, data_home, steps in CASES:
            with self.subTest(what):
                self.run_case(before, data_home, steps)

    def run_case(self, before, data_home, steps):
        scratch = tempfile.mkdtemp(prefix="portable upgrade ", dir=sites.SCRATCH)
        self.addCleanup(shutil.rmtree, scratch)
        folders = self.folders(scratch)
        app = next(name for name in os.listdir(folders["first"]) if name.endswith(".desktop"))
        home = os.path.join(scratch, "home")
        os.makedirs(home)
        for path, content in before.items():
            path = os.path.join(home, path.replace("APP", app))
            os.makedirs(os.path.dirname(path), exist_ok=True)
            if content is not None:
                with open(path, "wb") as f:
                    f.write(content)
        home_before = listing(home)
        env = dict(os.environ, HOME=home)
        env.pop("XDG_DATA_HOME", None)
        data = os.path.join(home, ".local", "share")
        if data_home:
            data = env["XDG_DATA_HOME"] = os.path.join(home, data_home)
        entry = os.path.join(data, "applications", app)
        icon = os.path.join(data, "icons", "hicolor", "256x256", "apps", "kelvra.png")

        menu = "own" if os.path.exists(entry) else None
        for which, option, then in steps:
            step = "%s %s" % (which, option)
            if option == "delete":
                shutil.rmtree(folders[which])
                self.assertEqual(then, menu, step)
                continue
            script = os.path.join(folders[which], "kelvra")
            done = subprocess.run([script, option], env=env, capture_output=True, text=True, timeout=60)
            said = done.stdout + done.stderr
            refused = option == "--install" and then == "own"
            self.assertEqual(done.returncode, 1 if refused else 0, "%s: %s" % (step, said))
            if menu == "own":
                # Said of the entry itself, not of the menu in general.
                self.assertIn("%s is an entry --install did not write" % entry, said, step)
            elif option == "--install" and menu not in (None, which):
                self.assertIn('in place of "%s"' % os.path.join(folders[menu], "kelvra"), said, step)
            # One desktop entry in all of HOME, at most: the one the menu holds.
            entries = [path for path in listing(home) if path.endswith(".desktop")]
            self.assertEqual(entries, [] if then is None else [os.path.relpath(entry, home)], step)
            if then == "own":
                with open(entry, "rb") as f:
                    self.assertEqual(f.read(), HAND_MADE, step)
                self.assertFalse(os.path.exists(icon), step)
            elif then is not None:
                with open(entry) as f:
                    lines = f.read().splitlines()
                self.assertIn('Exec="%s"' % os.path.join(folders[then], "kelvra"), lines, step)
                self.assertIn("X-Kelvra-Portable=true", lines, step)
                with open(icon, "rb") as a, open(os.path.join(folders[then], "kelvra.png"), "rb") as b:
                    self.assertEqual(a.read(), b.read(), step + ": the icon is not its folder's")
            else:
                self.assertFalse(os.path.exists(icon), step + ": the icon was left")
            menu = then
        self.assertEqual(sorted(listing(home)), sorted(home_before))
        self.assertEqual(listing(home), home_before)


if __name__ == "__main__":
    raise SystemExit("run by tests/release/release_test.py SCRATCH PortableUpgradeTest")
