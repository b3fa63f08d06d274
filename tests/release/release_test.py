#!/usr/bin/python3
"""`make release` as its players and its packagers check it.

    /usr/bin/python3 tests/release/release_test.py SCRATCH [TestCase ...]

Makes the release of the commit checked out here into SCRATCH/first (release/release.sh, which
reuses the build folders the other suites built), then checks it: its checksums as
`sha256sum -c` reads them; inside each file, the licence of every binary it carries (each DLL
or shared library a program imports and the file holds, each runtime linked in, the web game's
WebAssembly and script); the download page in headless Chromium, every link of it leading to a
file whose size and SHA-256 the page states rightly, in English, in a right-to-left language
and on a phone, under the menu's picture in the page's language, with each command box
reached and scrolled from the keyboard; a second release, made in another folder, later, under another umask, time zone
and locale, the same bytes; and a part that fails, in a clone of this commit with one fault
committed, stopping the release with the part named and no release folder left behind. With
KELVRA_OTHER_TARBALL, the release's source tarball must be the same bytes as that one, made
elsewhere of this commit (tools/source-tarball.sh); the tarball's own build and tests are the
Debian 13 stage's (`make test-debian SOURCE_TARBALL=...`). With KELVRA_REUSE_RELEASE=1, the
releases an earlier run left in SCRATCH are checked again as they are (tests/release/sites.py).
"""

import hashlib
import html.parser
import json
import os
import re
import shutil
import subprocess
import sys
import tarfile
import tempfile
import time
import unittest
import urllib.error
import urllib.parse
import urllib.request
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tests", "web"))
sys.path.insert(0, os.path.join(ROOT, "release"))
sys.path.insert(0, os.path.join(ROOT, "platforms", "web"))
import download_page  # noqa: E402
import page_words  # noqa: E402
import release_files  # noqa: E402
import sites  # noqa: E402
import web_site  # noqa: E402
import webgame  # noqa: E402
from sites import DEBIAN_VERSION, VERSION, release  # noqa: E402

# The files of this suite that check what players do with two versions of the site, each a
# platform's; their tests run with these.
TWO_VERSION_SUITES = ("apt_repository_test", "portable_upgrade_test", "windows_upgrade_test")
PORTABLE_CPUS = os.environ.get("PORTABLE_CPUS", "x86_64 arm64").split()
# A source tarball of this commit made elsewhere, which the release's must equal byte for byte.
# Not KELVRA_SOURCE_TARBALL, which the chroot builds of a release take as their source.
OTHER_TARBALL = os.environ.get("KELVRA_OTHER_TARBALL", "")
SCRATCH = ""  # the command line's folder
RELEASE = ""  # SCRATCH/first/<version>, made once for every test

# The downloads of a release, as SHA256SUMS lists them.
DOWNLOADS = sorted(["kelvra-%s.tar.gz" % VERSION, "kelvra-%s-windows-x86_64.zip" % VERSION,
                    "kelvra-%s-windows-x86_64-setup.exe" % VERSION, "kelvra-%s-web.zip" % VERSION]
                   + ["kelvra_%s_%s.deb" % (DEBIAN_VERSION, arch) for arch in ("amd64", "arm64", "armhf")]
                   + ["kelvra-data_%s_all.deb" % DEBIAN_VERSION, "kelvra_%s.dsc" % DEBIAN_VERSION,
                      "kelvra_%s.debian.tar.xz" % DEBIAN_VERSION, "kelvra_%s.orig.tar.gz" % VERSION]
                   + ["kelvra-%s-linux-%s.tar.gz" % (VERSION, cpu) for cpu in PORTABLE_CPUS])

# Each licence by its file's name, and words that show it is the right text.
LICENCE_WORDS = {"kelvra.txt": "the Kelvra developers", "libsdl2.txt": "Sam Lantinga",
                 "libsdl2-image.txt": "stb_image", "mingw-w64.txt": "MinGW-w64",
                 "gcc-mingw-w64.txt": "GCC RUNTIME LIBRARY EXCEPTION", "emscripten.txt": "Emscripten",
                 "nsis.txt": "Nullsoft", "gcc.txt": "GCC RUNTIME LIBRARY EXCEPTION"}
# libstdc++'s own code, which a program that links it in carries (its bad_alloc's type name),
# and GCC's licence that then goes with it on each system; a program that imports libstdc++
# instead has the system's.
LIBSTDCXX = b"St9bad_alloc"
GCC_LICENCE = {"pe": "gcc-mingw-w64.txt", "elf": "gcc.txt"}
SHARED_LIBSTDCXX = {"libstdc++-6.dll", "libstdc++.so.6"}
# What a program's bytes show was linked into it, and the licence that then goes with it.
LINKED_IN = (
    (b"Mingw-w64 runtime failure", "mingw-w64.txt"),        # MinGW-w64's C runtime start-up
    (b"SDL_UpperBlit(): src/dst", "libsdl2.txt"),           # SDL2 itself, in the WebAssembly
    (b"Corrupt PNG", "libsdl2-image.txt"),                  # stb_image's PNG reader
    (b"_emscripten_", "emscripten.txt"),                    # Emscripten's runtime, in the script
    (b"Nullsoft.NSIS.exehead", "nsis.txt"),                 # NSIS's own code: the uninstaller
)
# A library a program imports that the file carries, and its licence.
BUNDLED = {"sdl2.dll": "libsdl2.txt", "sdl2_image.dll": "libsdl2-image.txt",
           "libsdl2-2.0.so.0": "libsdl2.txt", "libsdl2_image-2.0.so.0": "libsdl2-image.txt"}
