#!/usr/bin/python3
"""The release's own files made from small fixtures: the download page (release/download_page.py),
the web game's zip and the release notes (release/release_files.py).

    /usr/bin/python3 release_files_test.py
"""

import hashlib
import html
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
import zipfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "release"))
import download_page  # noqa: E402
import page_words  # noqa: E402
import release_files  # noqa: E402
import sites  # noqa: E402

PAGE = os.path.join(ROOT, "release", "download_page.py")
PO = os.path.join(ROOT, "po")
RO = os.path.join(PO, "ro.po")
ASSETS = os.path.join(ROOT, "assets")

# (bytes, what the page says in English, in German with its decimal comma, and in Persian with
# its own digits and decimal sign)
SIZES = [
    (1, "1 kB", "1 kB", "۱ kB"),
    (499, "1 kB", "1 kB", "۱ kB"),
    (640000, "640 kB", "640 kB", "۶۴۰ kB"),
    (999499, "999 kB", "999 kB", "۹۹۹ kB"),
    (999500, "1000 kB", "1000 kB", "۱۰۰۰ kB"),
    (1000000, "1.0 MB", "1,0 MB", "۱٫۰ MB"),
    (12019462, "12.0 MB", "12,0 MB", "۱۲٫۰ MB"),
    (10783616, "10.8 MB", "10,8 MB", "۱۰٫۸ MB"),
    (10950000, "11.0 MB", "11,0 MB", "۱۱٫۰ MB"),
]


class SizeTest(unittest.TestCase):
    def test_a_size_as_a_player_reads_it(self):
        english = dict(download_page.WORDS)
        for size, *said in SIZES:
            for code, words in zip(("en", "de", "fa"), said):
                with self.subTest(size=size, code=code):
                    self.assertEqual(download_page.size_words(size, lambda k, **v: english[k].format(**v), code),
                                     words)


class PageTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="kelvra-page-")
        self.addCleanup(shutil.rmtree, self.folder)
        self.files = {"kelvra-9.9.9-windows-x86_64.zip": b"zip" * 500, "kelvra_9.9.9-1_amd64.deb": b"deb",
                      "kelvra-data_9.9.9-1_all.deb": b"data" * 50, "kelvra-9.9.9.tar.gz": b"source" * 300000}
        for name, data in self.files.items():
            with open(os.path.join(self.folder, name), "wb") as f:
                f.write(data)
        self.write_sums()
        with open(os.path.join(self.folder, "NOTES.md"), "w") as f:
            f.write("## 9.9.9, 1 January 2027\n\nSome words.\n\n- A `thing` that\n  goes on.\n- **Another**.\n")

    def write_sums(self):
        with open(os.path.join(self.folder, "SHA256SUMS"), "w") as f:
            for name in sorted(self.files):
                f.write("%s  %s\n" % (hashlib.sha256(self.files[name]).hexdigest(), name))

    def make(self, signature="", catalogues=(RO,), assets=None, date="2027-01-01", options=(), debian="9.9.9-1"):
        options = list(options) + (["--assets=" + assets] if assets else [])
        return subprocess.run([sys.executable, PAGE] + options + [self.folder, "9.9.9", debian, date, signature]
                              + list(catalogues), capture_output=True, text=True)

    def assets_with(self, codes):
        """A folder of menu pictures: English's and the given languages' (Romanian's for any
        language the tree has none of)."""
        assets = os.path.join(self.folder, "assets")
        os.makedirs(assets)
        shutil.copyfile(os.path.join(ASSETS, "background.png"), os.path.join(assets, "background.png"))
        for code in codes:
            os.makedirs(os.path.join(assets, code))
            source = code if os.path.isdir(os.path.join(ASSETS, code)) else "ro"
            shutil.copyfile(os.path.join(ASSETS, source, "background.png"),
                            os.path.join(assets, code, "background.png"))
        return assets

    def page(self, name="index.html"):
        with open(os.path.join(self.folder, name), encoding="utf-8") as f:
            return f.read()

    def test_each_file_a_row_in_the_pages_order_with_its_size_and_sum(self):
        self.assertEqual(self.make().returncode, 0)
        page = self.page()
        rows = re.findall(r'<a href="([^"]+)" download', page)
        self.assertEqual(rows, ["kelvra-9.9.9-windows-x86_64.zip", "kelvra_9.9.9-1_amd64.deb",
                                "kelvra-data_9.9.9-1_all.deb", "kelvra-9.9.9.tar.gz"])
        for name, data in self.files.items():
            self.assertIn('<data value="%d">' % len(data), page)
            self.assertIn(hashlib.sha256(data).hexdigest(), page)
        self.assertIn("<li>A <code>thing</code> that goes on.</li>", page)
        self.assertIn("<li><strong>Another</strong>.</li>", page)
        self.assertIn("This release is not signed", page)

    def test_a_file_no_row_names_stops_the_page(self):
        self.files["kelvra-9.9.9-amiga.adf"] = b"?"
        with open(os.path.join(self.folder, "kelvra-9.9.9-amiga.adf"), "wb") as f:
            f.write(b"?")
        self.write_sums()
        made = self.make()
        self.assertNotEqual(made.returncode, 0)
        self.assertIn("no row for kelvra-9.9.9-amiga.adf", made.stderr)
        self.assertFalse(os.path.exists(os.path.join(self.folder, "index.html")))

    def test_a_signature_named_is_linked_and_one_missing_stops_the_page(self):
        self.assertNotEqual(self.make("SHA256SUMS.asc").returncode, 0)
        with open(os.path.join(self.folder, "SHA256SUMS.asc"), "w") as f:
            f.write("signature\n")
        self.assertEqual(self.make("SHA256SUMS.asc").returncode, 0)
        self.assertIn('<a href="SHA256SUMS.asc" dir="ltr">SHA256SUMS.asc</a>', self.page())
        self.assertIn("gpg --verify SHA256SUMS.asc SHA256SUMS", self.page())

    def test_the_pcs_two_debian_packages_install_with_one_command_only_when_both_are_there(self):
        self.assertEqual(self.make().returncode, 0)
        self.assertIn("sudo apt install ./kelvra_9.9.9-1_amd64.deb ./kelvra-data_9.9.9-1_all.deb", self.page())
        del self.files["kelvra-data_9.9.9-1_all.deb"]
        os.remove(os.path.join(self.folder, "kelvra-data_9.9.9-1_all.deb"))
        self.write_sums()
        self.assertEqual(self.make().returncode, 0)
        self.assertNotIn("sudo apt install ./", self.page())

    def test_a_debian_version_of_another_upstream_version_stops_the_page(self):
        made = self.make(debian="9.9.8-1")
        self.assertNotEqual(made.returncode, 0)
        self.assertIn("not a revision of 9.9.9", made.stderr)

    def test_the_source_tarballs_own_signature_is_linked_beside_the_sums_one(self):
        with open(os.path.join(self.folder, "SHA256SUMS.asc"), "w") as f:
            f.write("signature\n")
        self.assertEqual(self.make("SHA256SUMS.asc").returncode, 0)
        self.assertNotIn("kelvra-9.9.9.tar.gz.asc", self.page())
        with open(os.path.join(self.folder, "kelvra-9.9.9.tar.gz.asc"), "w") as f:
            f.write("signature\n")
        self.assertEqual(self.make("SHA256SUMS.asc").returncode, 0)
        self.assertIn('<a href="kelvra-9.9.9.tar.gz.asc" dir="ltr">kelvra-9.9.9.tar.gz.asc</a>', self.page())
        self.assertIn("gpg --verify kelvra-9.9.9.tar.gz.asc kelvra-9.9.9.tar.gz", self.page())

    def test_a_language_page_in_its_words_and_english_where_a_word_is_missing(self):
        po = os.path.join(self.folder, "xx.po")
        with open(RO, encoding="utf-8") as f:
            text = f.read()
        # Romanian with its word for "Files" taken away.
        text, count = re.subn(r'(msgid "Files"\nmsgstr )"[^"]*"', r'\1""', text)
        self.assertEqual(count, 1)
        with open(po, "w", encoding="utf-8") as f:
            f.write(text)
        self.assertEqual(self.make(catalogues=[RO, po], assets=self.assets_with(["ro", "xx"])).returncode, 0)
        romanian, lacking = self.page("index.ro.html"), self.page("index.xx.html")
        self.assertIn('<html lang="ro" dir="ltr">', romanian)
        self.assertNotIn('<h2 id="files">Files</h2>', romanian)
        self.assertIn('<h2 id="files">Files</h2>', lacking)
        self.assertIn("<h1>%s</h1>" % re.search(r"<h1>([^<]*)</h1>", romanian).group(1), lacking)
        # Each page lists every language by its own name and marks itself.
        self.assertIn('<a href="index.ro.html" hreflang="ro" lang="ro" aria-current="page">Română</a>', romanian)
        self.assertIn('<a href="index.html" hreflang="en" lang="en">English</a>', romanian)

    # (language, the release's date, the tarball's size and the version as its page writes them):
    # in the language's own digits where CLDR makes them its default, and in its own calendar.
    # Bengali's January is spelt with one i or the other by CLDR's versions.
    NUMBERS = [
        ("fa", "۱۱ دی ۱۴۰۵", "۱٫۸ MB", "۹.۹.۹"),
        ("bn", "১ জানুয়ার[িী], ২০২৭", "১.৮ MB", "৯.৯.৯"),
        ("hi", "1 जनवरी 2027", "1.8 MB", "9.9.9"),
        ("de", r"1\. Januar 2027", "1,8 MB", "9.9.9"),
    ]

    def test_numbers_are_in_each_languages_own_digits_and_names_in_latin_ones(self):
        catalogues = [os.path.join(ROOT, "po", code + ".po") for code, *_ in self.NUMBERS]
        self.assertEqual(self.make(catalogues=catalogues, assets=self.assets_with([c for c, *_ in self.NUMBERS]))
                         .returncode, 0)
        for code, date, size, version in self.NUMBERS:
            with self.subTest(code=code):
                page = self.page("index.%s.html" % code)
                self.assertRegex(page, '<time datetime="2027-01-01">%s</time>' % date)
                self.assertIn('<data value="1800000">%s</data>' % size, page)
                self.assertRegex(page, r"<h1>[^<]*%s[^<]*</h1>" % re.escape(version))
                # A file's name and a command stay as they are typed.
                self.assertIn('<a href="kelvra-9.9.9.tar.gz" download dir="ltr">', page)
                self.assertIn("certutil -hashfile kelvra-9.9.9-windows-x86_64.zip SHA256", page)

    def test_a_right_to_left_language_is_written_so(self):
        self.assertEqual(self.make(catalogues=[os.path.join(ROOT, "po", "ar.po")]).returncode, 0)
        page = self.page("index.ar.html")
        self.assertIn('<html lang="ar" dir="rtl">', page)
        # File names, sums and commands read left to right inside it.
        self.assertIn('<code class="sum" dir="ltr">', page)
        self.assertRegex(page, r'<pre dir="ltr"[^>]*><code>sha256sum')
        # The date is written in the language, and reads in its direction.
        self.assertRegex(page, r'<time datetime="2027-01-01">(?!2027-01-01<)[^<]+</time>')

    # (language, the menu picture's words as its text alternative, as the catalogue has them)
    MENU_TEXT = [
        ("en", "Kelvra - Morsela si Ivu: Play, Help, Exit"),
        ("ro", "Kelvra - Morsela si Ivu: Joacă, Ajutor, Ieșire"),
        ("ar", "Kelvra - Morsela si Ivu: العب، مساعدة، خروج"),
        ("ja", "Kelvra - Morsela si Ivu：あそぶ、ヘルプ、おわる"),
        ("fr", "Kelvra - Morsela si Ivu\u00a0: Jouer, Aide, Quitter"),
    ]

    def test_the_menu_in_the_pages_language_at_its_top_with_its_words(self):
        codes = [code for code, _ in self.MENU_TEXT if code != "en"]
        self.assertEqual(self.make(catalogues=[os.path.join(PO, code + ".po") for code in codes]).returncode, 0)
        for code, words in self.MENU_TEXT:
            with self.subTest(code):
                page = self.page(download_page.page_name(code))
                # The first thing in the page, before its heading, half the picture's size.
                main = page.split("<main>", 1)[1]
                self.assertTrue(main.startswith('\n<img class="menu" src="menu/%s.png" width="400" height="300" '
                                                'alt="%s">\n<h1>' % (code, words)), main[:200])
                # The picture the game shows in that language, as it is.
                picture = download_page.menu_picture(ASSETS, code)
                with open(picture, "rb") as want, open(os.path.join(self.folder, "menu", code + ".png"), "rb") as got:
                    self.assertEqual(got.read(), want.read())
        # The pictures are beside the downloads, not among them.
        with open(os.path.join(self.folder, "SHA256SUMS")) as f:
            self.assertNotIn("menu", f.read())

    def test_the_menus_words_are_the_ones_its_picture_draws(self):
        # Each is a word of the menu's picture in the catalogues' template.
        with open(os.path.join(PO, "kelvra.pot"), encoding="utf-8") as f:
            entries = f.read().split("\n\n")
        for key, english in download_page.MENU_WORDS.items():
            with self.subTest(key):
                [entry] = [e for e in entries if 'msgid "%s"' % english in e.split("\n")]
                self.assertIn("#: art/draw.py", entry)

    def test_a_language_without_its_menu_picture_stops_the_page(self):
        assets = self.assets_with(["ro"])
        os.remove(os.path.join(assets, "ro", "background.png"))
        made = self.make(assets=assets)
        self.assertNotEqual(made.returncode, 0)
        self.assertIn(os.path.join(assets, "ro", "background.png"), made.stderr)
        self.assertFalse(os.path.exists(os.path.join(self.folder, "index.html")))

    def test_each_command_box_is_reached_from_the_keyboard_and_named_in_the_pages_words(self):
        with open(os.path.join(self.folder, "SHA256SUMS.asc"), "w") as f:
            f.write("signature\n")
        self.assertEqual(self.make("SHA256SUMS.asc").returncode, 0)
        romanian = page_words.translations(RO, download_page.WORDS)
        # (the box's command, the words that name it: the section's heading and its line)
        boxes = [("sudo apt install ./", ("which", "which_debian")), ("sha256sum -c", ("check", "check_linux")), ("certutil", ("check", "check_windows")),
                 ("gpg --verify", ("check", "signed"))]
        page = self.page("index.ro.html")
        found = re.findall(r'<pre ([^>]*)><code>([^<]*)</code></pre>', page)
        self.assertEqual(len(found), len(boxes))
        for (attributes, text), (starts, keys) in zip(found, boxes):
            with self.subTest(starts):
                self.assertTrue(text.startswith(starts), text)
                self.assertIn('tabindex="0"', attributes)
                self.assertIn('role="region"', attributes)
                labels = re.search(r'aria-labelledby="([^"]+)"', attributes).group(1).split()
                named = [re.sub(r"<[^>]+>", "", re.search(r'id="%s">(.*?)</(h2|p|span)>' % label, page).group(1))
                         for label in labels]
                wanted = [romanian[key].format(file="SHA256SUMS", signature="SHA256SUMS.asc") for key in keys]
                self.assertEqual(named, [html.escape(w, quote=True) for w in wanted])
                self.assertNotEqual(named, [download_page.WORDS[key] for key in keys])

    KEYRING = "debian/kelvra-apt-source.deb"

    def test_a_site_with_a_repository_says_how_to_add_it_and_one_without_says_nothing(self):
        self.assertEqual(self.make().returncode, 0)
        for page in (self.page(), self.page("index.ro.html")):
            self.assertNotIn('id="updates"', page)
            self.assertNotIn("keyring", page)
            self.assertNotIn("apt update", page)
        romanian = page_words.translations(RO, download_page.WORDS)
        site = os.path.join(self.folder, "site")
        # (the page's options, where it is written, where the package is from there)
        cases = [([], self.folder, "../" + self.KEYRING),
                 (["--site=" + site], site, self.KEYRING)]
        for options, folder, link in cases:
            with self.subTest(options):
                self.assertEqual(self.make(options=["--repository=" + self.KEYRING] + options).returncode, 0)
                for name, words in (("index.html", download_page.WORDS), ("index.ro.html", romanian)):
                    with open(os.path.join(folder, name), encoding="utf-8") as f:
                        page = f.read()
                    self.assertIn('<h2 id="updates">%s</h2>' % html.escape(words["updates"]), page)
                    before, after = html.escape(words["updates_intro"]).split("{file}")
                    self.assertIn('<p id="updates-intro">%s<a href="%s" download dir="ltr">kelvra-apt-source.deb</a>%s</p>'
                                  % (before, link, after), page)
                    self.assertIn('<pre dir="ltr" tabindex="0" role="region" aria-labelledby="updates updates-intro">'
                                  "<code>sudo apt install ./kelvra-apt-source.deb\nsudo apt update\n"
                                  "sudo apt install kelvra</code></pre>", page)
        self.assertNotEqual(romanian["updates"], download_page.WORDS["updates"])

    def test_a_repository_outside_the_site_stops_the_page(self):
        for path in ("../elsewhere/keyring.deb", "/etc/keyring.deb", "debian/../../keyring.deb"):
            with self.subTest(path):
                made = self.make(options=["--repository=" + path])
                self.assertNotEqual(made.returncode, 0)
                self.assertIn("is not a path inside the site", made.stderr)

    def test_the_pages_date_is_the_one_given_and_written_one_way(self):
        self.assertEqual(self.make(date="2026-12-21").returncode, 0)
        self.assertIn('released on <time datetime="2026-12-21">December 21, 2026</time>.', self.page())
        for wrong in ("21 December 2026", "2026-12-1", ""):
            with self.subTest(wrong):
                made = self.make(date=wrong)
                self.assertNotEqual(made.returncode, 0)
                self.assertIn("is not written as 2026-12-21", made.stderr)


