#!/usr/bin/python3
"""Anyone who builds the .deb from the same commit gets the same bytes. The commit checked out
in this clone is cloned twice, and each clone built as docs/building.md says and packed, one after
the other: in folders of different names and depths (the build folder inside the sources, then
beside them), with different umasks, locales and time zones. The packages must be identical;
when they are not, the test prints the members that differ.

    KELVRA_SOURCE=. KELVRA_CMAKE=cmake KELVRA_CPACK=cpack /usr/bin/python3 reproducible_test.py
"""

import hashlib
import io
import os
import shutil
import subprocess
import sys
import tarfile
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from install_test import CMAKE, build_deb, run  # noqa: E402

SOURCE = os.path.abspath(os.environ.get("KELVRA_SOURCE", "."))
JOBS = os.environ.get("JOBS", str(os.cpu_count() or 2))


class Place:
    """One build of the commit: where its sources and build folder are, and the settings it
    runs under."""

    def __init__(self, source, build, umask, locale, zone):
        self.source, self.build, self.umask = source, build, umask
        self.env = {k: v for k, v in os.environ.items()
                    if not k.startswith("LC_") and k not in ("LANG", "LANGUAGE", "SOURCE_DATE_EPOCH")}
        self.env.update(LC_ALL=locale, LANG=locale, TZ=zone)


def build_package(commit, place, out):
    """A clean clone of commit, built and packed as docs/building.md says, with only the game."""
    def step(*command):
        return run(*command, env=place.env, umask=place.umask)
    step("git", "clone", "--quiet", "--no-local", "--no-checkout", SOURCE, place.source)
    step("git", "-C", place.source, "checkout", "--quiet", "--detach", commit)
    step(CMAKE, "-S", place.source, "-B", place.build, "-DCMAKE_BUILD_TYPE=RelWithDebInfo",
         "-DKELVRA_BUILD_TESTS=OFF")
    step(CMAKE, "--build", place.build, "-j", JOBS)
    return build_deb(place.build, out, env=place.env, umask=place.umask)


def ar_members(path):
    """The members of an ar archive (a .deb) as (header, content) by name."""
    with open(path, "rb") as archive:
        data = archive.read()
    assert data.startswith(b"!<arch>\n"), path
    members, at = {}, 8
    while at < len(data):
        header = data[at:at + 60]
        name, size = header[:16].decode().strip(), int(header[48:58])
        members[name] = (header, data[at + 60:at + 60 + size])
        at += 60 + size + size % 2
    return members


def tar_members(blob):
    """Each member of a compressed tar as its header's fields and its content's digest."""
    listing = {}
    with tarfile.open(fileobj=io.BytesIO(blob)) as archive:
        for order, member in enumerate(archive.getmembers()):
            content = archive.extractfile(member).read() if member.isfile() else b""
            listing[member.name] = dict(order=order, folder=member.isdir(), mode=oct(member.mode),
                                        owner=(member.uid, member.gid, member.uname, member.gname),
                                        mtime=member.mtime, size=member.size,
                                        sha256=hashlib.sha256(content).hexdigest())
    return listing


def differences(first, second):
    """What differs between two .deb files, member by member, down to the tar members."""
    lines = []
    a, b = ar_members(first), ar_members(second)
    if list(a) != list(b):
        lines.append("ar members: %s / %s" % (list(a), list(b)))
    for name in a.keys() & b.keys():
        if a[name] == b[name]:
            continue
        if a[name][0] != b[name][0]:
            lines.append("%s: ar header %r / %r" % (name, a[name][0], b[name][0]))
        if ".tar" not in name:
            lines.append("%s: %r / %r" % (name, a[name][1], b[name][1]))
            continue
        ta, tb = tar_members(a[name][1]), tar_members(b[name][1])
        for member in sorted(ta.keys() | tb.keys()):
            if ta.get(member) != tb.get(member):
                lines.append("%s %s: %s / %s" % (name, member, ta.get(member), tb.get(member)))
        if ta == tb and a[name][1] != b[name][1]:
            lines.append("%s: the same members, compressed differently" % name)
    if shutil.which("diffoscope"):
        done = subprocess.run(["diffoscope", "--text", "-", first, second], stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, timeout=600)
        lines.append(done.stdout.decode(errors="replace"))
    return "\n".join(lines)


class ReproducibleDebTest(unittest.TestCase):
    def test_two_builds_of_one_commit_give_the_same_package(self):
        commit = run("git", "-C", SOURCE, "rev-parse", "HEAD").strip()
        print("building %s twice" % commit, file=sys.stderr)
        if run("git", "-C", SOURCE, "status", "--porcelain", "--untracked-files=no"):
            print("(changes not committed are not in what is built)", file=sys.stderr)
        scratch = tempfile.mkdtemp(prefix="kelvra-repro-")
        self.addCleanup(shutil.rmtree, scratch, ignore_errors=True)
        first_source = os.path.join(scratch, "a", "kelvra")
        places = [
            Place(first_source, os.path.join(first_source, "build"), 0o022, "C", "UTC"),
            Place(os.path.join(scratch, "second", "somewhere", "deeper", "k"),
                  os.path.join(scratch, "second", "out"), 0o002, "C.UTF-8", "Pacific/Kiritimati"),
        ]
        debs = [build_package(commit, place, os.path.join(scratch, "deb%d" % n))
                for n, place in enumerate(places)]

        # The second clone's files are newer: times that reach the package would show.
        checked_out = [os.stat(os.path.join(place.source, "CMakeLists.txt")).st_mtime for place in places]
        self.assertGreaterEqual(checked_out[1] - checked_out[0], 1.0)
        self.assertEqual(os.path.basename(debs[0]), os.path.basename(debs[1]))
        with open(debs[0], "rb") as a, open(debs[1], "rb") as b:
            same = a.read() == b.read()
        self.assertTrue(same, "the two packages differ:\n" + ("" if same else differences(*debs)))

        # Every file carries the newest changelog entry's time, not the build's.
        stamp = int(run("dpkg-parsechangelog", "-l", os.path.join(SOURCE, "platforms", "debian", "debian", "changelog"),
                        "-S", "Timestamp"))
        members = ar_members(debs[0])
        self.assertEqual(list(members), ["debian-binary", "control.tar.gz", "data.tar.gz"])
        data = tar_members(members["data.tar.gz"][1])
        self.assertEqual({m["mtime"] for m in data.values()}, {stamp})
        self.assertEqual({m["owner"] for m in data.values()}, {(0, 0, "root", "root")})
        # The second build ran under umask 002, which would have made its folders 775.
        self.assertEqual({m["mode"] for m in data.values() if m["folder"]}, {oct(0o755)})

    def test_a_time_set_when_configuring_wins_over_the_changelog(self):
        scratch = tempfile.mkdtemp(prefix="kelvra-repro-")
        self.addCleanup(shutil.rmtree, scratch, ignore_errors=True)
        build = os.path.join(scratch, "build")
        env = dict(os.environ, SOURCE_DATE_EPOCH="1700000000")
        run(CMAKE, "-S", SOURCE, "-B", build, "-DKELVRA_BUILD_TESTS=OFF", env=env)
        # Built and packed without it: the configured time stays with the build folder.
        env.pop("SOURCE_DATE_EPOCH")
        run(CMAKE, "--build", build, "-j", JOBS, env=env)
        deb = build_deb(build, os.path.join(scratch, "out"), env=env)
        data = tar_members(ar_members(deb)["data.tar.gz"][1])
        self.assertEqual({m["mtime"] for m in data.values()}, {1700000000})


if __name__ == "__main__":
    unittest.main(verbosity=2)
