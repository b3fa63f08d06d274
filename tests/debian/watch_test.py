#!/usr/bin/python3
"""Debian's uscan, reading the watch file that platforms/debian/source_package.py writes into the
source package, finds a new version on the release site and takes its source tarball only when
the release key signed those very bytes.

The site is served on loopback as release/release.sh lays it out: the root page that
release/download_page.py writes, linking the newest version's downloads in its folder, each
version's tarball with its signature beside it. The package is a copy of platforms/debian/debian/
one version older. A tarball signed by the release key is taken; one signed by another key, or
changed after it was signed, is refused.

    /usr/bin/python3 tests/debian/watch_test.py

Exits 77 when uscan (devscripts) or gpg is missing.
"""

import functools
import gzip
import hashlib
import http.server
import io
import os
import re
import shutil
import subprocess
import sys
import tarfile
import tempfile
import threading
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "release"))
sys.path.insert(0, os.path.join(ROOT, "tests", "release"))
import download_page  # noqa: E402
import sites  # noqa: E402

OLD, NEW = "1.1.0", "1.2.0"
SOURCE = "kelvra-%s.tar.gz"
SIGNED_BY = "Kelvra watch test"
STRANGER = "Someone else"
# What uscan says when it drops a tarball, whichever way the check failed: in Debian 12 it
# checks with gpgv, from Debian 13 on with a Stateless OpenPGP verifier (sopv).
REFUSED = re.compile(r"OpenPGP signature did not verify|sopv verify .* exit status [1-9]")
# Each case: what it is, whose key signs the new tarball, whether the served tarball is another
# one than was signed, and whether uscan takes it.
CASES = (
    ("signed by the release key", SIGNED_BY, False, True),
    ("signed by another key", STRANGER, False, False),
    ("changed after signing", SIGNED_BY, True, False),
)
# uscan's downloads honour these; the site is on loopback and nothing may go elsewhere.
PROXIES = ("http_proxy", "https_proxy", "ftp_proxy", "all_proxy")


def tarball(version, extra=None):
    """A small source tarball in its kelvra-<version>/ folder, the same bytes on every call."""
    files = {"README.md": ("Kelvra %s\n" % version).encode()}
    if extra:
        files["smuggled.txt"] = extra
    out = io.BytesIO()
    # A fixed time in both the tar and the gzip header: no two cases see different bytes.
    with gzip.GzipFile(fileobj=out, mode="wb", mtime=0) as packed:
        with tarfile.open(fileobj=packed, mode="w", format=tarfile.USTAR_FORMAT) as tar:
            for name, data in sorted(files.items()):
                info = tarfile.TarInfo("kelvra-%s/%s" % (version, name))
                info.size, info.mtime = len(data), 0
                tar.addfile(info, io.BytesIO(data))
    return out.getvalue()


def run(*command):
    done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=60)
    if done.returncode != 0:
        raise RuntimeError("%s failed with status %d:\n%s"
                           % (" ".join(command), done.returncode, done.stdout.decode(errors="replace")))


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


class WatchTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        missing = [tool for tool in ("uscan", "gpg") if shutil.which(tool) is None]
        if missing:
            raise unittest.SkipTest("no %s here (devscripts, gnupg)" % " nor ".join(missing))
        cls.scratch = tempfile.mkdtemp(prefix="kelvra-watch-")
        cls.homes = {}
        cls.server = None
        try:
            cls.make_site()
            cls.make_package()
        except BaseException:
            cls.tearDownClass()
            raise

    @classmethod
    def tearDownClass(cls):
        if cls.server is not None:
            cls.server.shutdown()
            cls.server.server_close()
        for home in cls.homes.values():
            sites.forget_keys(home)
        shutil.rmtree(cls.scratch, ignore_errors=True)

    @classmethod
    def gpg(cls, who, *args):
        return subprocess.run(["gpg", "--batch", "--yes"] + list(args), check=True, capture_output=True,
                              env=dict(os.environ, GNUPGHOME=cls.homes[who]), timeout=60).stdout

    @classmethod
    def sign(cls, who, path):
        cls.gpg(who, "--armor", "--detach-sign", "--output", path + ".asc", path)

    @classmethod
    def make_site(cls):
        for who in (SIGNED_BY, STRANGER):
            cls.homes[who] = os.path.join(cls.scratch, "gnupg-%d" % len(cls.homes))
            sites.make_key(cls.homes[who], who)
        cls.site = os.path.join(cls.scratch, "site")
        old, new = (os.path.join(cls.site, v) for v in (OLD, NEW))
        os.makedirs(old)
        os.makedirs(new)
        with open(os.path.join(old, SOURCE % OLD), "wb") as f:
            f.write(tarball(OLD))
        cls.sign(SIGNED_BY, os.path.join(old, SOURCE % OLD))
        # Every download the release holds, so that the watch file has to tell the source
        # tarball from the other archives named kelvra-<version>... beside it.
        for pattern, _, _ in download_page.ROWS:
            name = pattern.format(v=NEW, dv=NEW + "-1")
            with open(os.path.join(new, name), "wb") as f:
                f.write(tarball(NEW) if name == SOURCE % NEW else b"stand-in\n")
        sums = []
        for name in sorted(os.listdir(new)):
            with open(os.path.join(new, name), "rb") as f:
                sums.append("%s  %s\n" % (hashlib.sha256(f.read()).hexdigest(), name))
        with open(os.path.join(new, download_page.SUMS), "w", encoding="utf-8") as f:
            f.writelines(sums)
        # The signatures come after the sums, which list the downloads alone.
        cls.sign(SIGNED_BY, os.path.join(new, download_page.SUMS))
        cls.sign(SIGNED_BY, os.path.join(new, SOURCE % NEW))
        with open(os.path.join(new, "NOTES.md"), "w", encoding="utf-8") as f:
            f.write("## %s\n\nThe watch test's version.\n" % NEW)
        run(sys.executable, os.path.join(ROOT, "release", "download_page.py"), "--site=" + cls.site,
            new, NEW, NEW + "-1", "2027-01-05", download_page.SUMS + ".asc")
        # The root links only the newest version; a link to the one before makes uscan choose
        # by version rather than take the only tarball it sees.
        page = os.path.join(cls.site, "index.html")
        with open(page, encoding="utf-8") as f:
            text = f.read()
        linked = text.replace("</body>", '<p><a href="%s/%s">%s</a></p>\n</body>' % (OLD, SOURCE % OLD, OLD), 1)
        if linked == text or 'href="%s/%s"' % (NEW, SOURCE % NEW) not in text:
            raise RuntimeError("the root page does not link %s's source tarball as expected" % NEW)
        with open(page, "w", encoding="utf-8") as f:
            f.write(linked)
        handler = functools.partial(QuietHandler, directory=cls.site)
        cls.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        threading.Thread(target=cls.server.serve_forever, daemon=True).start()
        cls.url = "http://127.0.0.1:%d" % cls.server.server_address[1]

    @classmethod
    def make_package(cls):
        cls.tree = os.path.join(cls.scratch, "package", "kelvra-" + OLD)
        debian = os.path.join(cls.tree, "debian")
        shutil.copytree(os.path.join(ROOT, "platforms", "debian", "debian"), debian, symlinks=True)
        changelog = os.path.join(debian, "changelog")
        with open(changelog, encoding="utf-8") as f:
            text, changed = re.subn(r"\A(kelvra) \([^)]*\)", r"\1 (%s-1)" % OLD, f.read(), count=1)
        if not changed:
            raise RuntimeError("debian/changelog does not start with a kelvra entry")
        with open(changelog, "w", encoding="utf-8") as f:
            f.write(text)
        key = os.path.join(cls.scratch, "release-key.asc")
        with open(key, "wb") as f:
            f.write(cls.gpg(SIGNED_BY, "--armor", "--export"))
        run(sys.executable, os.path.join(ROOT, "platforms", "debian", "source_package.py"), debian, cls.url, key)

    def serve(self, signer, changed):
        """The new tarball on the site, signed by SIGNER; the bytes served, another tarball than
        the one signed where CHANGED."""
        path = os.path.join(self.site, NEW, SOURCE % NEW)
        with open(path, "wb") as f:
            f.write(tarball(NEW))
        self.sign(signer, path)
        if changed:
            with open(path, "wb") as f:
                f.write(tarball(NEW, extra=b"not what the release key signed\n"))
        with open(path, "rb") as f:
            return f.read()

    def uscan(self, destdir):
        env = {name: value for name, value in os.environ.items() if name.lower() not in PROXIES}
        env["no_proxy"] = "127.0.0.1,localhost"
        done = subprocess.run(["uscan", "--no-conf", "--verbose", "--destdir", destdir], cwd=self.tree, env=env,
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=120)
        return done.returncode, done.stdout.decode(errors="replace")

    def test_new_version_taken_only_when_its_signature_holds(self):
        for case, signer, changed, taken in CASES:
            with self.subTest(case):
                served = self.serve(signer, changed)
                destdir = tempfile.mkdtemp(prefix="dest-", dir=self.scratch)
                status, output = self.uscan(destdir)
                self.assertIn("Newest version of kelvra on remote site is %s, local version is %s" % (NEW, OLD),
                              output)
                # Taken or not, the tarball was fetched and its signature checked: a refusal
                # comes from the signature alone.
                with open(os.path.join(destdir, SOURCE % NEW), "rb") as f:
                    self.assertEqual(f.read(), served, output)
                self.assertIn("Verifying OpenPGP signature", output)
                orig = os.path.join(destdir, "kelvra_%s.orig.tar.gz" % NEW)
                if taken:
                    self.assertEqual(status, 0, output)
                    self.assertIsNone(REFUSED.search(output), output)
                    with open(orig, "rb") as f:
                        self.assertEqual(f.read(), served)
                else:
                    self.assertNotEqual(status, 0, output)
                    self.assertRegex(output, REFUSED)
                    self.assertEqual([name for name in os.listdir(destdir) if ".orig." in name], [], output)


# The status ctest reads as skipped (SKIP_RETURN_CODE).
SKIPPED_STATUS = 77

if __name__ == "__main__":
    outcome = unittest.main(verbosity=2, exit=False).result
    if not outcome.wasSuccessful():
        sys.exit(1)
    sys.exit(SKIPPED_STATUS if outcome.skipped else 0)