class ZipTest(unittest.TestCase):
    def make_folder(self, root, mode, when):
        os.makedirs(os.path.join(root, "icons"))
        for name, data in (("kelvra.html", b"<html>"), ("icons/a.png", b"png"), ("b.js", b"js")):
            path = os.path.join(root, name)
            with open(path, "wb") as f:
                f.write(data)
            os.chmod(path, mode)
            os.utime(path, (when, when))

    def test_the_same_files_give_the_same_zip_whatever_their_dates_and_modes(self):
        scratch = tempfile.mkdtemp(prefix="kelvra-zip-")
        self.addCleanup(shutil.rmtree, scratch)
        made = []
        for turn, (mode, when) in enumerate(((0o644, 1000000000), (0o600, 1700000000))):
            folder = os.path.join(scratch, "site%d" % turn, "deeper" * turn)
            self.make_folder(folder, mode, when)
            out = os.path.join(scratch, "%d.zip" % turn)
            release_files.zip_folder(folder, "kelvra-9.9.9-web", out, "1798761600")
            with open(out, "rb") as f:
                made.append(f.read())
        self.assertEqual(made[0], made[1])
        with zipfile.ZipFile(os.path.join(scratch, "0.zip")) as archive:
            infos = archive.infolist()
        self.assertEqual([i.filename for i in infos],
                         ["kelvra-9.9.9-web/b.js", "kelvra-9.9.9-web/icons/a.png", "kelvra-9.9.9-web/kelvra.html"])
        self.assertEqual({i.date_time for i in infos}, {(2027, 1, 1, 0, 0, 0)})
        self.assertEqual({i.external_attr >> 16 for i in infos}, {0o100644})


