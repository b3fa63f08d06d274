#!/usr/bin/python3
"""make version VERSION=x.y.z (release/version.py), run in a copy of the source tree's places
and guides: a new version written everywhere, as the configure's check, dpkg-parsechangelog and
appstreamcli read it, and its date in the manual page; a version written wrong refused, naming it, with nothing changed; and the
same version twice changing nothing the second time.

    /usr/bin/python3 tests/release/version_command_test.py
"""

import os
import re
import shutil
import subprocess
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
# What the command and the make target need, besides the Markdown files.
TOOLS = ["Makefile", "CMakeLists.txt", "tools/version.sh", "release/version.py",
         "release/release_files.py", "cmake/version.cmake", "platforms/debian/debian/changelog",
         "platforms/debian/org.kelvra.kelvra.metainfo.xml", "platforms/debian/kelvra.6.in"]
CURRENT = subprocess.run([os.path.join(ROOT, "tools", "version.sh")], check=True,
                         stdout=subprocess.PIPE, text=True).stdout.strip()
MAJOR, MINOR, PATCH = (int(part) for part in CURRENT.split("."))
NEXT = "%d.%d.0" % (MAJOR, MINOR + 1)
AFTER_NEXT = "%d.%d.0" % (MAJOR, MINOR + 2)
MANUAL = os.path.join("platforms", "debian", "kelvra.6.in")
# 2 January 2027, 12:00 UTC, a Saturday.
EPOCH = 1798891200
# The notes the copy's "Not yet released" section is given, whatever the tree's own holds, and
# the plain texts the Debian and AppStream entries must make of them: each item one line, the
# code marks and links taken out, "&" and "<" kept as the words they are.
NOTES = """- Rings that glide from peg to peg, drawn at every frame of their way, in every window and
  in the browser, where a lifted ring jumped before, and a long line to wrap for Debian.
- The help screen opens from `--help` too, as [the guide](README.md) says, for rings & <pegs>.

- One more."""
PLAIN = [
    "Rings that glide from peg to peg, drawn at every frame of their way, in every window and in"
    " the browser, where a lifted ring jumped before, and a long line to wrap for Debian.",
    "The help screen opens from --help too, as the guide says, for rings & <pegs>.",
    "One more.",
]


def lower(version):
    """The version just under VERSION: 1.0.0 gives 0.9.9, 1.2.0 gives 1.1.9."""
    parts = [int(part) for part in version.split(".")]
    last = max(i for i, part in enumerate(parts) if part)
    parts[last] -= 1
    return ".".join(str(part) for part in parts[:last + 1] + [9] * (len(parts) - last - 1))


# (what is wrong, the version given, what the refusal must say)
WRONG = [
    ("two numbers", "%d.%d" % (MAJOR, MINOR + 1), '"%d.%d" is not a version' % (MAJOR, MINOR + 1)),
    ("a v before it", "v" + NEXT, '"v%s" is not a version' % NEXT),
    ("four numbers", NEXT + ".0", '"%s.0" is not a version' % NEXT),
    ("a number with a leading zero", "%d.0%d.0" % (MAJOR, MINOR + 1),
     '"%d.0%d.0" is not a version' % (MAJOR, MINOR + 1)),
    ("lower than the current", lower(CURRENT),
     "%s is lower than the current version, %s" % (lower(CURRENT), CURRENT)),
    ("none at all", "", "make version VERSION=x.y.z"),
]


def markdown_files(top):
    found = []
    for folder, subfolders, files in os.walk(top):
        if folder == top:
            subfolders[:] = [s for s in subfolders if not s.startswith(("build", ".", "dist"))]
        found += [os.path.relpath(os.path.join(folder, f), top) for f in files if f.endswith(".md")]
    return sorted(found)


def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def section(changelog, heading):
    """The text under "## heading" up to the next heading of its level."""
    lines = changelog.split("\n")
    start = next(i for i, line in enumerate(lines) if line == "## " + heading or
                 line.startswith("## " + heading + ","))
    end = next((i for i in range(start + 1, len(lines)) if lines[i].startswith("## ")), len(lines))
    return "\n".join(lines[start + 1:end]).strip()


def versioned_names(text, version):
    return re.findall(r"kelvra(?:-data)?[-_]" + re.escape(version) + r"(?=[-_./])", text)


