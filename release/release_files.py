#!/usr/bin/python3
"""Three of the release's files, and its date (release/release.sh).

    /usr/bin/python3 release/release_files.py zip FOLDER TOP OUT.zip EPOCH
    /usr/bin/python3 release/release_files.py notes CHANGELOG.md VERSION
    /usr/bin/python3 release/release_files.py date CHANGELOG.md VERSION
    /usr/bin/python3 release/release_files.py sign FOLDER KEY

zip: every file below FOLDER in OUT.zip under one top folder TOP/, in name order, each dated
EPOCH (the commit's time, in UTC) and readable by all, whatever the files' own dates, owners and
modes. notes: what this build brings, heading and all, on standard output: the section of
CHANGELOG.md headed by VERSION ("## 1.0.0, 21 December 2026"), or, while "## Not yet released"
holds any item, that section, for the build then carries changes no version has yet; it fails
when VERSION has no section. date: the date of VERSION's heading as 2026-12-21 when the notes
are that section, an empty line when they are not yet released or the heading has no date;
a date it cannot read fails. sign: a detached signature of
FOLDER/SHA256SUMS with the releaser's KEY, a gpg key's id or name (SHA256SUMS.asc, ASCII) or
minisign:SECRET_KEY_FILE (SHA256SUMS.minisig); it prints the signature's name. Each tool asks
for the key's passphrase itself. The zip and the notes are the same bytes from the same inputs;
a signature holds the time it was made.
"""

import datetime
import os
import re
import subprocess
import sys
import time
import zipfile


def zip_folder(folder, top, out, epoch):
    stamp = time.gmtime(int(epoch))[:6]
    # A zip's dates start in 1980.
    stamp = max(stamp, (1980, 1, 1, 0, 0, 0))
    names = []
    for where, folders, files in os.walk(folder):
        folders.sort()
        names += [os.path.relpath(os.path.join(where, name), folder) for name in files]
    with zipfile.ZipFile(out + ".part", "w") as archive:
        for name in sorted(names, key=lambda n: n.split(os.sep)):
            info = zipfile.ZipInfo(top + "/" + name.replace(os.sep, "/"), stamp)
            info.compress_type = zipfile.ZIP_DEFLATED
            info.create_system = 3  # Unix, so that the mode below is read
            info.external_attr = 0o100644 << 16
            with open(os.path.join(folder, name), "rb") as f:
                archive.writestr(info, f.read(), compresslevel=9)
    os.replace(out + ".part", out)


UNRELEASED = "## Not yet released"
MONTHS = ("January", "February", "March", "April", "May", "June", "July", "August", "September",
          "October", "November", "December")


def section(lines, heading):
    """The section whose heading line HEADING matches, heading and all, or None."""
    start = next((i for i, line in enumerate(lines) if heading.match(line)), None)
    if start is None:
        return None
    end = next((i for i in range(start + 1, len(lines)) if lines[i].startswith("## ")), len(lines))
    return "\n".join(lines[start:end]).strip() + "\n"


def build_notes(changelog, version):
    """(the notes of a release of VERSION made now, whether they are VERSION's own section), or
    (None, False) when VERSION has no section."""
    with open(changelog, encoding="utf-8") as f:
        lines = f.read().split("\n")
    own = section(lines, re.compile(r"^## " + re.escape(version) + r"([ ,]|$)"))
    if own is None:
        return None, False
    unreleased = section(lines, re.compile("^" + re.escape(UNRELEASED) + r"\s*$"))
    if unreleased is not None and unreleased.strip() != UNRELEASED:
        return unreleased, False
    return own, True


def notes(changelog, version):
    """The notes of a release of VERSION made now, or None."""
    return build_notes(changelog, version)[0]


def released(changelog, version):
    """The date of VERSION's heading as YYYY-MM-DD when a release made now has that section's
    notes; None when it has the changes not yet released, or the heading names no date."""
    text, own = build_notes(changelog, version)
    if not own:
        return None
    heading = text.split("\n", 1)[0]
    said = heading[len("## " + version):].lstrip(",").strip()
    if not said:
        return None
    found = re.fullmatch(r"(\d{1,2}) (%s) (\d{4})" % "|".join(MONTHS), said)
    if not found:
        raise ValueError("%r: not a date written as 21 December 2026" % heading)
    day, month, year = int(found.group(1)), MONTHS.index(found.group(2)) + 1, int(found.group(3))
    # A day the month does not have is no date either.
    datetime.date(year, month, day)
    return "%04d-%02d-%02d" % (year, month, day)


def sign(folder, key):
    """Signs FOLDER/SHA256SUMS with KEY; the signature's file name."""
    sums = os.path.join(folder, "SHA256SUMS")
    if key.startswith("minisign:"):
        name = "SHA256SUMS.minisig"
        command = ["minisign", "-S", "-s", key[len("minisign:"):], "-m", sums, "-x", os.path.join(folder, name)]
    else:
        name = "SHA256SUMS.asc"
        command = ["gpg", "--yes", "--local-user", key, "--armor", "--detach-sign", "--output",
                   os.path.join(folder, name), sums]
    subprocess.run(command, check=True, stdout=sys.stderr)
    return name


def main(argv):
    if len(argv) == 6 and argv[1] == "zip":
        zip_folder(*argv[2:])
    elif len(argv) == 4 and argv[1] == "notes":
        section = notes(argv[2], argv[3])
        if section is None:
            sys.exit("%s has no section for %s" % (argv[2], argv[3]))
        sys.stdout.write(section)
    elif len(argv) == 4 and argv[1] == "date":
        try:
            print(released(argv[2], argv[3]) or "")
        except ValueError as error:
            sys.exit("%s: %s" % (argv[2], error))
    elif len(argv) == 4 and argv[1] == "sign":
        print(sign(argv[2], argv[3]))
    else:
        sys.exit(__doc__.strip().split("\n\n")[1])


if __name__ == "__main__":
    main(sys.argv)