class SignTest(unittest.TestCase):
    """SHA256SUMS signed with a key made for the test, and checked as a player checks it."""

    def setUp(self):
        self.scratch = tempfile.mkdtemp(prefix="kelvra-sign-")
        self.addCleanup(shutil.rmtree, self.scratch)
        self.folder = os.path.join(self.scratch, "release")
        os.makedirs(self.folder)
        self.sums = os.path.join(self.folder, "SHA256SUMS")
        with open(self.sums, "w") as f:
            f.write("%s  kelvra-9.9.9.tar.gz\n" % ("0" * 64))

    def damage(self):
        with open(self.sums, "a") as f:
            f.write("%s  kelvra-9.9.9-extra.zip\n" % ("1" * 64))

    def test_gpg(self):
        home = os.path.join(self.scratch, "gnupg")
        env = dict(os.environ, GNUPGHOME=home)
        key = sites.make_key(home, "Kelvra test")
        self.addCleanup(sites.forget_keys, home)
        os.environ["GNUPGHOME"] = home
        try:
            name = release_files.sign(self.folder, key)
        finally:
            del os.environ["GNUPGHOME"]
        self.assertEqual(name, "SHA256SUMS.asc")
        verify = ["gpg", "--verify", os.path.join(self.folder, name), self.sums]
        self.assertEqual(subprocess.run(verify, env=env, capture_output=True).returncode, 0)
        self.damage()
        self.assertNotEqual(subprocess.run(verify, env=env, capture_output=True).returncode, 0)

    def test_minisign(self):
        public, secret = os.path.join(self.scratch, "kelvra.pub"), os.path.join(self.scratch, "kelvra.key")
        subprocess.run(["minisign", "-G", "-W", "-p", public, "-s", secret], check=True, capture_output=True)
        name = release_files.sign(self.folder, "minisign:" + secret)
        self.assertEqual(name, "SHA256SUMS.minisig")
        verify = ["minisign", "-V", "-p", public, "-m", self.sums, "-x", os.path.join(self.folder, name)]
        self.assertEqual(subprocess.run(verify, capture_output=True).returncode, 0)
        self.damage()
        self.assertNotEqual(subprocess.run(verify, capture_output=True).returncode, 0)

    def test_a_key_that_is_not_there_fails(self):
        with self.assertRaises(subprocess.CalledProcessError):
            release_files.sign(self.folder, "minisign:" + os.path.join(self.scratch, "no.key"))
        self.assertFalse(os.path.exists(os.path.join(self.folder, "SHA256SUMS.minisig")))