class VersionCommandTest(unittest.TestCase):
    def setUp(self):
        self.tree = tempfile.mkdtemp(prefix="kelvra-version-command-")
        self.addCleanup(shutil.rmtree, self.tree)
        makefiles = [os.path.relpath(os.path.join(folder, f), ROOT)
                     for sub in ("platforms", "release")
                     for folder, _, files in os.walk(os.path.join(ROOT, sub))
                     for f in files if f.endswith(".mk")]
        self.guides = markdown_files(ROOT)
        for name in TOOLS + makefiles + self.guides:
            os.makedirs(os.path.dirname(os.path.join(self.tree, name)), exist_ok=True)
            shutil.copy2(os.path.join(ROOT, name), os.path.join(self.tree, name))
        changelog = os.path.join(self.tree, "CHANGELOG.md")
        text, found = re.subn(r"^## Not yet released\n.*?(?=^## )",
                              lambda _: "## Not yet released\n\n%s\n\n" % NOTES, read(changelog),
                              count=1, flags=re.S | re.M)
        self.assertEqual(found, 1, "no \"Not yet released\" section in CHANGELOG.md")
        with open(changelog, "w", encoding="utf-8") as f:
            f.write(text)

    def make_version(self, version):
        env = {k: v for k, v in os.environ.items() if k not in ("MAKEFLAGS", "MFLAGS", "MAKELEVEL")}
        env["SOURCE_DATE_EPOCH"] = str(EPOCH)
        return subprocess.run(["make", "--no-print-directory", "-C", self.tree, "version",
                               "VERSION=" + version], env=env, capture_output=True, text=True,
                              timeout=120)

    def snapshot(self):
        files = {}
        for folder, _, names in os.walk(self.tree):
            for name in names:
                with open(os.path.join(folder, name), "rb") as f:
                    files[os.path.relpath(os.path.join(folder, name), self.tree)] = f.read()
        return files

    def check(self, version):
        return subprocess.run(["cmake", "-DKELVRA_SOURCE=" + self.tree,
                               "-DKELVRA_VERSION=" + version,
                               "-P", os.path.join(self.tree, "cmake", "version.cmake")],
                              capture_output=True, text=True, timeout=60)

    def bumped(self):
        done = self.make_version(NEXT)
        self.assertEqual(done.returncode, 0, done.stderr)
        return done

    def test_a_new_version_is_written_in_every_place_the_configure_checks(self):
        self.bumped()

        version = subprocess.run([os.path.join(self.tree, "tools", "version.sh")], check=True,
                                 stdout=subprocess.PIPE, text=True).stdout.strip()
        self.assertEqual(version, NEXT)
        checked = self.check(NEXT)
        self.assertEqual(checked.returncode, 0, checked.stderr)
        self.assertNotEqual(self.check(CURRENT).returncode, 0)

        # The changelog: the section under the new heading, a new empty one above it.
        changelog = read(os.path.join(self.tree, "CHANGELOG.md"))
        self.assertIn("## Not yet released\n\n## %s, 2 January 2027\n\n" % NEXT, changelog)
        self.assertEqual(section(changelog, NEXT), NOTES)
        self.assertEqual(section(changelog, "Not yet released"), "")
        self.assertIn("\n## %s, " % CURRENT, changelog)

        # The Debian changelog's new entry, as dpkg reads it.
        debian = os.path.join(self.tree, "platforms", "debian", "debian", "changelog")

        def field(name, path=debian):
            return subprocess.run(["dpkg-parsechangelog", "-l", path, "-S", name], check=True,
                                  capture_output=True, text=True).stdout.strip()

        original = os.path.join(ROOT, "platforms", "debian", "debian", "changelog")
        self.assertEqual(field("Version"), NEXT + "-1")
        self.assertEqual(field("Timestamp"), str(EPOCH))
        self.assertEqual(field("Distribution"), "unstable")
        self.assertEqual(field("Maintainer"), field("Maintainer", original))
        entry = read(debian).split("\n -- ", 1)[0]
        body = "\n" + entry.split("\n\n", 1)[1]
        bullets = [" ".join(b.split()) for b in re.split(r"\n  \* ", body) if b.strip()]
        self.assertEqual(bullets, PLAIN)
        for line in read(debian).split("\n"):
            self.assertLessEqual(len(line), 80, line)
        self.assertTrue(read(debian).endswith(read(original)))

        # The AppStream file's new release, valid for appstreamcli.
        metainfo = os.path.join(self.tree, "platforms", "debian", "org.kelvra.kelvra.metainfo.xml")
        releases = ElementTree.parse(metainfo).getroot().find("releases")
        newest, previous = releases[0], releases[1]
        self.assertEqual((newest.get("version"), newest.get("date")), (NEXT, "2027-01-02"))
        self.assertEqual(previous.get("version"), CURRENT)
        self.assertEqual([" ".join(li.text.split()) for li in newest.iter("li")], PLAIN)
        validated = subprocess.run(["appstreamcli", "validate", "--pedantic", "--no-net", metainfo],
                                   stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                                   timeout=120)
        # AppStream 1.0 and later (Debian 13 on) warn that the game has no homepage, and fail the
        # validation for it: the one finding allowed, as in the package's own check.
        findings = [tag for tag in re.findall(r"(?m)^[WE]: \S+ (\S+)", validated.stdout)
                    if tag != "url-homepage-missing"]
        self.assertEqual(findings, [], validated.stdout)
        if validated.returncode != 0:
            self.assertIn("url-homepage-missing", validated.stdout)

        # The manual page's date, the release's as the AppStream file has it; nothing else of
        # the page changed.
        manual = read(os.path.join(self.tree, MANUAL)).split("\n")
        original = read(os.path.join(ROOT, MANUAL)).split("\n")
        self.assertEqual(manual[0], '.TH KELVRA 6 %s "Kelvra @PROJECT_VERSION@" "Games"' % newest.get("date"))
        self.assertNotEqual(manual[0], original[0])
        self.assertEqual(manual[1:], original[1:])

        # Every guide's file names, none left at the version before; the changelog is history.
        guides = [guide for guide in self.guides if guide != "CHANGELOG.md"]
        renamed = 0
        for guide in guides:
            with self.subTest(guide=guide):
                before = versioned_names(read(os.path.join(ROOT, guide)), CURRENT)
                after = read(os.path.join(self.tree, guide))
                self.assertEqual(versioned_names(after, CURRENT), [])
                self.assertEqual(len(versioned_names(after, NEXT)), len(before))
                renamed += len(before) > 0
        # README.md and the platforms' guides name the downloads.
        self.assertGreater(renamed, 1)

    def test_a_version_written_wrong_is_refused_by_name_and_nothing_changes(self):
        before = self.snapshot()
        for what, version, named in WRONG:
            with self.subTest(what, version=version):
                done = self.make_version(version)
                self.assertNotEqual(done.returncode, 0)
                self.assertIn(named, done.stderr)
                self.assertEqual(self.snapshot(), before)

    def test_a_manual_page_without_its_dated_heading_is_refused_and_nothing_changes(self):
        # (what is wrong with the page's .TH line, the line)
        for what, heading in (("no date", '.TH KELVRA 6 "Kelvra @PROJECT_VERSION@" "Games"'),
                              ("a date written otherwise", '.TH KELVRA 6 "21 December 2026" "Kelvra"'),
                              ("no .TH line", ".SH NAME")):
            with self.subTest(what):
                path = os.path.join(self.tree, MANUAL)
                lines = read(os.path.join(ROOT, MANUAL)).split("\n")
                with open(path, "w", encoding="utf-8") as f:
                    f.write("\n".join([heading] + lines[1:]))
                before = self.snapshot()
                done = self.make_version(NEXT)
                self.assertNotEqual(done.returncode, 0)
                self.assertIn("%s has no one .TH KELVRA 6 line with a date" % MANUAL, done.stderr)
                self.assertEqual(self.snapshot(), before)

    def test_an_empty_section_not_yet_released_is_refused_and_nothing_changes(self):
        self.bumped()
        before = self.snapshot()
        done = self.make_version(AFTER_NEXT)
        self.assertNotEqual(done.returncode, 0)
        self.assertIn('"Not yet released" section is empty: write what %s brings' % AFTER_NEXT,
                      done.stderr)
        self.assertEqual(self.snapshot(), before)

    def test_the_same_version_again_changes_nothing(self):
        # (what the tree is at, the version given): the one it already has, and the new one twice.
        for what, first in (("the current version", None), ("a new version, twice", NEXT)):
            with self.subTest(what):
                if first:
                    self.bumped()
                at = first or CURRENT
                before = self.snapshot()
                done = self.make_version(at)
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertIn("at %s already; nothing changed" % at, done.stdout)
                self.assertEqual(self.snapshot(), before)


if __name__ == "__main__":
    unittest.main()
