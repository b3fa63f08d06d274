#!/usr/bin/python3
"""Anyone who builds the Debian packages from the same commit gets the same bytes. The commit
checked out in KELVRA_SOURCE is cloned twice, and each clone builds the source and binary
packages the way `make deb` does (platforms/debian/build-package.sh bookworm amd64, from a source
tarball of its own HEAD, the game's own tests left out), one after the other: in folders of different names and depths (the
output inside the clone, then beside it), with different umasks, locales and time zones, the
second clone's files newer. The three .deb files, the .dsc, the .debian.tar.xz and the
.orig.tar.gz must be the same bytes under the same names; when they are not, the test prints
what differs, down to the members of each archive. The packages must also carry no time of the
build: every member of every .deb is dated the newest debian/changelog entry, which itself is
no later than the commit, belongs to root and is neither group- nor world-writable.

    make test-reproducible
    KELVRA_SOURCE=. JOBS=14 /usr/bin/python3 tests/debian/reproducible_test.py

Needs root (the builds run in chroots) and mmdebstrap; without them it skips, with status 77.
"""

import difflib
import hashlib
import io
import os
import shutil
import subprocess
import sys
import tarfile
import tempfile
import time
import unittest

SOURCE = os.path.abspath(os.environ.get("KELVRA_SOURCE", "."))
JOBS = os.environ.get("JOBS", str(os.cpu_count() or 2))
RELEASE, ARCH = "bookworm", "amd64"
PACKAGES = ("kelvra", "kelvra-data", "kelvra-dbgsym")
SKIPPED_STATUS = 77
# What would make the two builds other than anyone's build of the commit.
UNSET = ("LANG", "LANGUAGE", "SOURCE_DATE_EPOCH", "KELVRA_SOURCE_TARBALL", "RELEASE_URL",
         "KELVRA_SIGNING_KEY", "DEB_BUILD_OPTIONS", "DEB_BUILD_PROFILES")


def run(*command, cwd=None, env=None, umask=-1, timeout=300):
    done = subprocess.run(command, cwd=cwd, env=env, umask=umask, stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, timeout=timeout)
    output = done.stdout.decode(errors="replace")
    if done.returncode != 0:
        raise AssertionError("%s failed with status %d:\n%s" % (" ".join(command), done.returncode, output))
    return output


class Place:
    """One build of the commit: where its clone and its output are, and the settings it runs
    under."""

    def __init__(self, source, out, umask, locale, zone):
        self.source, self.out, self.umask = source, out, umask
        self.env = {k: v for k, v in os.environ.items() if not k.startswith("LC_") and k not in UNSET}
        # The game's tests are not what this checks, and they would double the time.
        self.env.update(LC_ALL=locale, LANG=locale, TZ=zone, JOBS=JOBS, DEB_BUILD_OPTIONS="nocheck")

    def step(self, *command, cwd=None, timeout=300):
        return run(*command, cwd=cwd or self.source, env=self.env, umask=self.umask, timeout=timeout)

    def clone(self, commit):
        os.makedirs(os.path.dirname(self.source), exist_ok=True)
        self.step("git", "clone", "--quiet", "--no-local", "--no-checkout", SOURCE, self.source,
                  cwd=os.path.dirname(self.source))
        self.step("git", "checkout", "--quiet", "--detach", commit)

    def checked_out(self):
        """The committed files of the clone, as paths."""
        names = self.step("git", "ls-files", "-z").split("\0")
        return [os.path.join(self.source, name) for name in names if name]

    def build(self):
        """The source and binary packages, as `make deb` makes them; the build's own log when
        it fails. A day's first build makes the chroot's base too, hence the long limit."""
        self.step(os.path.join("platforms", "debian", "build-package.sh"), RELEASE, ARCH, self.out,
                  timeout=3600)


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
    """Each member of a tar (plain, gzip, bzip2 or xz, as dpkg makes them) as its header's
    fields and its content's digest."""
    listing = {}
    with tarfile.open(fileobj=io.BytesIO(blob), mode="r:*") as archive:
        for order, member in enumerate(archive.getmembers()):
            content = archive.extractfile(member).read() if member.isfile() else b""
            listing[member.name] = dict(order=order, folder=member.isdir(), link=member.issym(),
                                        target=member.linkname, mode=oct(member.mode),
                                        owner=(member.uid, member.gid, member.uname, member.gname),
                                        mtime=member.mtime, size=member.size,
                                        sha256=hashlib.sha256(content).hexdigest())
    return listing


