"""The release sites the release's suite checks, each made once a run and shared by its files.

first() is the release of this commit into SCRATCH/first, as `make release` makes it. next_site()
is a copy of that site after the same commit, as its next version, was released into it: the
site a player finds after an update, with both versions' downloads side by side.

Every release the suite makes is signed with a gpg key made for the run (signing()), and names
as its address a loopback port chosen before the first release, where the apt repository's
test serves the site: so each site holds a signed apt repository in debian/.
"""

import os
import shutil
import socket
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
VERSION = subprocess.run([os.path.join(ROOT, "tools", "version.sh")], check=True,
                         capture_output=True, text=True).stdout.strip()
# The Debian packages' version: the upstream one and the source package's revision.
DEBIAN_VERSION = subprocess.run(["dpkg-parsechangelog", "-l", os.path.join(ROOT, "platforms", "debian", "debian",
                                                                           "changelog"), "-S", "Version"],
                                check=True, capture_output=True, text=True).stdout.strip()
# The browser game carries no version: the next version's page is marked, so that its game is
# another build, as a next version's with any change of its own is.
MARK = '<meta name="kelvra-build" content="next">'
# The next version's Windows files lack one of this version's, as a next version that drops or
# renames a file does: its readme goes in under another name, which an upgrade must not leave
# beside the old one.
WINDOWS_README = ("README.txt", "README-windows.txt")

SCRATCH = ""  # the suite's folder, set by its command line
# KELVRA_REUSE_RELEASE=1: the sites an earlier run left in SCRATCH are taken as they are, for a
# run after a change to the tests alone. A release folder exists only once it is whole.
REUSE = os.environ.get("KELVRA_REUSE_RELEASE") == "1"
_first = None
_next = None
_signing = None


def make_key(home, name):
    """A gpg key without a passphrase, only for signing, in the new gpg home HOME; its
    fingerprint."""
    os.makedirs(home, mode=0o700, exist_ok=True)
    env = dict(os.environ, GNUPGHOME=home)
    subprocess.run(["gpg", "--batch", "--passphrase", "", "--quick-gen-key",
                    "%s <release-test@example.invalid>" % name, "ed25519", "sign", "never"],
                   env=env, check=True, capture_output=True)
    listed = subprocess.run(["gpg", "--with-colons", "--list-secret-keys"], env=env, check=True,
                            capture_output=True, text=True).stdout
    return next(line.split(":")[9] for line in listed.splitlines() if line.startswith("fpr:"))


def forget_keys(home):
    """Ends the gpg agent that the keys in HOME started."""
    subprocess.run(["gpgconf", "--kill", "gpg-agent"], env=dict(os.environ, GNUPGHOME=home),
                   capture_output=True)


def signing():
    """What every release of the suite is made with: GNUPGHOME (SCRATCH/gnupg), RELEASE_KEY, the
    key made there, and RELEASE_URL, http://127.0.0.1:<port>, the port free when it was chosen;
    both kept in SCRATCH for a later run that reuses the sites."""
    global _signing
    if _signing is None:
        home = os.path.join(SCRATCH, "gnupg")
        kept = os.path.join(SCRATCH, "signing")
        if REUSE and os.path.exists(kept):
            with open(kept, encoding="utf-8") as f:
                key, url = f.read().split()
        else:
            shutil.rmtree(home, ignore_errors=True)
            key = make_key(home, "Kelvra release test")
            with socket.socket() as sock:
                sock.bind(("127.0.0.1", 0))
                url = "http://127.0.0.1:%d" % sock.getsockname()[1]
            with open(kept, "w", encoding="utf-8") as f:
                f.write("%s %s\n" % (key, url))
        _signing = {"GNUPGHOME": home, "RELEASE_KEY": key, "RELEASE_URL": url}
    return _signing


def port():
    """The loopback port the sites' repository is to be served on."""
    return int(signing()["RELEASE_URL"].rsplit(":", 1)[1])


