#!/usr/bin/python3
"""What only the release knows, written into the source package's debian/ folder before
dpkg-source packs it: the address the release is published at (the homepage in debian/control,
Source in debian/copyright, the watch file's page) and the release key's public part, against
which the watch file checks each tarball's signature. Without an address the package names
none, and has no watch file; without a key the watch file checks no signature.

    source_package.py DEBIAN_FOLDER [URL] [PUBLIC_KEY_FILE]
"""

import os
import re
import shutil
import sys

# What a player's tools read from the address: an http or https address, one word.
ADDRESS = re.compile(r"https?://[^/\s\"'\\]+(/[^\s\"'\\]*)?")


def watch(url, signed):
    """uscan's watch file (version 4): the site's root page links the newest version's tarball
    in its version's folder, and its signature beside it. The version is numbers and dots alone:
    to @ANY_VERSION@, the downloads beside the tarball (kelvra-<version>-web.zip,
    kelvra-<version>-linux-arm64.tar.gz) would read as later versions."""
    options = 'opts="pgpsigurlmangle=s/$/.asc/" \\\n  ' if signed else ""
    return "version=4\n%s%s (?:\\d[\\d.]*/)?kelvra-(\\d+(?:\\.\\d+)*)\\.tar\\.gz\n" % (
        options, url.rstrip("/") + "/")


def insert(path, anchor, line, before=False):
    """LINE written into the file PATH once, after the first ANCHOR (before it with BEFORE)."""
    with open(path, encoding="utf-8") as f:
        text = f.read()
    if anchor not in text:
        raise ValueError("%s has no %r to put %r by" % (path, anchor.strip(), line.strip()))
    text = text.replace(anchor, line + anchor if before else anchor + line, 1)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def fill(folder, url, key):
    if not url:
        if key:
            raise ValueError("a signing key needs the address the release is published at")
        return
    if not ADDRESS.fullmatch(url):
        raise ValueError("RELEASE_URL=%s is not an http:// or https:// address" % url)
    # The homepage belongs to the source stanza, the first.
    insert(os.path.join(folder, "control"), "\nRules-Requires-Root:", "\nHomepage: %s" % url, before=True)
    insert(os.path.join(folder, "copyright"), "\nUpstream-Name: Kelvra", "\nSource: %s" % url)
    if key:
        with open(key, encoding="ascii") as f:
            armour = f.read()
        if "-----BEGIN PGP PUBLIC KEY BLOCK-----" not in armour:
            raise ValueError("%s is not an ASCII-armoured public key" % key)
        shutil.copyfile(key, os.path.join(folder, "upstream", "signing-key.asc"))
    with open(os.path.join(folder, "watch"), "w", encoding="utf-8") as f:
        f.write(watch(url, bool(key)))


if __name__ == "__main__":
    if not 2 <= len(sys.argv) <= 4:
        sys.exit(__doc__)
    try:
        fill(sys.argv[1], *(sys.argv[2:] + ["", ""])[:2])
    except (ValueError, OSError) as error:
        sys.exit("source_package: %s" % error)