class NotesTest(unittest.TestCase):
    VERSIONS = ("## 1.1.0, 2 January 2027\n\n- New.\n\n## 1.0.10, 1 January 2027\n\n- Older.\n\n"
                "## 1.0.1, 1 December 2026\n\n- Oldest.\n")
    # Above the versions: nothing, a "Not yet released" section just opened, one with a change.
    HEADS = {"none": "", "opened": "## Not yet released\n\n", "changed": "## Not yet released\n\n- Soon.\n\n"}
    UNRELEASED = "## Not yet released\n\n- Soon.\n"

    # (what stands above the versions, the version, its release's notes and date)
    CASES = [
        ("none", "1.1.0", "## 1.1.0, 2 January 2027\n\n- New.\n", "2027-01-02"),
        ("opened", "1.1.0", "## 1.1.0, 2 January 2027\n\n- New.\n", "2027-01-02"),
        ("opened", "1.0.1", "## 1.0.1, 1 December 2026\n\n- Oldest.\n", "2026-12-01"),
        ("opened", "1.0.10", "## 1.0.10, 1 January 2027\n\n- Older.\n", "2027-01-01"),
        # A build with changes no version has yet: those are its notes, and its date is the
        # commit's (none here).
        ("changed", "1.1.0", UNRELEASED, None),
        ("changed", "1.0.1", UNRELEASED, None),
        # A version without a section has no notes.
        ("opened", "1.0", None, None),
        ("changed", "2.0.0", None, None),
    ]

    def changelog(self, text):
        with tempfile.NamedTemporaryFile("w", suffix=".md", delete=False) as f:
            f.write(text)
        self.addCleanup(os.remove, f.name)
        return f.name

    def command(self, *words):
        return [sys.executable, os.path.join(ROOT, "release", "release_files.py")] + list(words)

    def test_a_releases_notes_and_date_are_its_builds(self):
        for head, version, notes, date in self.CASES:
            with self.subTest(head=head, version=version):
                changelog = self.changelog("# Changes\n\nWhat each version brought.\n\n" + self.HEADS[head]
                                           + self.VERSIONS)
                self.assertEqual(release_files.notes(changelog, version), notes)
                self.assertEqual(release_files.released(changelog, version), date)
                said = subprocess.run(self.command("date", changelog, version), check=True, capture_output=True,
                                      text=True)
                self.assertEqual(said.stdout, (date or "") + "\n")

    def test_a_heading_whose_date_cannot_be_read_fails(self):
        for heading in ("## 1.1.0, 2 Janvier 2027", "## 1.1.0, 2027-01-02", "## 1.1.0, 31 February 2027"):
            with self.subTest(heading):
                changelog = self.changelog("# Changes\n\n%s\n\n- New.\n" % heading)
                with self.assertRaises(ValueError):
                    release_files.released(changelog, "1.1.0")
                made = subprocess.run(self.command("date", changelog, "1.1.0"), capture_output=True, text=True)
                self.assertNotEqual(made.returncode, 0)
                self.assertEqual(made.stdout, "")
        # A heading without a date gives none: the commit's is taken.
        self.assertIsNone(release_files.released(self.changelog("## 1.1.0\n\n- New.\n"), "1.1.0"))

    def test_this_trees_notes_are_what_it_brings(self):
        # While CHANGELOG.md holds changes not yet released, a release made now has those.
        changelog = os.path.join(ROOT, "CHANGELOG.md")
        version = subprocess.run([os.path.join(ROOT, "tools", "version.sh")], check=True, capture_output=True,
                                 text=True).stdout.strip()
        with open(changelog, encoding="utf-8") as f:
            text = f.read()
        unreleased = re.search(r"^## Not yet released\n(.*?)(?=^## )", text, re.S | re.M)
        notes = release_files.notes(changelog, version)
        if unreleased and unreleased.group(1).strip():
            self.assertTrue(notes.startswith("## Not yet released\n"))
            self.assertIsNone(release_files.released(changelog, version))
        else:
            self.assertTrue(notes.startswith("## %s, " % version))
            self.assertRegex(release_files.released(changelog, version), r"^\d{4}-\d{2}-\d{2}$")


if __name__ == "__main__":
    unittest.main()