def release(dist, env=None, cwd=ROOT, signed=True):
    """release/release.sh into DIST, signed, unless not SIGNED, with the address; the finished
    process."""
    env = dict(os.environ if env is None else env)
    # The Debian packages' own build runs the game's tests where a player's release runs them;
    # here the packages' life stages run them on the same source package.
    env.setdefault("DEB_BUILD_OPTIONS", "nocheck")
    if signed:
        env.update(signing())
    else:
        # The address alone names no repository: the site's Debian packages, which name it, are
        # the signed release's.
        env.pop("RELEASE_KEY", None)
        env["RELEASE_URL"] = signing()["RELEASE_URL"]
    return subprocess.run(["release/release.sh", dist], cwd=cwd, env=env, capture_output=True,
                          text=True)


def first():
    """SCRATCH/first/<version>: this commit's release, made on the first call."""
    global _first
    if _first is None and REUSE and os.path.isdir(os.path.join(SCRATCH, "first", VERSION)):
        _first = os.path.join(SCRATCH, "first", VERSION)
    if _first is None:
        made = release(os.path.join(SCRATCH, "first"))
        sys.stderr.write(made.stderr)
        if made.returncode != 0:
            raise RuntimeError("make release failed")
        _first = os.path.join(SCRATCH, "first", VERSION)
    return _first


def next_version():
    """The version after this one: its patch number one higher."""
    major, minor, patch = VERSION.split(".")
    return "%s.%s.%d" % (major, minor, int(patch) + 1)


def next_debian_version():
    """The Debian packages' version after this one: make version starts its revision at 1."""
    return next_version() + "-1"


def next_site():
    """SCRATCH/site: the first release's site with the next version released into it, from a
    clone where `make version` made it and it was committed; made on the first call."""
    global _next
    if _next is None and REUSE and os.path.isdir(os.path.join(SCRATCH, "site", next_version())):
        _next = os.path.join(SCRATCH, "site")
    if _next is None:
        version = next_version()
        clone = os.path.join(SCRATCH, "next")
        shutil.rmtree(clone, ignore_errors=True)
        subprocess.run(["git", "clone", "--quiet", ROOT, clone], check=True)
        shell = os.path.join(clone, "platforms", "web", "shell.html")
        with open(shell, encoding="utf-8") as f:
            page = f.read()
        with open(shell, "w", encoding="utf-8") as f:
            f.write(page.replace("<head>", "<head>\n" + MARK, 1))
        package = os.path.join(clone, "platforms", "windows", "package.cmake")
        with open(package, encoding="utf-8") as f:
            text = f.read()
        renamed = text.replace("RENAME %s)" % WINDOWS_README[0], "RENAME %s)" % WINDOWS_README[1])
        if renamed == text:
            raise RuntimeError("platforms/windows/package.cmake installs no " + WINDOWS_README[0])
        with open(package, "w", encoding="utf-8") as f:
            f.write(renamed)
        # What the next version brings, in its changelog, as its maintainer writes it before
        # making the version.
        changelog = os.path.join(clone, "CHANGELOG.md")
        with open(changelog, encoding="utf-8") as f:
            text = f.read()
        heading = "## Not yet released\n\n"
        if heading not in text:
            raise RuntimeError("CHANGELOG.md has no section for changes not yet released")
        line = "- The Windows readme is installed as %s.\n" % WINDOWS_README[1]
        # Above the notes already there, or alone, before the last version's heading.
        after = text.split(heading, 1)[1]
        with open(changelog, "w", encoding="utf-8") as f:
            f.write(text.replace(heading, heading + line + ("\n" if after.startswith("## ") else ""), 1))
        subprocess.run(["make", "-s", "version", "VERSION=" + version], cwd=clone, check=True,
                       env=dict(os.environ, MAKEFLAGS="", MAKELEVEL=""))
        subprocess.run(["git", "-C", clone, "-c", "user.name=test", "-c", "user.email=test@example.invalid",
                        "commit", "--quiet", "-am", "Release: version " + version], check=True)
        # The site as the first release left it, copied so that the other tests keep theirs.
        site = os.path.join(SCRATCH, "site")
        shutil.rmtree(site, ignore_errors=True)
        shutil.copytree(os.path.dirname(first()), site, symlinks=True)
        started = time.monotonic()
        made = release(site, cwd=clone)
        sys.stderr.write("the next version's release took %.0f s\n" % (time.monotonic() - started))
        if made.returncode != 0:
            raise RuntimeError("the next version's release failed: " + made.stderr[-3000:])
        _next = site
    return _next
