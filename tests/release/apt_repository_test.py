"""The release site's apt repository as players' systems take it (a file of release_test.py's suite).

Its files first, read here: the pool of both versions, the indices and Release that its
signature covers, the package that adds it and its lintian check, the software centres'
metadata, and the download page's part. Then in a fresh Debian 12 and a fresh Debian 13
(tools/debian-chroot.sh), with the first release's site served on the address it was released
for: the repository added with the page's own commands, the game installed from it, found by
appstreamcli in German, listed for the Arm architectures, and a copy changed after signing and
one signed by another key refused; then, with the site served as the next release left it,
the next version comes with `apt update` and `apt upgrade`. Last, a system with 1.1.0 installed
from its repository, one package then (built from the commit that released it), takes the two
packages this commit makes with `apt upgrade`, every file of the game owned by one of them.
"""

import gzip
import hashlib
import html
import os
import re
import shutil
import subprocess
import sys
import tarfile
import time
import unittest
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "release"))
sys.path.insert(0, os.path.join(ROOT, "tests", "web"))
import apt_repository  # noqa: E402
import sites  # noqa: E402
import webgame  # noqa: E402

DISTS = os.path.join("debian", "dists", "stable")
COMMANDS_BOX = re.compile(r'<pre[^>]*aria-labelledby="updates updates-intro"[^>]*><code>(.*?)</code></pre>', re.S)
KEYRING_LINK = re.compile(r'<a href="([^"]*%s)" download' % re.escape(apt_repository.KEYRING_DEB))
# Every Debian release the players' side is checked on, by the version of AppStream it has.
DEBIAN_RELEASES = ("bookworm", "trixie")


def read(path, mode="r"):
    with open(path, mode, **({} if "b" in mode else {"encoding": "utf-8"})) as f:
        return f.read()


def stanzas(index):
    """A Packages index's stanzas, each as {field: value}."""
    found = []
    for block in index.strip().split("\n\n"):
        fields = {}
        for line in block.splitlines():
            if not line.startswith(" "):
                name, _, value = line.partition(":")
                fields[name] = value.strip()
        found.append(fields)
    return found


def packages(site, arch):
    return stanzas(gzip.decompress(read(os.path.join(site, DISTS, "main", "binary-%s" % arch,
                                                     "Packages.gz"), "rb")).decode())


def commit_time(release):
    """The time of the commit the RELEASE folder was made of, as its source tarball dates it."""
    with tarfile.open(os.path.join(release, "kelvra-%s.tar.gz" % sites.VERSION)) as tar:
        return tar.next().mtime


def commands(page):
    """The commands the download page gives for adding the repository, one a line."""
    found = COMMANDS_BOX.findall(page)
    return [html.unescape(block) for block in found]


class RepositoryFilesTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.first = os.path.dirname(sites.first())
        cls.site = sites.next_site()
        cls.next = sites.next_version()
        cls.url = sites.signing()["RELEASE_URL"]

    def test_the_pool_holds_every_version_for_every_architecture(self):
        first = [(sites.VERSION, sites.DEBIAN_VERSION)]
        both = first + [(self.next, sites.next_debian_version())]
        for site, versions in ((self.first, first), (self.site, both)):
            for arch in apt_repository.ARCHITECTURES:
                with self.subTest(site=site, arch=arch):
                    listed = [(s["Package"], s["Version"], s["Architecture"], s["Filename"])
                              for s in packages(site, arch)]
                    # In the order of name and version: the program for ARCH, the repository's
                    # own package, the pictures for every architecture.
                    games = [("kelvra", v, arch, "pool/main/k/kelvra/kelvra_%s_%s.deb" % (v, arch))
                             for _, v in versions]
                    data = [("kelvra-data", v, "all", "pool/main/k/kelvra-data/kelvra-data_%s_all.deb" % v)
                            for _, v in versions]
                    self.assertEqual(listed[:len(games)], games)
                    self.assertEqual(listed[len(games)][0], apt_repository.SOURCE_PACKAGE)
                    self.assertEqual(listed[len(games)][2], "all")
                    self.assertEqual(listed[len(games) + 1:], data)
                    for stanza in packages(site, arch):
                        blob = read(os.path.join(site, "debian", stanza["Filename"]), "rb")
                        self.assertEqual(stanza["SHA256"], hashlib.sha256(blob).hexdigest())
                        self.assertEqual(int(stanza["Size"]), len(blob))
                    # Each package is the release's own download, byte for byte.
                    for (upstream, version), (_, _, _, pool) in zip(versions + versions, games + data):
                        self.assertEqual(read(os.path.join(site, "debian", pool), "rb"),
                                         read(os.path.join(site, upstream, os.path.basename(pool)), "rb"))

    def test_release_covers_every_index_and_is_signed_by_the_release_key(self):
        for site in (self.first, self.site):
            release = read(os.path.join(site, DISTS, "Release"))
            self.assertIn("Suite: stable\n", release)
            self.assertIn("Components: main\n", release)
            self.assertIn("Architectures: amd64 arm64 armhf\n", release)
            listed = dict((name, (digest, int(size))) for digest, size, name in
                          re.findall(r"^ ([0-9a-f]{64}) +(\d+) (\S+)$",
                                     release.split("SHA256:\n", 1)[1].split("SHA512:", 1)[0], re.M))
            files = sorted(os.path.relpath(os.path.join(where, name), os.path.join(site, DISTS))
                           for where, _, names in os.walk(os.path.join(site, DISTS)) for name in names
                           if name not in ("Release",) + apt_repository.SIGNATURES)
            # Each index is there compressed, and listed by its plain name too, as apt looks it up.
            self.assertEqual(sorted(listed), sorted(files + [name[:-3] for name in files]))
            self.assertIn("main/dep11/Components-armhf.yml.gz", files)
            self.assertIn("main/dep11/icons-64x64.tar.gz", files)
            for name, (digest, size) in listed.items():
                path = os.path.join(site, DISTS, name)
                data = read(path, "rb") if os.path.exists(path) else gzip.decompress(read(path + ".gz", "rb"))
                self.assertEqual((hashlib.sha256(data).hexdigest(), len(data)), (digest, size), name)
            keyring = os.path.join(site, "debian", apt_repository.KEYRING)
            for signed in (["InRelease"], ["Release.gpg", "Release"]):
                checked = subprocess.run(["gpgv", "--keyring", keyring] + signed, cwd=os.path.join(site, DISTS),
                                         capture_output=True, text=True)
                self.assertEqual(checked.returncode, 0, checked.stderr)
            fingerprint = subprocess.run(["gpg", "--show-keys", "--with-colons", keyring], check=True,
                                         capture_output=True, text=True).stdout
            self.assertIn(":%s:" % sites.signing()["RELEASE_KEY"], fingerprint)

    def test_release_is_dated_by_the_commit(self):
        stamp = commit_time(sites.first())
        date = re.search(r"^Date: (.+)$", read(os.path.join(self.first, DISTS, "Release")), re.M).group(1)
        self.assertEqual(apt_repository.release_date(os.path.join(self.first, "debian")), stamp, date)
        # The next version's commit was made after this one: its repository is dated by it.
        self.assertGreaterEqual(apt_repository.release_date(os.path.join(self.site, "debian")), stamp)

    def test_the_package_that_adds_it_installs_its_key_and_source_and_is_lintian_clean(self):
        debian = os.path.join(self.first, "debian")
        deb = os.path.join(debian, apt_repository.KEYRING_DEB)
        expected = ("Types: deb\nURIs: %s/debian/\nSuites: stable\nComponents: main\n"
                    "Signed-By: /usr/share/keyrings/kelvra-archive-keyring.pgp\n" % self.url)
        self.assertEqual(read(os.path.join(debian, apt_repository.SOURCES)), expected)
        self.assertNotIn("trusted", expected)
        tree = os.path.join(sites.SCRATCH, "apt", "keyring-package")
        shutil.rmtree(tree, ignore_errors=True)
        subprocess.run(["dpkg-deb", "-x", deb, tree], check=True)
        self.assertEqual(read(os.path.join(tree, "etc/apt/sources.list.d/kelvra.sources")), expected)
        self.assertEqual(read(os.path.join(tree, "usr/share/keyrings/kelvra-archive-keyring.pgp"), "rb"),
                         read(os.path.join(debian, apt_repository.KEYRING), "rb"))
        control = subprocess.run(["dpkg-deb", "-f", deb, "Package", "Architecture", "Version"], check=True,
                                 capture_output=True, text=True).stdout
        self.assertEqual(control, "Package: kelvra-apt-source\nArchitecture: all\nVersion: %s\n" % sites.VERSION)
        self.assertIn("/etc/apt/sources.list.d/kelvra.sources",
                      subprocess.run(["dpkg-deb", "-I", deb, "conffiles"], check=True, capture_output=True,
                                     text=True).stdout)
        # The same package stands in the pool, and the site's root names the newest version's.
        pooled = os.path.join(debian, "pool/main/k/kelvra-apt-source/kelvra-apt-source_%s_all.deb" % sites.VERSION)
        self.assertEqual(read(pooled, "rb"), read(deb, "rb"))
        linted = subprocess.run(["lintian", "--no-cfg", "-I", "--pedantic", "--fail-on",
                                 "error,warning,info,pedantic", deb], capture_output=True, text=True, timeout=240)
        self.assertEqual((linted.returncode, linted.stdout), (0, ""), linted.stderr)

    def test_the_software_centres_metadata_names_the_package_its_summaries_and_icons(self):
        dep11 = os.path.join(self.site, DISTS, "main", "dep11")
        for arch in apt_repository.ARCHITECTURES:
            components = gzip.decompress(read(os.path.join(dep11, "Components-%s.yml.gz" % arch), "rb")).decode()
            self.assertIn("\nOrigin: %s\n" % apt_repository.DEP11_ORIGIN, components)
            self.assertIn("\nID: org.kelvra.kelvra\n", components)
            self.assertIn("\nPackage: kelvra\n", components)
            self.assertIn("\n  de: Bringe fünf Ringe einzeln auf einen anderen Stab\n", components)
        icons = re.findall(r"- name: (\S+)\n +width: (\d+)\n +height: (\d+)", components)
        self.assertEqual(sorted({size for _, size, _ in icons}), ["128", "64"])
        for name, width, height in icons:
            with tarfile.open(os.path.join(dep11, "icons-%sx%s.tar.gz" % (width, height))) as tar:
                self.assertEqual(tar.getnames(), [name])
                png = tar.extractfile(name).read()
            self.assertEqual(png[:8], b"\x89PNG\r\n\x1a\n")
            self.assertEqual((int.from_bytes(png[16:20], "big"), int.from_bytes(png[20:24], "big")),
                             (int(width), int(height)))

    def test_the_pages_say_how_to_add_it(self):
        for page, prefix in ((os.path.join(self.site, "index.html"), ""),
                             (os.path.join(self.site, self.next, "index.html"), "../"),
                             (os.path.join(self.site, self.next, "index.de.html"), "../")):
            with self.subTest(page=page):
                text = read(page)
                self.assertIn('<h2 id="updates">', text)
                self.assertEqual(commands(text), ["sudo apt install ./kelvra-apt-source.deb\n"
                                                  "sudo apt update\nsudo apt install kelvra"])
                self.assertEqual(KEYRING_LINK.findall(text), [prefix + "debian/kelvra-apt-source.deb"])
                self.assertTrue(os.path.isfile(os.path.join(os.path.dirname(page), prefix,
                                                            "debian/kelvra-apt-source.deb")))


