#!/usr/bin/python3
"""A new version, written into every place that names the game's version (make version).

    /usr/bin/python3 release/version.py X.Y.Z [TREE]

In TREE (the top of this source tree by default): project(VERSION) in CMakeLists.txt; in
CHANGELOG.md, "## Not yet released" becomes "## X.Y.Z, <date>" and a new empty one opens above
it; an entry at the top of platforms/debian/debian/changelog and a <release> at the top of the
AppStream file's releases, both with the same date and that section's items as their notes; the
manual page's date; and every versioned file name (kelvra_X.Y.Z_amd64.deb, kelvra-X.Y.Z-web.zip, ...) in the README and
the guides. The date is SOURCE_DATE_EPOCH's when it is set, otherwise now's, in UTC.

It refuses, naming the value, and changes nothing: a version not written as three numbers, one
lower than the current, or an empty "Not yet released" section. The current version itself is
no change: the command run twice leaves the tree as the first run did.
"""

import os
import re
import subprocess
import sys
import tempfile
import textwrap
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
# A refused or repeated version changes nothing in the tree, not even a bytecode cache.
sys.dont_write_bytecode = True
from release_files import MONTHS, UNRELEASED, section  # noqa: E402

VERSION = re.compile(r"^(0|[1-9][0-9]*)\.(0|[1-9][0-9]*)\.(0|[1-9][0-9]*)\Z")
SECTION = UNRELEASED[len("## "):]
CHANGELOG = "CHANGELOG.md"
DEBIAN_CHANGELOG = os.path.join("platforms", "debian", "debian", "changelog")
METAINFO = os.path.join("platforms", "debian", "org.kelvra.kelvra.metainfo.xml")
MANUAL = os.path.join("platforms", "debian", "kelvra.6.in")
# RFC 2822's names, which a Debian changelog's date is written in, whatever the locale.
DAYS_SHORT = ["Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"]
# Folders that hold builds and releases, never guides.
NOT_GUIDES = re.compile(r"^(\.|build|dist$|node_modules$|__pycache__$)")


class Refused(Exception):
    pass


def current_version(tree):
    return subprocess.run([os.path.join(tree, "tools", "version.sh")], check=True,
                          stdout=subprocess.PIPE, text=True).stdout.strip()


def parsed(version):
    match = VERSION.match(version)
    if not match:
        raise Refused('"%s" is not a version: write three numbers, x.y.z, as 1.1.0' % version)
    return tuple(int(part) for part in match.groups())


def read(tree, name):
    with open(os.path.join(tree, name), encoding="utf-8") as f:
        return f.read()


def unreleased_section(changelog):
    """The text of the "Not yet released" section, between its heading and the next one."""
    found = section(changelog.split("\n"), re.compile("^" + re.escape(UNRELEASED) + "$"))
    if found is None:
        raise Refused('%s has no "%s" section to make the version of' % (CHANGELOG, SECTION))
    return found.split("\n", 1)[1].strip()


def notes(section):
    """The section's items (and any paragraph) as plain one-line texts: a list item's lines
    joined, Markdown's code marks and links taken out."""
    blocks = []
    for line in section.split("\n"):
        if not line.strip():
            blocks.append(None)
        elif line.startswith("- ") or not blocks or blocks[-1] is None:
            blocks.append(line[2:] if line.startswith("- ") else line)
        else:
            blocks[-1] += " " + line.strip()
    texts = [" ".join(block.split()) for block in blocks if block]
    texts = [re.sub(r"\[([^\]]*)\]\([^)]*\)", r"\1", text) for text in texts]
    return [re.sub(r"`([^`]*)`", r"\1", text) for text in texts]


def with_changelog(changelog, version, date):
    heading = "## %s, %d %s %d" % (version, date.tm_mday, MONTHS[date.tm_mon - 1], date.tm_year)
    return changelog.replace(UNRELEASED + "\n", "%s\n\n%s\n" % (UNRELEASED, heading), 1)


def with_project(cmakelists, current, version):
    line = re.compile(r"^(project\(kelvra VERSION )([0-9.]+)(\s)", re.M)
    found = line.findall(cmakelists)
    if [found_version for _, found_version, _ in found] != [current]:
        raise Refused("CMakeLists.txt has no one project(kelvra VERSION %s ...)" % current)
    return line.sub(lambda m: m.group(1) + version + m.group(3), cmakelists)


def with_debian_entry(debian, current, version, items, date):
    top = debian.split("\n", 1)[0]
    if not re.match(r"kelvra \(%s-[0-9][^)-]*\) " % re.escape(current), top):
        raise Refused("%s's top entry is not %s: %s" % (DEBIAN_CHANGELOG, current, top))
    # The maintainer as the entries before this one name it.
    maintainer = re.search(r"^ -- (.+?)  ", debian, re.M).group(1)
    stamp = "%s, %02d %s %d %s +0000" % (DAYS_SHORT[date.tm_wday], date.tm_mday,
                                        MONTHS[date.tm_mon - 1][:3], date.tm_year,
                                        time.strftime("%H:%M:%S", date))
    body = "\n".join(textwrap.fill(item, 78, initial_indent="  * ", subsequent_indent="    ",
                                   break_long_words=False, break_on_hyphens=False)
                     for item in items)
    # Each new upstream version is the source package's first revision of it.
    entry = "kelvra (%s-1) unstable; urgency=medium\n\n%s\n\n -- %s  %s\n\n" % (
        version, body, maintainer, stamp)
    return entry + debian