def tar_differences(label, first, second):
    """What differs between two compressed tars, member by member, field by field."""
    lines = []
    ta, tb = tar_members(first), tar_members(second)
    for member in sorted(ta.keys() | tb.keys()):
        a, b = ta.get(member), tb.get(member)
        if a == b:
            continue
        if a is None or b is None:
            lines.append("%s %s: %s / %s" % (label, member, a, b))
        else:
            lines.append("%s %s: %s" % (label, member, ", ".join(
                "%s %s / %s" % (field, a[field], b[field]) for field in a if a[field] != b[field])))
    if ta == tb and first != second:
        lines.append("%s: the same members, compressed differently" % label)
    return lines


def differences(first, second):
    """What differs between two .deb files, member by member, down to the tar members."""
    lines = []
    a, b = ar_members(first), ar_members(second)
    if list(a) != list(b):
        lines.append("ar members: %s / %s" % (list(a), list(b)))
    for name in sorted(a.keys() & b.keys()):
        if a[name] == b[name]:
            continue
        if a[name][0] != b[name][0]:
            lines.append("%s: ar header %r / %r" % (name, a[name][0], b[name][0]))
        if a[name][1] == b[name][1]:
            continue
        if ".tar" not in name:
            lines.append("%s: %r / %r" % (name, a[name][1], b[name][1]))
            continue
        lines += tar_differences(name, a[name][1], b[name][1])
    return lines


def explain(first, second):
    """What differs between two files of the builds, in the terms of what they are."""
    with open(first, "rb") as a, open(second, "rb") as b:
        blob_a, blob_b = a.read(), b.read()
    name = os.path.basename(first)
    if name.endswith(".deb"):
        lines = differences(first, second)
    elif ".tar." in name:
        lines = tar_differences(name, blob_a, blob_b)
    else:
        lines = list(difflib.unified_diff(blob_a.decode(errors="replace").splitlines(),
                                          blob_b.decode(errors="replace").splitlines(),
                                          "first/" + name, "second/" + name, lineterm=""))
    if shutil.which("diffoscope"):
        done = subprocess.run(["diffoscope", "--text", "-", first, second], stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, timeout=600)
        lines.append(done.stdout.decode(errors="replace"))
    return "\n".join(["%s differs:" % name] + lines)


class ReproducibleDebTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if os.geteuid() != 0:
            raise unittest.SkipTest("the packages are built in chroots, which needs root")
        if not shutil.which("mmdebstrap"):
            raise unittest.SkipTest("no mmdebstrap to make the chroots' base with")
        cls.commit = run("git", "-C", SOURCE, "rev-parse", "HEAD").strip()
        print("building %s twice" % cls.commit, file=sys.stderr)
        if run("git", "-C", SOURCE, "status", "--porcelain", "--untracked-files=no"):
            print("(changes not committed are not in what is built)", file=sys.stderr)
        cls.scratch = tempfile.mkdtemp(prefix="kelvra-repro-")
        first = os.path.join(cls.scratch, "a", "kelvra")
        cls.places = [
            Place(first, os.path.join(first, "build-deb", ARCH), 0o022, "C", "UTC"),
            Place(os.path.join(cls.scratch, "second", "somewhere", "deeper", "k"),
                  os.path.join(cls.scratch, "second", "out"), 0o002, "C.UTF-8", "Pacific/Kiritimati"),
        ]
        try:
            for n, place in enumerate(cls.places):
                place.clone(cls.commit)
                if n == 0:
                    # Dated ten minutes back rather than waited for: the second clone's files
                    # are newer, and a time of theirs that reached a package would show.
                    for path in place.checked_out():
                        when = os.lstat(path).st_mtime - 600
                        os.utime(path, (when, when), follow_symlinks=False)
                started = time.monotonic()
                place.build()
                print("build %d: %.0f s" % (n + 1, time.monotonic() - started), file=sys.stderr)
        except BaseException:
            shutil.rmtree(cls.scratch, ignore_errors=True)
            raise
        changelog = os.path.join(first, "platforms", "debian", "debian", "changelog")
        cls.version = run("dpkg-parsechangelog", "-l", changelog, "-S", "Version").strip()
        cls.stamp = int(run("dpkg-parsechangelog", "-l", changelog, "-S", "Timestamp"))
        cls.committed = int(run("git", "-C", first, "log", "-1", "--format=%ct"))

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.scratch, ignore_errors=True)

    def compared(self):
        """The names of the files the two builds must agree on."""
        upstream = self.version.rsplit("-", 1)[0]
        return sorted(["kelvra_%s.orig.tar.gz" % upstream, "kelvra_%s.dsc" % self.version,
                       "kelvra_%s.debian.tar.xz" % self.version]
                      + ["%s_%s_%s.deb" % (package, self.version, "all" if package == "kelvra-data" else ARCH)
                         for package in PACKAGES])

    def test_the_second_clone_is_newer(self):
        first, second = ([os.lstat(path).st_mtime for path in place.checked_out()] for place in self.places)
        self.assertEqual(len(first), len(second))
        self.assertGreaterEqual(min(second) - max(first), 1.0)

    def test_both_builds_give_the_same_bytes(self):
        # The .changes and .buildinfo record the build's own date and settings, by design, and
        # the build's log its times.
        rest = ["kelvra_%s_%s.%s" % (self.version, ARCH, kind) for kind in ("buildinfo", "changes")]
        rest.append("build-%s.log" % ARCH)
        for place in self.places:
            self.assertEqual(sorted(os.listdir(place.out)), sorted(self.compared() + rest + [".built"]), place.out)
        differing, report = [], []
        for name in self.compared():
            first, second = (os.path.join(place.out, name) for place in self.places)
            with open(first, "rb") as a, open(second, "rb") as b:
                if a.read() != b.read():
                    differing.append(name)
                    report.append(explain(first, second))
        self.assertEqual(differing, [], "the two builds differ:\n" + "\n\n".join(report))

    def test_the_changelog_is_not_dated_after_the_commit(self):
        # dpkg-deb only brings later times down to the changelog's: a build made between the
        # commit and a changelog date after it would stamp the build's own clock on its files.
        self.assertLessEqual(self.stamp, self.committed,
                             "the newest debian/changelog entry (%s) is dated after its commit (%s)"
                             % (time.strftime("%Y-%m-%d %H:%M:%S", time.gmtime(self.stamp)),
                                time.strftime("%Y-%m-%d %H:%M:%S", time.gmtime(self.committed))))

    def test_the_packages_carry_no_time_of_the_build(self):
        # dpkg-deb dates the ar members with SOURCE_DATE_EPOCH, which dpkg-buildpackage takes
        # from the changelog, and brings any later time in the tars down to it (tar
        # --clamp-mtime), keeping older ones. A file here is dated by the commit (the tarball's
        # time, which install keeps) or by the build, both no earlier than a changelog entry no
        # later than its commit, so all come out at the entry's time: any other is the build's
        # clock or the commit's, showing through an entry dated after them.
        for name in self.compared():
            if not name.endswith(".deb"):
                continue
            members = ar_members(os.path.join(self.places[0].out, name))
            with self.subTest(package=name):
                self.assertEqual(list(members), ["debian-binary", "control.tar.xz", "data.tar.xz"])
                self.assertEqual({int(header[16:28]) for header, _ in members.values()}, {self.stamp})
            for part in ("control.tar.xz", "data.tar.xz"):
                with self.subTest(package=name, part=part):
                    times = {path: m["mtime"] for path, m in tar_members(members[part][1]).items()}
                    other = sorted((t, path) for path, t in times.items() if t != self.stamp)
                    self.assertEqual(set(times.values()), {self.stamp},
                                     "%d of %d members not dated the changelog's %d (%d later), the commit "
                                     "being %d: %s" % (len(other), len(times), self.stamp,
                                                       sum(t > self.stamp for t, _ in other), self.committed,
                                                       other[:10]))

    def test_the_packages_belong_to_root_whatever_the_umask(self):
        for name in self.compared():
            if not name.endswith(".deb"):
                continue
            with self.subTest(package=name):
                members = ar_members(os.path.join(self.places[1].out, name))
                for part in ("control.tar.xz", "data.tar.xz"):
                    listing = tar_members(members[part][1])
                    self.assertEqual({m["owner"] for m in listing.values()}, {(0, 0, "root", "root")})
                data = tar_members(members["data.tar.xz"][1])
                # The second build ran under umask 002, which would have made its folders 775.
                self.assertEqual({m["mode"] for m in data.values() if m["folder"]}, {oct(0o755)})
                self.assertEqual({path: m["mode"] for path, m in data.items()
                                  if not m["link"] and int(m["mode"], 8) & 0o022}, {})


if __name__ == "__main__":
    outcome = unittest.main(verbosity=2, exit=False).result
    if not outcome.wasSuccessful():
        sys.exit(1)
    sys.exit(SKIPPED_STATUS if outcome.skipped and len(outcome.skipped) >= outcome.testsRun else 0)