class WhenTest(unittest.TestCase):
    """Whether a release makes a repository, and when it leaves the site's as it was."""

    def test_only_a_gpg_key_and_an_address_make_one(self):
        key, url = sites.signing()["RELEASE_KEY"], sites.signing()["RELEASE_URL"]
        for given_key, given_url, said in (("", url, "RELEASE_KEY names none"),
                                           ("minisign:/home/k/kelvra.key", url, "RELEASE_KEY names none"),
                                           (key, "", "RELEASE_URL names no address"),
                                           ("", "", "RELEASE_KEY names none"),
                                           (key, url, "")):
            with self.subTest(key=given_key, url=given_url):
                told = subprocess.run(["/usr/bin/python3", os.path.join(ROOT, "release", "apt_repository.py"),
                                       "refusal", given_key, given_url], check=True, capture_output=True,
                                      text=True).stdout.strip()
                if said:
                    self.assertIn(said, told)
                else:
                    self.assertEqual(told, "")

    def test_the_same_packages_again_leave_the_repository_and_another_address_does_not(self):
        first = os.path.dirname(sites.first())
        previous = os.path.join(first, "debian")
        debs = [os.path.join(first, sites.VERSION, "kelvra_%s_%s.deb" % (sites.DEBIAN_VERSION, arch))
                for arch in apt_repository.ARCHITECTURES]
        debs.append(os.path.join(first, sites.VERSION, "kelvra-data_%s_all.deb" % sites.DEBIAN_VERSION))
        # An older commit's time, as when an older version is released again: the repository
        # keeps its own later date.
        stamp = str(commit_time(sites.first()) - 86400)
        out = os.path.join(sites.SCRATCH, "apt", "again")
        signing = sites.signing()
        env = dict(os.environ, GNUPGHOME=signing["GNUPGHOME"])
        for url, told in ((signing["RELEASE_URL"], "unchanged"), ("https://kelvra.example.org/games", "made")):
            with self.subTest(url=url):
                made = subprocess.run(["/usr/bin/python3", os.path.join(ROOT, "release", "apt_repository.py"),
                                       "make", out, signing["RELEASE_KEY"], url, sites.VERSION, stamp, previous]
                                      + debs, env=env, check=True, capture_output=True, text=True)
                self.assertEqual(made.stdout.strip().split("\n")[-1], told)
        self.assertIn("URIs: https://kelvra.example.org/games/debian/\n",
                      read(os.path.join(out, apt_repository.SOURCES)))
        # An address that apt cannot fetch from stops it.
        refused = subprocess.run(["/usr/bin/python3", os.path.join(ROOT, "release", "apt_repository.py"), "make",
                                  out, signing["RELEASE_KEY"], "kelvra.example.org", sites.VERSION, stamp, previous]
                                 + debs, env=env, capture_output=True, text=True)
        self.assertNotEqual(refused.returncode, 0)
        self.assertIn("not an http:// or https:// address", refused.stderr)