# What a program may import without the file carrying it: the system's own.
SYSTEM = {"kernel32.dll", "user32.dll", "gdi32.dll", "msvcrt.dll", "shell32.dll", "advapi32.dll",
          "imm32.dll", "ole32.dll", "oleaut32.dll", "setupapi.dll", "version.dll", "winmm.dll",
          "comctl32.dll", "comdlg32.dll",
          "libc.so.6", "libm.so.6", "libstdc++.so.6", "libgcc_s.so.1", "libdl.so.2",
          "libpthread.so.0", "librt.so.1", "ld-linux-x86-64.so.2", "ld-linux-aarch64.so.1"}


def written(version, lang):
    """VERSION as the page in language LANG (a tag: zh-TW) shows it, in its own digits."""
    return download_page.in_digits(version, download_page.own_digits(lang.replace("-", "_")))


def sha256(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def listing(folder):
    """Every file below FOLDER with its bytes' hash."""
    found = {}
    for where, _, names in os.walk(folder):
        for name in names:
            path = os.path.join(where, name)
            found[os.path.relpath(path, folder)] = sha256(path)
    return found


def imports(path):
    """The libraries a program or library imports, lower-case: a PE's DLLs, an ELF's NEEDED."""
    with open(path, "rb") as f:
        magic = f.read(4)
    if magic == b"\x7fELF":
        out = subprocess.run(["readelf", "-d", path], check=True, capture_output=True, text=True).stdout
        return {m.lower() for m in re.findall(r"\(NEEDED\)\s+Shared library: \[([^\]]+)\]", out)}
    out = subprocess.run(["x86_64-w64-mingw32-objdump", "-p", path], check=True, capture_output=True,
                         text=True).stdout
    return {m.lower() for m in re.findall(r"DLL Name: (\S+)", out)}


def is_binary(path):
    with open(path, "rb") as f:
        head = f.read(4)
    return head[:2] == b"MZ" or head == b"\x7fELF" or head == b"\0asm" or path.endswith(".js")


def unpack(name, into):
    """The release's file NAME unpacked into INTO, as a player unpacks it."""
    path = os.path.join(RELEASE, name)
    if name.endswith(".zip"):
        with zipfile.ZipFile(path) as archive:
            archive.extractall(into)
    elif name.endswith(".tar.gz"):
        subprocess.run(["tar", "-xzf", path, "-C", into], check=True)
    elif name.endswith(".exe"):
        # 7-Zip reads an NSIS installer's files as the installer writes them.
        subprocess.run(["7z", "x", "-y", "-o" + into, path], check=True, stdout=subprocess.DEVNULL)
    elif name.endswith(".deb"):
        subprocess.run(["dpkg-deb", "-x", path, into], check=True)
    return into


class ChecksumsTest(unittest.TestCase):
    def test_sha256sum_checks_every_download(self):
        result = subprocess.run(["sha256sum", "-c", "SHA256SUMS"], cwd=RELEASE, capture_output=True,
                                text=True)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertEqual(sorted(line.rsplit(": ", 1)[0] for line in result.stdout.splitlines()
                                if line.endswith(": OK")), DOWNLOADS)

    def test_a_damaged_download_fails_the_check(self):
        damaged = tempfile.mkdtemp(prefix="kelvra-damaged-", dir=SCRATCH)
        self.addCleanup(shutil.rmtree, damaged)
        for name in DOWNLOADS + ["SHA256SUMS"]:
            shutil.copy(os.path.join(RELEASE, name), damaged)
        with open(os.path.join(damaged, DOWNLOADS[0]), "r+b") as f:
            f.seek(100)
            byte = f.read(1)
            f.seek(100)
            f.write(bytes([byte[0] ^ 1]))
        result = subprocess.run(["sha256sum", "-c", "SHA256SUMS"], cwd=damaged, capture_output=True,
                                text=True)
        self.assertNotEqual(result.returncode, 0)
        self.assertIn(DOWNLOADS[0] + ": FAILED", result.stdout)

    def test_the_release_is_signed_and_holds_its_notes(self):
        # The suite's releases are signed with its own key (the page of a release without a
        # signature is release_files_test.py's).
        names = set(os.listdir(RELEASE))
        self.assertEqual(names & {"SHA256SUMS.asc", "SHA256SUMS.minisig"}, {"SHA256SUMS.asc"})
        # The sums, and the source tarball on its own, which Debian's uscan checks by.
        tarball = "kelvra-%s.tar.gz" % VERSION
        for signature, signed in (("SHA256SUMS.asc", "SHA256SUMS"), (tarball + ".asc", tarball)):
            checked = subprocess.run(["gpg", "--verify", signature, signed], cwd=RELEASE,
                                     env=dict(os.environ, GNUPGHOME=sites.signing()["GNUPGHOME"]),
                                     capture_output=True, text=True)
            self.assertEqual(checked.returncode, 0, checked.stderr)
            self.assertIn("Good signature", checked.stderr)
        with open(os.path.join(RELEASE, "index.html"), encoding="utf-8") as f:
            page = f.read()
        self.assertIn('<a href="SHA256SUMS.asc" dir="ltr">SHA256SUMS.asc</a>', page)
        self.assertNotIn("This release is not signed", page)
        # The notes are what this build brings: its version's section, or while CHANGELOG.md
        # holds changes not yet released, those; the page's date is that section's, or the
        # commit's for changes not yet released.
        changelog = os.path.join(ROOT, "CHANGELOG.md")
        with open(os.path.join(RELEASE, "NOTES.md"), encoding="utf-8") as f:
            notes = f.read()
        self.assertEqual(notes, release_files.notes(changelog, VERSION))
        self.assertRegex(notes.split("\n", 1)[0], r"^## (%s, |Not yet released$)" % re.escape(VERSION))
        commit_date = subprocess.run(["git", "log", "-1", "--format=%cd", "--date=format-local:%Y-%m-%d"], cwd=ROOT,
                                     env=dict(os.environ, TZ="UTC"), check=True, capture_output=True,
                                     text=True).stdout.strip()
        date = release_files.released(changelog, VERSION) or commit_date
        self.assertEqual(re.findall(r'<time datetime="([^"]+)"', page), [date])
        # Shown as English writes a date.
        self.assertIn(">%s</time>" % download_page.long_date(date, "en"), page)


class LicencesTest(unittest.TestCase):
    """Every file holds the licences of what it carries: found from the binaries themselves."""

    # (the download, where its licences lie once unpacked)
    FILES = [("kelvra-%s-windows-x86_64.zip" % VERSION, "kelvra-%s-windows-x86_64/licenses" % VERSION),
             ("kelvra-%s-windows-x86_64-setup.exe" % VERSION, "licenses"),
             ("kelvra-%s-web.zip" % VERSION, "kelvra-%s-web/licenses" % VERSION)] + [
             ("kelvra-%s-linux-%s.tar.gz" % (VERSION, cpu), "kelvra-%s-linux-%s/licenses" % (VERSION, cpu))
             for cpu in PORTABLE_CPUS]

    def required(self, folder):
        """{licence: why} for the binaries below FOLDER, and the imports nothing accounts for."""
        binaries = {}
        for where, _, names in os.walk(folder):
            for name in names:
                path = os.path.join(where, name)
                if not os.path.islink(path) and is_binary(path):
                    binaries[name.lower()] = path
        needed, unaccounted = {"kelvra.txt": "the game"}, []
        for name, path in binaries.items():
            with open(path, "rb") as f:
                data = f.read()
            for marker, licence in LINKED_IN:
                if marker in data:
                    needed.setdefault(licence, "%s links %r" % (name, marker))
            if data[:2] == b"MZ" or data[:4] == b"\x7fELF":
                linked = imports(path)
                if LIBSTDCXX in data and not linked & SHARED_LIBSTDCXX:
                    needed.setdefault(GCC_LICENCE["pe" if data[:2] == b"MZ" else "elf"],
                                      "%s links libstdc++ in" % name)
                for library in linked:
                    if library in binaries and library in BUNDLED:
                        needed.setdefault(BUNDLED[library], "%s imports %s" % (name, library))
                    elif library not in SYSTEM:
                        unaccounted.append("%s imports %s" % (name, library))
        return needed, unaccounted

    def test_each_file_holds_the_licence_of_every_binary_inside(self):
        for name, licences in self.FILES:
            with self.subTest(name):
                folder = unpack(name, tempfile.mkdtemp(prefix="kelvra-unpacked-", dir=SCRATCH))
                self.addCleanup(shutil.rmtree, folder)
                needed, unaccounted = self.required(folder)
                self.assertEqual(unaccounted, [])
                # A file of SDL's in each: the check has something to find.
                self.assertIn("libsdl2.txt", needed)
                present = sorted(os.listdir(os.path.join(folder, licences)))
                self.assertEqual(sorted(set(needed) - set(present)), [], needed)
                for licence in present:
                    with open(os.path.join(folder, licences, licence), encoding="utf-8",
                              errors="replace") as text:
                        self.assertIn(LICENCE_WORDS[licence], text.read(), licence)

    def test_the_web_games_parts_are_found_in_its_binaries(self):
        folder = unpack("kelvra-%s-web.zip" % VERSION, tempfile.mkdtemp(prefix="kelvra-unpacked-", dir=SCRATCH))
        self.addCleanup(shutil.rmtree, folder)
        needed, _ = self.required(folder)
        self.assertEqual(set(needed), {"kelvra.txt", "libsdl2.txt", "libsdl2-image.txt", "emscripten.txt"})

    def test_the_packages_point_to_the_systems_copies(self):
        for arch in ("amd64", "arm64", "armhf"):
            with self.subTest(arch):
                name = "kelvra_%s_%s.deb" % (DEBIAN_VERSION, arch)
                folder = unpack(name, tempfile.mkdtemp(prefix="kelvra-unpacked-", dir=SCRATCH))
                self.addCleanup(shutil.rmtree, folder)
                with open(os.path.join(folder, "usr/share/doc/kelvra/copyright"), encoding="utf-8") as f:
                    self.assertIn("Files: *", f.read())
                libraries = [p for p in listing(folder) if ".so" in os.path.basename(p)]
                self.assertEqual(libraries, [])
                depends = subprocess.run(["dpkg-deb", "-f", os.path.join(RELEASE, name), "Depends"],
                                         check=True, capture_output=True, text=True).stdout
                self.assertIn("libsdl2-2.0-0", depends)
                self.assertIn("libsdl2-image-2.0-0", depends)

    def test_the_source_tarball_is_the_commit_in_one_folder(self):
        top = "kelvra-%s" % VERSION
        with tarfile.open(os.path.join(RELEASE, top + ".tar.gz")) as archive:
            members = [m for m in archive.getmembers() if m.name != "pax_global_header"]
        names = {m.name for m in members}
        committed = subprocess.run(["git", "ls-files", "-z"], cwd=ROOT, check=True, capture_output=True,
                                   text=True).stdout.split("\0")
        self.assertEqual({n for n in names if not [m for m in members if m.name == n][0].isdir()},
                         {top + "/" + name for name in committed if name})
        self.assertIn(top + "/LICENSE.txt", names)
        stamp = int(subprocess.run(["git", "log", "-1", "--format=%ct"], cwd=ROOT, check=True,
                                   capture_output=True, text=True).stdout)
        self.assertEqual({m.mtime for m in members}, {stamp})
        with open(os.path.join(RELEASE, top + ".tar.gz"), "rb") as f:
            header = f.read(10)
        self.assertEqual(header[4:8], b"\0\0\0\0", "gzip -n keeps no time in the header")

    @unittest.skipUnless(OTHER_TARBALL, "no tarball made elsewhere to compare (SOURCE_TARBALL=)")
    def test_the_source_tarball_is_the_one_made_elsewhere_of_this_commit(self):
        # CI builds and tests a tarball it made itself while the release was being made.
        sums = []
        for path in (os.path.join(RELEASE, "kelvra-%s.tar.gz" % VERSION), OTHER_TARBALL):
            with open(path, "rb") as f:
                sums.append(hashlib.sha256(f.read()).hexdigest())
        self.assertEqual(sums[0], sums[1], "the release's source tarball differs from " + OTHER_TARBALL)


class LinkParser(html.parser.HTMLParser):
    def __init__(self):
        super().__init__()
        self.links = []

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        for key in ("href", "src"):
            if key in attrs:
                self.links.append(attrs[key])


def pages(folder):
    """The download pages in FOLDER: index.html and each language's."""
    return sorted(n for n in os.listdir(folder) if re.fullmatch(r"index(\.[A-Za-z_]+)?\.html", n))


def every_link_leads_somewhere(test, folder, site):
    """Each link of each download page in FOLDER leads to a file inside SITE; every link's file,
    as a path in SITE."""
    links = []
    test.assertIn("index.ar.html", pages(folder))
    for page in pages(folder):
        parser = LinkParser()
        with open(os.path.join(folder, page), encoding="utf-8") as f:
            parser.feed(f.read())
        for link in parser.links:
            with test.subTest(folder=folder, page=page, link=link):
                test.assertFalse(urllib.parse.urlparse(link).scheme, "a link out of the release")
                target = os.path.normpath(os.path.join(folder, urllib.parse.urlparse(link).path))
                test.assertEqual(os.path.commonpath([target, site]), site, "a link out of the site")
                test.assertTrue(os.path.isfile(target), target)
                links.append(os.path.relpath(target, site))
    return links


# In the page: its rows, each link's address, and whether anything is wider than the screen.
READ_PAGE = """(() => {
  const rows = [...document.querySelectorAll('tbody tr')].map(tr => ({
    href: tr.querySelector('td.file a').href,
    name: tr.querySelector('td.file a').textContent,
    bytes: Number(tr.querySelector('data').value),
    size: tr.querySelector('data').textContent,
    sum: tr.querySelector('code.sum').textContent,
    seen: tr.getBoundingClientRect().height > 0}));
  const links = [...document.querySelectorAll('a[href], link[href]')].map(a => a.href);
  const menu = document.querySelector('main > img.menu');
  return {rows, links, lang: document.documentElement.lang, dir: document.documentElement.dir,
          title: document.title, h1: document.querySelector('h1').textContent,
          menu: menu && {alt: menu.alt, natural: [menu.naturalWidth, menu.naturalHeight],
                         width: menu.getBoundingClientRect().width,
                         room: (style => menu.parentElement.clientWidth - parseFloat(style.paddingLeft) -
                                parseFloat(style.paddingRight))(getComputedStyle(menu.parentElement)),
                         first: menu === menu.parentElement.firstElementChild},
          wide: document.documentElement.scrollWidth - window.innerWidth,
          font: getComputedStyle(document.body).fontSize};
})()"""


class DownloadPageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = webgame.Server(RELEASE)
        cls.chromium = webgame.Chromium()
        with open(os.path.join(RELEASE, "SHA256SUMS")) as f:
            cls.sums = {line.split("  ", 1)[1].strip(): line.split("  ", 1)[0] for line in f}

    @classmethod
    def tearDownClass(cls):
        cls.chromium.close()
        cls.server.close()

    def render(self, page, device=webgame.DESKTOP):
        self.chromium.call("Emulation.setDeviceMetricsOverride", **device)
        url = self.server.base + page
        self.chromium.call("Page.navigate", url=url)
        deadline = time.monotonic() + 30
        while not self.chromium.evaluate("location.href === %s && document.readyState === 'complete'"
                                         % json.dumps(url)):
            self.assertLess(time.monotonic(), deadline, "%s did not load" % page)
            time.sleep(0.02)  # polling interval only
        return self.chromium.evaluate(READ_PAGE)

    def fetch(self, url):
        with urllib.request.urlopen(url, timeout=30) as reply:
            return reply.status, reply.read()

    def key(self, name, code):
        """A key pressed and let go, as a keyboard sends it."""
        for kind in ("keyDown", "keyUp"):
            self.chromium.call("Input.dispatchKeyEvent", type=kind, key=name, code=name,
                               windowsVirtualKeyCode=code)

    def wait_for(self, expression, what):
        deadline = time.monotonic() + 10
        while not self.chromium.evaluate(expression):
            self.assertLess(time.monotonic(), deadline, what)
            time.sleep(0.02)  # polling interval only

    def test_every_row_links_a_file_of_the_size_and_sum_it_states(self):
        shown = self.render("index.html")
        self.assertEqual(sorted(row["name"] for row in shown["rows"]), DOWNLOADS)
        for row in shown["rows"]:
            with self.subTest(row["name"]):
                status, data = self.fetch(row["href"])
                self.assertEqual(status, 200)
                self.assertEqual(urllib.parse.urlparse(row["href"]).path, "/" + row["name"])
                self.assertEqual(row["bytes"], len(data))
                self.assertEqual(row["sum"], hashlib.sha256(data).hexdigest())
                self.assertEqual(row["sum"], self.sums[row["name"]])
                self.assertEqual(row["size"], download_page.size_words(len(data), lambda k, **v: download_page.WORDS[k].format(**v)))
                self.assertTrue(row["seen"])

    def test_every_link_of_every_page_leads_somewhere(self):
        # The version's page links the site's apt repository at the site's root, beside it.
        every_link_leads_somewhere(self, RELEASE, os.path.dirname(RELEASE))
        # The game itself, as a browser fetches it from the release.
        status, data = self.fetch(self.server.base + "play/kelvra.html")
        self.assertEqual(status, 200)
        self.assertIn(b"kelvra.js", data)

    def test_the_page_speaks_the_language_it_is_named_for(self):
        for page, lang, direction in (("index.html", "en", "ltr"), ("index.ro.html", "ro", "ltr"),
                                      ("index.ar.html", "ar", "rtl"), ("index.zh_TW.html", "zh-TW", "ltr")):
            with self.subTest(page):
                shown = self.render(page)
                self.assertEqual((shown["lang"], shown["dir"]), (lang, direction))
                self.assertEqual(shown["title"], shown["h1"])
                self.assertIn(written(VERSION, lang), shown["title"])
                if lang != "en":
                    self.assertNotIn("Download", shown["title"])
                self.assertEqual(len(shown["rows"]), len(DOWNLOADS))

    def test_the_menu_in_the_pages_language_and_its_words(self):
        for page, code in (("index.html", "en"), ("index.ar.html", "ar"), ("index.ja.html", "ja")):
            for device in (webgame.DESKTOP, webgame.PHONE_UPRIGHT):
                with self.subTest(page=page, width=device["width"]):
                    shown = self.render(page, device)
                    words = self.words(code)
                    menu = shown["menu"]
                    self.assertIsNotNone(menu, "no menu picture")
                    self.assertTrue(menu["first"])
                    self.assertEqual(menu["natural"], [800, 600], "the picture did not load")
                    self.assertEqual(menu["alt"], download_page.menu_words(lambda k, **v: words[k].format(**v)))
                    self.assertEqual(menu["width"], min(400, menu["room"]))

    def words(self, code):
        words = dict(download_page.WORDS, **download_page.SHARED_WORDS, **download_page.MENU_WORDS)
        if code == "en":
            return words
        return page_words.translations(os.path.join(ROOT, "po", code + ".po"), words)

    def test_on_a_phone_each_command_box_is_reached_and_scrolled_from_the_keyboard(self):
        for page, code in (("index.html", "en"), ("index.ar.html", "ar")):
            with self.subTest(page):
                self.render(page, webgame.PHONE_UPRIGHT)
                words = self.words(code)
                # Named, for a screen reader, by the section's heading and the line over it.
                self.chromium.call("Accessibility.enable")
                nodes = self.chromium.call("Accessibility.getFullAXTree")["nodes"]
                names = [n.get("name", {}).get("value", "") for n in nodes
                         if not n.get("ignored") and n["role"]["value"] == "region"]
                signed = "%s %s" % (words["signed"].format(file="SHA256SUMS", signature="SHA256SUMS.asc"),
                                    words["signed_source"].format(signature="kelvra-%s.tar.gz.asc" % VERSION))
                # In any order: the tree's is not the page's, which Tab follows below.
                self.assertEqual(sorted(names), sorted(["%s %s" % (words["which"], words["which_debian"])]
                                 + ["%s %s" % (words["updates"],
                                               words["updates_intro"].format(file="kelvra-apt-source.deb"))]
                                 + ["%s %s" % (words["check"], words[key].format(file="SHA256SUMS"))
                                    for key in ("check_linux", "check_windows")]
                                 + ["%s %s" % (words["check"], signed)]))
                # Tab by tab from the top of the page, each box is reached in turn.
                reached, scrolled = [], 0
                for _ in range(4 * len(DOWNLOADS) + 20):
                    self.key("Tab", 9)
                    if self.chromium.evaluate("document.activeElement.tagName") == "PRE":
                        reached.append(self.chromium.evaluate("document.activeElement.textContent"))
                        # Chromium lets Tab reach a box that scrolls by itself, WebKit does not:
                        # the page's own tabindex is what brings every browser's keyboard there.
                        self.assertEqual(self.chromium.evaluate("document.activeElement.getAttribute('tabindex')"), "0")
                        # The end of a box wider than the screen comes into view by the arrow key.
                        if self.chromium.evaluate("(p => p.scrollWidth > p.clientWidth)(document.activeElement)"):
                            self.key("ArrowRight", 39)
                            self.wait_for("document.activeElement.scrollLeft > 0", "the box did not scroll")
                            scrolled += 1
                    if len(reached) == 5:
                        break
                self.assertEqual([text.split()[0] for text in reached], ["sudo", "sudo", "sha256sum", "certutil", "gpg"])
                # certutil's line, with the installer's name, is wider than a phone.
                self.assertGreaterEqual(scrolled, 1)

    def test_on_a_phone_nothing_is_wider_than_the_screen(self):
        for page in ("index.html", "index.ar.html"):
            with self.subTest(page):
                shown = self.render(page, webgame.PHONE_UPRIGHT)
                self.assertLessEqual(shown["wide"], 0)
                self.assertTrue(all(row["seen"] for row in shown["rows"]))


class ReproducibleTest(unittest.TestCase):
    def test_a_second_release_elsewhere_later_gives_the_same_bytes(self):
        # Another folder of another depth, under another umask, time zone and locale; it starts
        # after the first one ended.
        second = os.path.join(SCRATCH, "second", "deeper", "dist")
        env = dict(os.environ, TZ="Pacific/Kiritimati", LC_ALL="C.UTF-8", LANG="C.UTF-8")
        umask = os.umask(0o077)
        try:
            made = release(second, env)
        finally:
            os.umask(umask)
        self.assertEqual(made.returncode, 0, made.stderr[-3000:])
        # The whole site: the version's folder and the root, its pages and play/.
        first, again = listing(os.path.dirname(RELEASE)), listing(second)
        self.assertIn("index.html", first)
        self.assertIn("play/kelvra.html", first)
        self.assertEqual(sorted(first), sorted(again))
        # A signature holds the time it was made: it alone may differ.
        signatures = {"%s/SHA256SUMS.asc" % VERSION, "%s/kelvra-%s.tar.gz.asc" % (VERSION, VERSION),
                      "debian/dists/stable/InRelease", "debian/dists/stable/Release.gpg"}
        self.assertLessEqual(signatures, set(first))
        self.assertEqual([name for name in first if first[name] != again[name] and name not in signatures], [],
                         "these files differ between the two releases")


class FailedPartTest(unittest.TestCase):
    """In a clone of this commit, one fault committed at a time: the release stops, names the
    part, and leaves no release folder, not even the one an earlier release made there."""

    # (the fault, the files it changes and how, the part that must fail)
    FAULTS = [
        ("a picture removed", {"assets/help.png": None}, "windows"),
        ("the Windows build broken", {"platforms/windows/kelvra.rc.in": "#error the Windows build broken\n"},
         "windows"),
    ]

    def test_a_part_that_fails_stops_the_release_and_leaves_nothing(self):
        clone = os.path.join(SCRATCH, "faulty")
        shutil.rmtree(clone, ignore_errors=True)
        subprocess.run(["git", "clone", "--quiet", ROOT, clone], check=True)
        git = ["git", "-C", clone, "-c", "user.name=test", "-c", "user.email=test@example.invalid"]
        # The commit itself, not origin/HEAD, which a clone of a detached checkout lacks.
        head = subprocess.run(["git", "-C", ROOT, "rev-parse", "HEAD"], check=True, capture_output=True,
                              text=True).stdout.strip()
        for what, changes, failing in self.FAULTS:
            with self.subTest(what):
                subprocess.run(["git", "-C", clone, "reset", "--quiet", "--hard", head], check=True)
                for name, text in changes.items():
                    if text is None:
                        os.remove(os.path.join(clone, name))
                    else:
                        with open(os.path.join(clone, name), "a") as f:
                            f.write(text)
                subprocess.run(git + ["commit", "--quiet", "-am", what], check=True)
                dist = os.path.join(clone, "dist")
                os.makedirs(os.path.join(dist, VERSION), exist_ok=True)
                with open(os.path.join(dist, VERSION, "SHA256SUMS"), "w") as f:
                    f.write("an earlier release's\n")
                # The site's root as an earlier release left it, which must stay as it is.
                root = {"index.html": "an earlier root page\n", "play/sw.js": "an earlier game\n",
                        "menu/en.png": "an earlier picture\n"}
                for name, text in root.items():
                    os.makedirs(os.path.dirname(os.path.join(dist, name)), exist_ok=True)
                    with open(os.path.join(dist, name), "w") as f:
                        f.write(text)
                made = release(dist, cwd=clone)
                self.assertNotEqual(made.returncode, 0)
                self.assertIn("release: the %s part failed" % failing, made.stderr)
                self.assertIn("build-release/%s.log" % failing, made.stderr)
                self.assertEqual(sorted(os.listdir(dist)), ["index.html", "menu", "play"],
                                 "what the failed release left")
                self.assertEqual(listing(dist), {name: hashlib.sha256(text.encode()).hexdigest()
                                                 for name, text in root.items()})
                shutil.rmtree(dist)

    def test_a_tree_with_changes_is_not_released(self):
        clone = os.path.join(SCRATCH, "changed")
        shutil.rmtree(clone, ignore_errors=True)
        subprocess.run(["git", "clone", "--quiet", ROOT, clone], check=True)
        with open(os.path.join(clone, "README.md"), "a") as f:
            f.write("\nA line not committed.\n")
        made = release(os.path.join(clone, "dist"), cwd=clone)
        self.assertNotEqual(made.returncode, 0)
        self.assertIn("a release is made of a commit alone", made.stderr)
        self.assertFalse(os.path.exists(os.path.join(clone, "dist", VERSION)))


class NextVersionTest(unittest.TestCase):
    """The same commit as the next version (a clone where make version made it and it was
    committed), released into the site the first release made: the root and play/ move to it,
    the first version's folder stays whole, a browser that kept the first offline takes the
    next; the first version released again afterwards leaves the root on the higher one."""

    MARK = sites.MARK

    @classmethod
    def setUpClass(cls):
        cls.next = sites.next_version()
        cls.site = sites.next_site()
        # The files the game's worker keeps offline: the site's own, and the pack of the one
        # language played, English.
        cls.files = web_site.site_files() + ["kelvra-en.data"]

    def test_the_root_is_the_next_versions_page_and_its_downloads_are_in_its_folder(self):
        site, next_folder = self.site, os.path.join(self.site, self.next)
        self.assertEqual(pages(site), pages(next_folder))
        for page in ("index.html", "index.ar.html"):
            with self.subTest(page):
                with open(os.path.join(site, page), encoding="utf-8") as f:
                    root_page = f.read()
                with open(os.path.join(next_folder, page), encoding="utf-8") as f:
                    version_page = f.read()
                self.assertIn("<title>", root_page)
                self.assertEqual(re.findall(r"<title>(.*)</title>", root_page),
                                 re.findall(r"<title>(.*)</title>", version_page))
                self.assertIn(written(self.next, "ar" if ".ar." in page else "en"),
                              re.search(r"<title>(.*)</title>", root_page).group(1))
                self.assertNotIn('href="%s/' % VERSION, root_page)
        with open(os.path.join(next_folder, "SHA256SUMS")) as f:
            sums = sorted(line.split("  ", 1)[1].strip() for line in f)
        self.assertEqual(len(sums), len(DOWNLOADS))
        # The root's pages link every download, and SHA256SUMS, in the next version's folder;
        # the version's own pages beside them.
        for folder in (site, next_folder):
            with self.subTest(folder):
                links = every_link_leads_somewhere(self, folder, site)
                self.assertEqual(sorted({link for link in links if os.path.basename(link) in sums + ["SHA256SUMS"]}),
                                 sorted(os.path.join(self.next, name) for name in sums + ["SHA256SUMS"]))
                self.assertIn("play/kelvra.html", {os.path.relpath(link, os.path.relpath(folder, site))
                                                   for link in links})

    def test_play_serves_the_next_versions_game(self):
        self.assertEqual(listing(os.path.join(self.site, "play")), listing(os.path.join(self.site, self.next, "play")))
        self.assertNotEqual(listing(os.path.join(self.site, "play")), listing(os.path.join(RELEASE, "play")))
        server = webgame.Server(self.site)
        self.addCleanup(server.close)
        for name in ("kelvra.html", "sw.js"):
            with self.subTest(name), urllib.request.urlopen(server.base + "play/" + name, timeout=30) as reply:
                with open(os.path.join(self.site, self.next, "play", name), "rb") as f:
                    self.assertEqual(reply.read(), f.read())
        with urllib.request.urlopen(server.base + "play/kelvra.html", timeout=30) as reply:
            self.assertIn(self.MARK.encode(), reply.read())
        with urllib.request.urlopen(server.base, timeout=30) as reply:
            self.assertIn(self.next.encode(), reply.read())

    def test_the_first_versions_folder_is_still_whole(self):
        folder = os.path.join(self.site, VERSION)
        self.assertEqual(listing(folder), listing(RELEASE))
        result = subprocess.run(["sha256sum", "-c", "SHA256SUMS"], cwd=folder, capture_output=True, text=True)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertEqual(len([line for line in result.stdout.splitlines() if line.endswith(": OK")]), len(DOWNLOADS))

    def build(self, site):
        """The build of SITE's play/ that its service worker keeps: the hash it names its cache by."""
        with open(os.path.join(site, "play", "sw.js"), encoding="utf-8") as f:
            return re.search(r"const BUILD = '([0-9a-f]+)'", f.read()).group(1)

    def test_a_browser_that_played_the_first_offline_gets_the_next_back_online(self):
        first, second = self.build(os.path.dirname(RELEASE)), self.build(self.site)
        self.assertNotEqual(first, second)
        server = webgame.Server(os.path.dirname(RELEASE))
        port = server.httpd.server_address[1]
        chromium = webgame.Chromium()
        self.addCleanup(chromium.close)
        play = server.base + "play/kelvra.html"

        def visit(url):
            chromium.call("Page.navigate", url=url)
            wait("location.href === %s && document.readyState === 'complete'" % json.dumps(url), url)

        def wait(expression, what, timeout=150):
            deadline = time.monotonic() + timeout
            while not chromium.evaluate(expression, await_promise=True):
                self.assertLess(time.monotonic(), deadline, what)
                time.sleep(0.1)  # polling interval only

        def kept(build):
            # This build's cache alone, with the page and every file it lists, English's pack too.
            return ("(async () => (await caches.keys()).join() === 'kelvra-%s' &&"
                    " (await (await caches.open('kelvra-%s')).keys()).length === %d)()"
                    % (build, build, len(self.files)))

        # The page as the browser loaded it, from the worker's cache or the network: the next
        # version's is marked.
        mark = "(m => m ? m.content : 'first')(document.querySelector('meta[name=kelvra-build]'))"

        visit(play)
        wait("navigator.serviceWorker.controller !== null", "the first version's worker never took the page")
        wait(kept(first), "the first version was never kept offline")
        # The network gone: the first version plays from the worker's cache.
        server.close()
        with self.assertRaises(urllib.error.URLError):
            urllib.request.urlopen(play, timeout=5)
        visit(play)
        self.assertEqual(chromium.evaluate(mark), "first")
        self.assertEqual(chromium.evaluate("fetch('nothing-here.txt').then(() => 'answered', () => 'offline')",
                                           await_promise=True), "offline")
        # Back online on the same address, where the site now holds the next version: the visit
        # fetches its worker, which takes the old build's place (the root's page, which runs no
        # game, watches, so that no running game puts the install off).
        server = webgame.Server(self.site, port=port)
        self.addCleanup(server.close)
        visit(play)
        visit(server.base + "index.html")
        wait(kept(second), "the next version never replaced the first offline")
        server.close()
        visit(play)
        self.assertEqual(chromium.evaluate(mark), "next")
        self.assertEqual(chromium.evaluate("fetch('nothing-here.txt').then(() => 'answered', () => 'offline')",
                                           await_promise=True), "offline")

    def test_the_first_version_released_again_leaves_the_root_on_the_next(self):
        site = os.path.join(SCRATCH, "site-again")
        shutil.rmtree(site, ignore_errors=True)
        shutil.copytree(self.site, site, symlinks=True)
        self.addCleanup(shutil.rmtree, site)
        before = listing(site)
        made = release(site)
        self.assertEqual(made.returncode, 0, made.stderr[-3000:])
        self.assertIn("the site's root stays on %s" % self.next, made.stderr)
        # The version's folder is signed anew, a signature holding its time; the apt repository,
        # which holds the same packages, keeps its own signatures.
        self.assertIn("the apt repository in %s/debian/ is as it was" % site, made.stderr)
        after = listing(site)
        for signature in ("%s/SHA256SUMS.asc" % VERSION, "%s/kelvra-%s.tar.gz.asc" % (VERSION, VERSION)):
            self.assertIn(signature, after)
            del after[signature], before[signature]
        self.assertEqual(after, before)


def setUpModule():
    global RELEASE
    RELEASE = sites.first()


def tearDownModule():
    sites.forget_keys(sites.signing()["GNUPGHOME"])


for _name in TWO_VERSION_SUITES:
    _module = __import__(_name)
    globals().update({name: value for name, value in vars(_module).items()
                      if isinstance(value, type) and issubclass(value, unittest.TestCase)
                      and value.__module__ == _name})


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__.strip().split("\n\n")[1])
    SCRATCH = sites.SCRATCH = os.path.abspath(sys.argv.pop(1))
    if not sites.REUSE:
        shutil.rmtree(SCRATCH, ignore_errors=True)
    os.makedirs(SCRATCH, exist_ok=True)
    unittest.main(verbosity=2)
