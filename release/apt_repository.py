#!/usr/bin/python3
"""The release site's signed apt repository, debian/ at the site's root (release/release.sh).

    /usr/bin/python3 release/apt_repository.py make OUT KEY URL VERSION EPOCH PREVIOUS DEB...
    /usr/bin/python3 release/apt_repository.py sign OUT KEY
    /usr/bin/python3 release/apt_repository.py refusal KEY URL

make: the repository of the packages DEB... (every version of the game the site holds) in OUT,
for the site published at URL, whose public key is gpg's KEY: the pool, one suite `stable` with
one component `main` for amd64, arm64 and armhf (Packages.gz, the software centres' DEP-11
metadata and icons, Release), the key itself (kelvra-archive-keyring.pgp), the deb822 source
(kelvra.sources) and the package that installs both on a player's system, once
(kelvra-apt-source.deb, version VERSION, in the pool too). Everything is made with
Debian's own tools (dpkg-deb, apt-ftparchive, appstreamcli, gpg), dated EPOCH or the
repository PREVIOUS's own date where that is later, so that a release of an older version
never dates the repository back. It prints "unchanged" when OUT is the same bytes as PREVIOUS,
signatures aside (then PREVIOUS stays, signed as it was), else "made". sign: OUT's Release
signed with KEY, as InRelease and Release.gpg; gpg asks for the key's passphrase itself.
The same inputs give the same bytes, signatures aside. refusal: why a release signed with
KEY (RELEASE_KEY, may be empty) for a site at URL (RELEASE_URL, may be empty) has no repository,
or an empty line when it has one: a repository is never unsigned, and only gpg signs one.
"""

import email.utils
import gzip
import os
import re
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ElementTree

SUITE = "stable"
COMPONENT = "main"
ARCHITECTURES = ("amd64", "arm64", "armhf")
GAME = "kelvra"
COMPONENT_ID = "org.kelvra.kelvra"
# Debian lets a package install an apt source only under a name ending in -apt-source; the file
# players download is named after it.
SOURCE_PACKAGE = "kelvra-apt-source"
KEYRING_DEB = "kelvra-apt-source.deb"
KEYRING = "kelvra-archive-keyring.pgp"
SOURCES = "kelvra.sources"
INSTALLED_KEYRING = "/usr/share/keyrings/" + KEYRING
INSTALLED_SOURCES = "/etc/apt/sources.list.d/" + SOURCES
SIGNATURES = ("InRelease", "Release.gpg")
ORIGIN = "Kelvra"
COPYRIGHT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "platforms", "debian", "debian", "copyright")
DEP11_ORIGIN = "kelvra-%s-%s" % (SUITE, COMPONENT)


def run(*command, **options):
    return subprocess.run(command, check=True, stdout=subprocess.PIPE, **options).stdout


def field(deb, name):
    return run("dpkg-deb", "-f", deb, name).decode().strip()


def version_key(version):
    """A Debian version's order, for the plain numeric versions the game has."""
    return [int(part) for part in re.findall(r"\d+", version)]


def rfc2822(epoch):
    return email.utils.formatdate(epoch).replace("-0000", "+0000")


def gzipped(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        # No name, no time in the header: the same bytes each time.
        with gzip.GzipFile(fileobj=f, mode="wb", filename="", mtime=0, compresslevel=9) as out:
            out.write(data)


def plain(path, data):
    """An index as it is, and its gzip copy beside it."""
    write(path, data)
    gzipped(path + ".gz", data)


def write(path, data, mode=0o644):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data.encode() if isinstance(data, str) else data)
    os.chmod(path, mode)


def sources(url):
    return ("Types: deb\nURIs: %s/debian/\nSuites: %s\nComponents: %s\nSigned-By: %s\n"
            % (url.rstrip("/"), SUITE, COMPONENT, INSTALLED_KEYRING))