class ReleaseWithoutKeyTest(unittest.TestCase):
    def test_a_release_without_a_key_is_not_signed_and_has_no_repository(self):
        dist = os.path.join(sites.SCRATCH, "apt", "without-key")
        shutil.rmtree(dist, ignore_errors=True)
        made = sites.release(dist, signed=False)
        self.assertEqual(made.returncode, 0, made.stderr[-3000:])
        self.assertIn("no RELEASE_KEY named: the release is not signed", made.stderr)
        self.assertIn("no apt repository: it is signed with a gpg key alone, and RELEASE_KEY names none", made.stderr)
        self.assertFalse(os.path.exists(os.path.join(dist, "debian")))
        folder = os.path.join(dist, sites.VERSION)
        self.assertEqual({"SHA256SUMS.asc", "SHA256SUMS.minisig"} & set(os.listdir(folder)), set())
        for page in (os.path.join(dist, "index.html"), os.path.join(folder, "index.html"),
                     os.path.join(folder, "index.de.html")):
            with self.subTest(page=page):
                text = read(page)
                self.assertNotIn('id="updates"', text)
                self.assertNotIn(apt_repository.KEYRING_DEB, text)
                self.assertNotIn("apt update", text)
        self.assertIn("This release is not signed", read(os.path.join(folder, "index.html")))