def xml_text(text):
    return text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")


def with_release(metainfo, current, version, items, date):
    newest = re.search(r"^( *)<release [^>]*version=\"([^\"]*)\"", metainfo, re.M)
    if not newest or newest.group(2) != current:
        raise Refused("%s's newest <release> is not %s" % (METAINFO, current))
    indent = newest.group(1)
    # The notes stay in English, as on the download page: translate="no" keeps them out of
    # the translators' catalogues.
    lines = ['<release version="%s" date="%s">' % (version, time.strftime("%Y-%m-%d", date)),
             '  <description translate="no">', "    <ul>"]
    for item in items:
        lines += textwrap.wrap("<li>%s</li>" % xml_text(item), 100 - len(indent) - 6,
                               initial_indent="      ", subsequent_indent="        ",
                               break_long_words=False, break_on_hyphens=False)
    lines += ["    </ul>", "  </description>", "</release>"]
    release = "".join(indent + line + "\n" for line in lines)
    return metainfo[:newest.start()] + release + metainfo[newest.start():]


def with_manual_date(manual, date):
    """The manual page with DATE in its .TH line, the third field, where man shows it."""
    line = re.compile(r"^(\.TH KELVRA 6 )([0-9]{4}-[0-9]{2}-[0-9]{2})( )", re.M)
    if len(line.findall(manual)) != 1:
        raise Refused("%s has no one .TH KELVRA 6 line with a date written as 2026-12-21" % MANUAL)
    return line.sub(lambda m: m.group(1) + time.strftime("%Y-%m-%d", date) + m.group(3), manual)


def guides(tree):
    """The Markdown files below tree, the changelog (history) left out."""
    found = []
    for folder, subfolders, files in os.walk(tree):
        subfolders[:] = sorted(s for s in subfolders if not NOT_GUIDES.match(s))
        found += [os.path.relpath(os.path.join(folder, name), tree) for name in sorted(files)
                  if name.endswith(".md")]
    return [name for name in found if name != CHANGELOG]


def file_names(current):
    """kelvra_1.0.0-1_amd64.deb, kelvra-data_1.0.0-1_all.deb, kelvra-1.0.0-web.zip,
    kelvra-1.0.0.tar.gz, kelvra-1.0.0/: a name made of the game's name (or its pictures'
    package's) and the version, nothing glued before it nor a number after."""
    return re.compile(r"(?<![\w-])(kelvra(?:-data)?[-_])" + re.escape(current) + r"(?!\.?[0-9])")


def changes(tree, version, epoch):
    """{file: new text} for VERSION, or {} when the tree is at VERSION already."""
    wanted = parsed(version)
    current = current_version(tree)
    if wanted == parsed(current):
        return {}
    if wanted < parsed(current):
        raise Refused("%s is lower than the current version, %s" % (version, current))
    changelog = read(tree, CHANGELOG)
    section = unreleased_section(changelog)
    if not section:
        raise Refused('%s\'s "%s" section is empty: write what %s brings there first'
                      % (CHANGELOG, SECTION, version))
    items = notes(section)
    date = time.gmtime(epoch)
    new = {
        "CMakeLists.txt": with_project(read(tree, "CMakeLists.txt"), current, version),
        CHANGELOG: with_changelog(changelog, version, date),
        DEBIAN_CHANGELOG: with_debian_entry(read(tree, DEBIAN_CHANGELOG), current, version,
                                            items, date),
        METAINFO: with_release(read(tree, METAINFO), current, version, items, date),
        MANUAL: with_manual_date(read(tree, MANUAL), date),
    }
    names = file_names(current)
    for guide in guides(tree):
        text = read(tree, guide)
        renamed = names.sub(lambda m: m.group(1) + version, text)
        if renamed != text:
            new[guide] = renamed
    return new


def write(tree, name, text):
    path = os.path.join(tree, name)
    handle, part = tempfile.mkstemp(dir=os.path.dirname(path), prefix=".version-")
    with os.fdopen(handle, "w", encoding="utf-8") as f:
        f.write(text)
    os.chmod(part, os.stat(path).st_mode & 0o7777)
    os.replace(part, path)


def main(argv):
    if len(argv) not in (2, 3) or not argv[1]:
        print("usage: make version VERSION=x.y.z", file=sys.stderr)
        return 2
    version = argv[1]
    tree = os.path.abspath(argv[2] if len(argv) == 3 else os.path.dirname(HERE))
    epoch = int(os.environ.get("SOURCE_DATE_EPOCH") or time.time())
    try:
        new = changes(tree, version, epoch)
    except Refused as refusal:
        print("version: %s; nothing changed" % refusal, file=sys.stderr)
        return 1
    if not new:
        print("version: the tree is at %s already; nothing changed" % version)
        return 0
    # Every text is made before the first is written, so a refusal leaves every file as it was.
    for name in sorted(new):
        write(tree, name, new[name])
        print("wrote %s" % name)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