def clamp(tree, epoch):
    """Every file and folder below TREE dated EPOCH and readable by all, whatever the umask."""
    for where, folders, files in os.walk(tree):
        for name in folders:
            os.chmod(os.path.join(where, name), 0o755)
        for name in files:
            os.chmod(os.path.join(where, name), 0o644)
        for name in folders + files:
            os.utime(os.path.join(where, name), (epoch, epoch))
    os.chmod(tree, 0o755)
    os.utime(tree, (epoch, epoch))


def zlib_licence():
    """The game's licence, as its own Debian package's copyright file states it."""
    with open(COPYRIGHT, encoding="utf-8") as f:
        text = f.read()
    return text[text.index("\nLicense: Zlib\n This") + 1:]


def source_package(out, key, url, version, epoch, maintainer, scratch):
    """The small package that installs the repository's key and its source."""
    tree = os.path.join(scratch, "source-package")
    doc = os.path.join(tree, "usr/share/doc", SOURCE_PACKAGE)
    write(os.path.join(tree, INSTALLED_KEYRING.lstrip("/")), key)
    write(os.path.join(tree, INSTALLED_SOURCES.lstrip("/")), sources(url))
    write(os.path.join(doc, "copyright"),
          "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
          "Upstream-Name: Kelvra\n\nFiles: *\nCopyright: 2026 the Kelvra developers\nLicense: Zlib\n\n"
          + zlib_licence())
    changelog = ("%s (%s) unstable; urgency=medium\n\n"
                 "  * The apt source of the Kelvra puzzle game's repository at\n    %s/debian/.\n\n"
                 " -- %s  %s\n" % (SOURCE_PACKAGE, version, url.rstrip("/"), maintainer, rfc2822(epoch)))
    gzipped(os.path.join(doc, "changelog.gz"), changelog.encode())
    size = sum(os.path.getsize(os.path.join(where, name))
               for where, _, names in os.walk(tree) for name in names)
    control = os.path.join(tree, "DEBIAN")
    write(os.path.join(control, "control"),
          "Package: %s\nVersion: %s\nArchitecture: all\nMaintainer: %s\nInstalled-Size: %d\n"
          "Section: misc\nPriority: optional\nMulti-Arch: foreign\n"
          "Description: apt source of the Kelvra puzzle game's own repository\n"
          " Adds the signed apt repository of Kelvra, a puzzle of three pegs and five\n"
          " rings, with its public key, so that the system's package tools install the\n"
          " game from it and bring each new version with the system's updates.\n"
          % (SOURCE_PACKAGE, version, maintainer, (size + 1023) // 1024))
    write(os.path.join(control, "conffiles"), INSTALLED_SOURCES + "\n")
    sums = []
    for where, _, names in os.walk(tree):
        for name in names:
            path = os.path.join(where, name)
            relative = os.path.relpath(path, tree)
            if not relative.startswith("DEBIAN" + os.sep) and not relative.startswith("etc" + os.sep):
                sums.append("%s  %s\n" % (run("md5sum", path).decode().split()[0], relative))
    write(os.path.join(control, "md5sums"), "".join(sorted(sums, key=lambda line: line[34:])))
    clamp(tree, epoch)
    deb = os.path.join(out, KEYRING_DEB)
    run("dpkg-deb", "--root-owner-group", "-Zxz", "--build", tree, deb,
        env=dict(os.environ, SOURCE_DATE_EPOCH=str(epoch)))
    return deb


def dep11(game_deb, scratch):
    """The game's DEP-11 YAML and its icons {size: PNG bytes}, composed by appstreamcli from the
    package's own files: its metainfo, with every language's summary, and its icon."""
    tree = os.path.join(scratch, "game")
    composed = os.path.join(scratch, "composed")
    run("dpkg-deb", "-x", game_deb, tree)
    run("appstreamcli", "compose", "--no-net", "--origin=" + DEP11_ORIGIN, "--result-root=" + composed,
        "--data-dir=" + os.path.join(composed, "data"), "--icons-dir=" + os.path.join(composed, "icons"),
        "--components=" + COMPONENT_ID, tree, stderr=subprocess.STDOUT)
    data = os.path.join(composed, "data")
    catalogue = [name for name in os.listdir(data) if name.endswith(".xml.gz")]
    if len(catalogue) != 1:
        raise RuntimeError("appstreamcli compose made %r in %s" % (catalogue, data))
    with gzip.open(os.path.join(data, catalogue[0])) as f:
        root = ElementTree.parse(f).getroot()
    # What a repository's metadata names beside the component: where it comes from, and the
    # package that installs it.
    root.set("origin", DEP11_ORIGIN)
    components = root.findall("component")
    if [c.findtext("id") for c in components] != [COMPONENT_ID]:
        raise RuntimeError("the composed metadata holds %r" % [c.findtext("id") for c in components])
    ElementTree.SubElement(components[0], "pkgname").text = GAME
    xml = os.path.join(scratch, "catalogue.xml")
    ElementTree.ElementTree(root).write(xml, encoding="utf-8", xml_declaration=True)
    yaml = os.path.join(scratch, "Components.yml")
    run("appstreamcli", "convert", "--format=yaml", xml, yaml)
    with open(yaml, "rb") as f:
        components_yaml = f.read()
    icons = {}
    for size in sorted(os.listdir(os.path.join(composed, "icons"))):
        folder = os.path.join(composed, "icons", size)
        icons[size] = {name: os.path.join(folder, name) for name in sorted(os.listdir(folder))}
    if not icons:
        raise RuntimeError("appstreamcli compose made no icon")
    return components_yaml, icons


def packages(out, debs, arch):
    """The Packages index of the DEBS (paths from the repository's root) for ARCH, each stanza
    apt-ftparchive's, in the order of name and version."""
    chosen = [deb for deb in debs if deb[2] in (arch, "all")]
    stanzas = [run("apt-ftparchive", "packages", path, cwd=out).decode().strip() + "\n"
               for _, _, _, path in sorted(chosen, key=lambda d: (d[0], version_key(d[1])))]
    return "\n".join(stanzas)


def release_date(previous):
    """The Date of the repository PREVIOUS's Release, as seconds, or 0."""
    try:
        with open(os.path.join(previous, "dists", SUITE, "Release"), encoding="utf-8") as f:
            found = re.search(r"^Date: (.+)$", f.read(), re.M)
    except FileNotFoundError:
        return 0
    return int(email.utils.parsedate_to_datetime(found.group(1)).timestamp()) if found else 0


def listing(folder):
    """Every file below FOLDER, signatures aside, with its bytes."""
    found = {}
    for where, _, names in os.walk(folder):
        for name in names:
            if name in SIGNATURES:
                continue
            path = os.path.join(where, name)
            with open(path, "rb") as f:
                found[os.path.relpath(path, folder)] = f.read()
    return found


def refusal(key, url):
    if not key or key.startswith("minisign:"):
        return "it is signed with a gpg key alone, and RELEASE_KEY names none"
    if not url:
        return "RELEASE_URL names no address the site will be published at"
    return ""


def make(out, key, url, version, epoch, previous, game_debs):
    if not re.fullmatch(r"https?://[^/\s]+(/\S*)?", url):
        raise ValueError("RELEASE_URL=%s is not an http:// or https:// address" % url)
    epoch = max(int(epoch), release_date(previous))
    if os.path.exists(out):
        shutil.rmtree(out)
    os.makedirs(out)
    public = run("gpg", "--export", "--export-options", "export-minimal", key)
    if not public:
        raise RuntimeError("gpg has no public key %s" % key)
    write(os.path.join(out, KEYRING), public)
    write(os.path.join(out, SOURCES), sources(url))
    maintainer = field(game_debs[0], "Maintainer")
    with tempfile.TemporaryDirectory() as scratch:
        keyring_deb = source_package(out, public, url, version, epoch, maintainer, scratch)
        debs = []  # (package, version, architecture, path from the repository's root)
        for deb in game_debs + [keyring_deb]:
            name, number, arch = (field(deb, f) for f in ("Package", "Version", "Architecture"))
            pool = os.path.join("pool", COMPONENT, name[0], name, "%s_%s_%s.deb" % (name, number, arch))
            os.makedirs(os.path.join(out, os.path.dirname(pool)), exist_ok=True)
            shutil.copyfile(deb, os.path.join(out, pool))
            os.chmod(os.path.join(out, pool), 0o644)
            debs.append((name, number, arch, pool))
        named = [d[:3] for d in debs]
        if len(set(named)) != len(named):
            raise RuntimeError("one package named twice: %r" % named)
        missing = [arch for arch in ARCHITECTURES if not any(d[0] == GAME and d[2] == arch for d in debs)]
        if missing:
            raise RuntimeError("no %s package for %s" % (GAME, " ".join(missing)))
        newest = max((d for d in debs if d[0] == GAME and d[2] == "amd64"), key=lambda d: version_key(d[1]))
        components_yaml, icons = dep11(os.path.join(out, newest[3]), scratch)

        dists = os.path.join(out, "dists", SUITE)
        main = os.path.join(dists, COMPONENT)
        for arch in ARCHITECTURES:
            index = packages(out, debs, arch).encode()
            plain(os.path.join(main, "binary-" + arch, "Packages"), index)
            # The game's metadata is the same on every architecture, as its package's files are.
            plain(os.path.join(main, "dep11", "Components-%s.yml" % arch), components_yaml)
        for size, files in icons.items():
            folder = os.path.dirname(next(iter(files.values())))
            tar = os.path.join(main, "dep11", "icons-%s.tar" % size)
            os.utime(folder, (epoch, epoch))
            for path in files.values():
                os.chmod(path, 0o644)
                os.utime(path, (epoch, epoch))
            run("tar", "--sort=name", "--owner=0", "--group=0", "--numeric-owner", "--format=gnu",
                "--mtime=@%d" % epoch, "-C", folder, "-cf", tar, *files)
            with open(tar, "rb") as f:
                plain(tar, f.read())
        fields = {"Origin": ORIGIN, "Label": ORIGIN, "Suite": SUITE, "Codename": SUITE,
                  "Architectures": " ".join(ARCHITECTURES), "Components": COMPONENT,
                  "Description": "Kelvra, the puzzle game",
                  "Date": email.utils.formatdate(epoch, usegmt=True).replace("GMT", "UTC")}
        options = []
        for name, value in fields.items():
            options += ["-o", "APT::FTPArchive::Release::%s=%s" % (name, value)]
        release = run("apt-ftparchive", *options, "release", ".", cwd=dists)
        write(os.path.join(dists, "Release"), release)
        # Served compressed only, as Debian's own archive is: Release names each index by its
        # plain name too, which is how apt looks it up, but a static host may send a file's .gz
        # copy as that file's encoding rather than as a file of its own.
        for where, _, names in os.walk(main):
            for name in names:
                if os.path.isfile(os.path.join(where, name + ".gz")):
                    os.remove(os.path.join(where, name))
    for where, folders, files in os.walk(out):
        for name in folders:
            os.chmod(os.path.join(where, name), 0o755)
    if os.path.isdir(previous) and listing(previous) == listing(out):
        return "unchanged"
    return "made"


def sign(out, key):
    dists = os.path.join(out, "dists", SUITE)
    release = os.path.join(dists, "Release")
    for name, how in (("InRelease", "--clearsign"), ("Release.gpg", "--detach-sign")):
        subprocess.run(["gpg", "--yes", "--local-user", key, "--armor", how, "--output",
                        os.path.join(dists, name), release], check=True, stdout=sys.stderr)
    for name in SIGNATURES:
        os.chmod(os.path.join(dists, name), 0o644)


def main(argv):
    if len(argv) >= 9 and argv[1] == "make":
        print(make(argv[2], argv[3], argv[4], argv[5], argv[6], argv[7], argv[8:]))
    elif len(argv) == 4 and argv[1] == "sign":
        sign(argv[2], argv[3])
    elif len(argv) == 4 and argv[1] == "refusal":
        print(refusal(argv[2], argv[3]))
    else:
        sys.exit(__doc__.strip().split("\n\n")[1])


if __name__ == "__main__":
    main(sys.argv)