# What runs in each fresh Debian: the page's commands, as a player types them in the folder the
# package was downloaded to (/root/out), each answer "yes", then what the checks read, written
# into /root/out/<release>/. It says "first" on its standard output and waits for a line, while
# the site is served as the next release left it, then upgrades.
PLAYER = r"""
set -eu
out=/root/out/$1
exec 2>"$out/log"
set -x
export DEBIAN_FRONTEND=noninteractive
echo 'APT::Get::Assume-Yes "true";' >/etc/apt/apt.conf.d/90yes
# A software centre's system has AppStream, with which apt fetches the metadata. Debian's
# AppStream leaves the icons off unless the system asks for them: this one asks.
apt-get update -q >&2
apt-get install -q --no-install-recommends sudo appstream >&2
cat >/etc/apt/apt.conf.d/91icons <<'EOF'
Acquire::IndexTargets::deb::DEP-11-icons::DefaultEnabled "true";
Acquire::IndexTargets::deb::DEP-11-icons-large::DefaultEnabled "true";
EOF
cd /root/out
head -n -1 commands >"$out/add.sh"
tail -n 1 commands >"$out/install.sh"
sh -ex "$out/add.sh" >&2
LANGUAGE=de appstreamcli get org.kelvra.kelvra >"$out/appstream-de" || true
appstreamcli get --details org.kelvra.kelvra >"$out/appstream" || true
find /var/lib/swcatalog /var/cache/swcatalog /var/lib/app-info -name '*.png' -path '*kelvra*' \
    >"$out/icons" 2>/dev/null || true
sh -ex "$out/install.sh" >&2
dpkg-query -W -f='${Version}' kelvra >"$out/installed-first"
# The other architectures' lists of the repository alone, in a state of their own.
mkdir -p /tmp/arches/parts
cp /etc/apt/sources.list.d/kelvra.sources /tmp/arches/parts/
for arch in arm64 armhf; do
    mkdir -p /tmp/arches/$arch/partial
    set -- -o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts=/tmp/arches/parts \
        -o Dir::State::Lists=/tmp/arches/$arch -o APT::Architectures::=$arch
    apt-get "$@" update >&2
    apt-cache "$@" show kelvra:$arch >"$out/show-$arch"
done
for refused in changed other-key; do
    mkdir -p "/tmp/$refused/lists/partial" "/tmp/$refused/parts"
    cp "/root/out/$refused.sources" "/tmp/$refused/parts/"
    status=0
    apt-get -o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts="/tmp/$refused/parts" \
        -o Dir::State::Lists="/tmp/$refused/lists" update >"$out/$refused.log" 2>&1 || status=$?
    echo $status >"$out/$refused.status"
done
echo first
read -r go
sudo apt update >&2
sudo apt upgrade >&2
dpkg-query -W -f='${Version}' kelvra >"$out/installed-next"
dpkg-query -W -f='${Version}' kelvra-data >"$out/installed-data-next"
echo done
"""


def go_on_with(chroot, said, site, port):
    """All a chroot's script says: once it has said "first" (SAID), SITE is served on PORT and
    the script told to go on; its first line again if it never said it."""
    if said != "first\n":
        chroot.communicate(timeout=1200)
        return said
    server = webgame.Server(site, port=port)
    try:
        return said + chroot.communicate("go\n", timeout=1200)[0]
    finally:
        server.close()


@unittest.skipUnless(os.geteuid() == 0, "a chroot needs root")
class PlayersSystemTest(unittest.TestCase):
    """Each Debian release in a fresh chroot of its own, in which every check runs."""

    @classmethod
    def setUpClass(cls):
        cls.first = os.path.dirname(sites.first())
        cls.site = sites.next_site()
        cls.port = sites.port()
        cls.out = os.path.join(sites.SCRATCH, "apt", "players")
        shutil.rmtree(cls.out, ignore_errors=True)
        os.makedirs(cls.out)
        refused = os.path.join(sites.SCRATCH, "apt", "refused")
        shutil.rmtree(refused, ignore_errors=True)
        cls.make_refused(refused)
        cls.refused = webgame.Server(refused)
        cls.addClassCleanup(cls.refused.close)
        for name in ("changed", "other-key"):
            with open(os.path.join(cls.out, name + ".sources"), "w", encoding="utf-8") as f:
                f.write(apt_repository.sources(cls.refused.base + name))
        cls.results = {}
        for release in DEBIAN_RELEASES:
            started = time.monotonic()
            cls.results[release] = cls.play(release)
            sys.stderr.write("the player's system on Debian %s took %.0f s\n" % (release, time.monotonic() - started))

    @classmethod
    def make_refused(cls, refused):
        """Two copies of the first site's indices that apt must refuse: one whose Packages was
        changed after it was signed, one signed by another key."""
        for name in ("changed", "other-key"):
            shutil.copytree(os.path.join(cls.first, DISTS), os.path.join(refused, name, "debian", "dists", "stable"))
        packages_gz = os.path.join(refused, "changed", "debian", "dists", "stable", "main", "binary-amd64",
                                   "Packages.gz")
        index = gzip.decompress(read(packages_gz, "rb")).decode()
        changed = index.replace("Version: %s\n" % sites.DEBIAN_VERSION, "Version: 99.0.0\n", 1)
        assert changed != index
        apt_repository.gzipped(packages_gz, changed.encode())
        home = os.path.join(sites.SCRATCH, "apt", "other-gnupg")
        shutil.rmtree(home, ignore_errors=True)
        key = sites.make_key(home, "Someone else")
        cls.addClassCleanup(sites.forget_keys, home)
        old = os.environ.get("GNUPGHOME")
        os.environ["GNUPGHOME"] = home
        try:
            apt_repository.sign(os.path.join(refused, "other-key", "debian"), key)
        finally:
            if old is None:
                del os.environ["GNUPGHOME"]
            else:
                os.environ["GNUPGHOME"] = old

    @classmethod
    def play(cls, release):
        """RELEASE's chroot, the first site served, then the next; its files' folder."""
        out = os.path.join(cls.out, release)
        os.makedirs(out)
        errors = open(os.path.join(out, "chroot.log"), "w")
        cls.addClassCleanup(errors.close)
        server = webgame.Server(cls.first, port=cls.port)
        try:
            # The player's download, from the link on the site's page, and the commands beside it.
            page = urllib.request.urlopen(server.base + "index.html", timeout=30).read().decode()
            link = KEYRING_LINK.findall(page)
            typed = commands(page)
            if len(link) != 1 or len(typed) != 1:
                raise AssertionError("the page has %r and %r" % (link, typed))
            data = urllib.request.urlopen(server.base + link[0], timeout=30).read()
            with open(os.path.join(cls.out, os.path.basename(link[0])), "wb") as f:
                f.write(data)
            with open(os.path.join(cls.out, "commands"), "w", encoding="utf-8") as f:
                f.write(typed[0] + "\n")
            chroot = subprocess.Popen([os.path.join(ROOT, "tools", "debian-chroot.sh"), "shell", release, "sh",
                                       "-c", PLAYER, "player", release],
                                      env=dict(os.environ, KELVRA_CHROOT_OUT=cls.out), stdin=subprocess.PIPE,
                                      stdout=subprocess.PIPE, stderr=errors, text=True)
            said = chroot.stdout.readline()
        except BaseException:
            server.close()
            raise
        server.close()
        said = go_on_with(chroot, said, cls.site, cls.port)
        return {"said": said, "status": chroot.returncode, "out": out}

    def result(self, release, name):
        return read(os.path.join(self.results[release]["out"], name))

    def each(self):
        for release in DEBIAN_RELEASES:
            with self.subTest(release=release):
                done = self.results[release]
                log = read(os.path.join(done["out"], "log"))[-4000:] if os.path.exists(
                    os.path.join(done["out"], "log")) else ""
                self.assertEqual(done["said"], "first\ndone\n", log)
                yield release

    def test_the_pages_commands_install_the_first_version_and_an_upgrade_the_next(self):
        for release in self.each():
            self.assertEqual(self.result(release, "installed-first"), sites.DEBIAN_VERSION)
            self.assertEqual(self.result(release, "installed-next"), sites.next_debian_version())
            self.assertEqual(self.result(release, "installed-data-next"), sites.next_debian_version())

    def test_appstream_finds_the_game_with_its_german_summary_and_icon(self):
        for release in self.each():
            # Under LANGUAGE=de appstreamcli's own words are German too.
            german = self.result(release, "appstream-de")
            self.assertRegex(german, r"^\w+: org\.kelvra\.kelvra ")
            self.assertRegex(german, r"\n\w+: Bringe fünf Ringe einzeln auf einen anderen Stab\n")
            self.assertNotIn("Move five rings", german)
            details = self.result(release, "appstream")
            self.assertIn("Package: kelvra", details)
            self.assertIn("Summary: Move five rings to another peg, one at a time", details)
            icons = self.result(release, "icons").split()
            self.assertTrue(any(path.endswith("64x64/org.kelvra.kelvra.png") for path in icons), icons)

    def test_the_arm_packages_are_listed_for_their_architectures(self):
        for release in self.each():
            for arch in ("arm64", "armhf"):
                shown = stanzas(self.result(release, "show-" + arch))
                self.assertEqual([(s["Package"], s["Architecture"], s["Version"]) for s in shown],
                                 [("kelvra", arch, sites.DEBIAN_VERSION)])

    def test_a_changed_index_and_another_keys_signature_are_refused(self):
        for release in self.each():
            for name, words in (("changed", r"Hash Sum mismatch|unexpected size"),
                                ("other-key", r"NO_PUBKEY|not signed|couldn't be verified")):
                self.assertNotEqual(self.result(release, name + ".status").strip(), "0")
                self.assertRegex(self.result(release, name + ".log"), words)


# The last version that was one package: the program and its pictures together.
ONE_PACKAGE = "1.1.0"

# In a fresh Debian 12: the one package installed from its repository, then, with the site
# served as this commit's release made it, `apt upgrade`; what the checks read, in /root/out.
UPGRADE = r"""
set -eu
exec 2>/root/out/log
set -x
export DEBIAN_FRONTEND=noninteractive
echo 'APT::Get::Assume-Yes "true";' >/etc/apt/apt.conf.d/90yes
cd /root/out
apt-get update -q >&2
apt-get install -q --no-install-recommends ./kelvra-apt-source.deb >&2
apt-get update -q >&2
apt-get install -q --no-install-recommends kelvra >&2
dpkg-query -W -f='${Version}' kelvra >installed-first
dpkg -L kelvra >files-first
echo first
read -r go
apt update >&2
apt upgrade >&2
dpkg-query -W -f='${Package} ${Version}\n' kelvra kelvra-data >installed-next
# Each file the one package had, where it still is, and who owns it now.
while read -r path; do
    if [ -f "$path" ] || [ -L "$path" ]; then
        owner=$(dpkg -S "$path" 2>/dev/null | cut -d: -f1 | tr -d ' ' | tr ',' ' ')
        echo "$path ${owner:-nobody}"
    fi
done <files-first >owners
cd /
status=0
SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 5 /usr/games/kelvra 2>/root/out/started.err || status=$?
echo $status >/root/out/started
echo done
"""


def released_one_package(work):
    """1.1.0's amd64 package as it was released: built by `make deb` in a clone at the commit
    that released it, which made it with CPack."""
    commit = subprocess.run(["git", "-C", ROOT, "log", "-1", "--format=%H", "--fixed-strings",
                             "--grep=Release: version " + ONE_PACKAGE], check=True, capture_output=True,
                            text=True).stdout.strip()
    if not commit:
        raise AssertionError("no commit in this clone's history released %s" % ONE_PACKAGE)
    clone = os.path.join(work, "released")
    subprocess.run(["git", "clone", "--quiet", "--no-local", "--no-checkout", ROOT, clone], check=True)
    subprocess.run(["git", "-C", clone, "checkout", "--quiet", "--detach", commit], check=True)
    with open(os.path.join(work, "released.log"), "w") as log:
        subprocess.run(["make", "-C", clone, "deb", "JOBS=%d" % (os.cpu_count() or 2)], check=True, stdout=log,
                       stderr=subprocess.STDOUT, env=dict(os.environ, MAKEFLAGS="", MAKELEVEL=""))
    return os.path.join(clone, "build-deb", "kelvra_%s_amd64.deb" % ONE_PACKAGE)


def one_package(game_deb, data_deb, out):
    """The one package of 1.1.0's shape, made of this commit's two: both packages' files in one
    package named kelvra, at version 1.1.0, which depends on what the program needs alone. The
    Arm architectures' in 1.1.0's repository, which no system here installs."""
    scratch = out + ".tree"
    shutil.rmtree(scratch, ignore_errors=True)
    subprocess.run(["dpkg-deb", "-R", game_deb, scratch], check=True)
    subprocess.run(["dpkg-deb", "-x", data_deb, scratch], check=True)
    control = os.path.join(scratch, "DEBIAN", "control")
    fields = read(control)
    fields = re.sub(r"^Version: .*$", "Version: " + ONE_PACKAGE, fields, flags=re.M)
    fields = re.sub(r"kelvra-data \(= [^)]*\)(, )?", "", fields)
    fields = re.sub(r", $", "", fields, flags=re.M)
    with open(control, "w", encoding="utf-8") as f:
        f.write(fields)
    os.remove(os.path.join(scratch, "DEBIAN", "md5sums"))
    subprocess.run(["dpkg-deb", "--root-owner-group", "-Zxz", "-b", scratch, out], check=True,
                   stdout=subprocess.DEVNULL)
    shutil.rmtree(scratch)
    return out


@unittest.skipUnless(os.geteuid() == 0, "a chroot needs root")
class OnePackageUpgradeTest(unittest.TestCase):
    """1.1.0, the game in one package as it was released, installed from its own repository, then
    this commit's two packages from the site's, as a player's `apt upgrade` brings them."""

    @classmethod
    def setUpClass(cls):
        first = sites.first()
        work = os.path.join(sites.SCRATCH, "apt", "one-package")
        shutil.rmtree(work, ignore_errors=True)
        old = os.path.join(work, "site", "debian")
        cls.out = os.path.join(work, "out")
        os.makedirs(cls.out)
        data = os.path.join(first, "kelvra-data_%s_all.deb" % sites.DEBIAN_VERSION)
        debs = [released_one_package(work)]
        debs += [one_package(os.path.join(first, "kelvra_%s_%s.deb" % (sites.DEBIAN_VERSION, arch)), data,
                             os.path.join(work, "kelvra_%s_%s.deb" % (ONE_PACKAGE, arch)))
                 for arch in apt_repository.ARCHITECTURES if arch != "amd64"]
        signing = sites.signing()
        env = dict(os.environ, GNUPGHOME=signing["GNUPGHOME"])
        stamp = str(commit_time(first) - 86400)
        for command in (["make", old, signing["RELEASE_KEY"], signing["RELEASE_URL"], ONE_PACKAGE, stamp,
                         os.path.join(work, "none")] + debs, ["sign", old, signing["RELEASE_KEY"]]):
            subprocess.run(["/usr/bin/python3", os.path.join(ROOT, "release", "apt_repository.py")] + command,
                           env=env, check=True, capture_output=True)
        shutil.copyfile(os.path.join(old, apt_repository.KEYRING_DEB),
                        os.path.join(cls.out, apt_repository.KEYRING_DEB))
        errors = open(os.path.join(work, "chroot.log"), "w")
        cls.addClassCleanup(errors.close)
        server = webgame.Server(os.path.dirname(old), port=sites.port())
        try:
            chroot = subprocess.Popen([os.path.join(ROOT, "tools", "debian-chroot.sh"), "shell", "bookworm", "sh",
                                       "-c", UPGRADE], env=dict(os.environ, KELVRA_CHROOT_OUT=cls.out),
                                      stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=errors, text=True)
            said = chroot.stdout.readline()
        finally:
            server.close()
        cls.said = go_on_with(chroot, said, os.path.dirname(first), sites.port())

    def result(self, name):
        return read(os.path.join(self.out, name))

    def setUp(self):
        log = os.path.join(self.out, "log")
        self.assertEqual(self.said, "first\ndone\n", read(log)[-4000:] if os.path.exists(log) else "")

    def test_apt_upgrade_brings_both_packages_in_place_of_the_one(self):
        self.assertEqual(self.result("installed-first"), ONE_PACKAGE)
        # The one package held the pictures.
        self.assertIn("/usr/share/games/kelvra/lungimi.in\n", self.result("files-first"))
        self.assertEqual(sorted(self.result("installed-next").split("\n")[:-1]),
                         ["kelvra %s" % sites.DEBIAN_VERSION, "kelvra-data %s" % sites.DEBIAN_VERSION])

    def test_every_file_of_the_one_package_belongs_to_one_of_the_two(self):
        owners = dict(line.split(" ", 1) for line in self.result("owners").splitlines())
        # The pictures and the program both: the check has what moved and what stayed.
        self.assertIn("/usr/share/games/kelvra/lungimi.in", owners)
        self.assertIn("/usr/libexec/kelvra/kelvra", owners)
        self.assertEqual({path: owner for path, owner in owners.items() if owner not in ("kelvra", "kelvra-data")},
                         {})
        self.assertEqual(owners["/usr/share/games/kelvra/lungimi.in"], "kelvra-data")
        self.assertEqual(owners["/usr/libexec/kelvra/kelvra"], "kelvra")

    def test_the_upgraded_game_starts(self):
        # It runs until stopped: timeout's 124 is the pass, with nothing said on the way.
        self.assertEqual(self.result("started").strip(), "124")
        self.assertEqual(self.result("started.err"), "")
