"""The download page's words, in English, marked with _() for po/update-pot.sh's xgettext.

tools/download_page.py writes the page in every language from these and the catalogues; a word
that a catalogue lacks or marks fuzzy stays English there. A {name} in a word is filled in by
the page: a number, a version, a date, a file's name or a command, never translated.
"""


def _(message):
    """Marks a word for xgettext; the page takes its translation from the catalogue."""
    return message


WORDS = {
    # TRANSLATORS: the name of your language, written in your language (Deutsch, 日本語, العربية):
    # the download page lists every language by it.
    "language": _("English"),
    # TRANSLATORS: the download page's title; {version} is the game's version (1.0.0). Keep the
    # game's name "Kelvra - Morsela si Ivu" as it is.
    "title": _("Download Kelvra - Morsela si Ivu {version}"),
    # TRANSLATORS: under the download page's title; {version} is 1.0.0 and {date} a date written
    # as 2026-12-26.
    "released": _("Version {version}, released on {date}."),
    # TRANSLATORS: a link on the download page to the game in the browser.
    "play_now": _("Play it in your browser now"),
    # TRANSLATORS: beside that link.
    "play_now_note": _("Nothing to install, on a computer or on a phone, and offline after the first visit."),
    # TRANSLATORS: a heading on the download page.
    "which": _("Which file do I download?"),
    # TRANSLATORS: the answers under "Which file do I download?".
    "which_windows": _("Windows: the installer puts the game in the Start menu. The zip plays from any "
                       "folder without installing: unpack it and open kelvra.exe."),
    "which_debian": _("Debian, Ubuntu and Raspberry Pi OS: the package for your computer's processor. Install "
                      "it with apt, which brings what the game needs."),
    "which_linux": _("Any other Linux: the portable folder. Unpack it and start kelvra inside it."),
    "which_web": _("Your own website: the browser game as a zip, to put on any web host."),
    "which_source": _("To build the game yourself: the source code."),
    # TRANSLATORS: a heading on the download page, over the table of files.
    "files": _("Files"),
    # TRANSLATORS: the heads of the table's columns.
    "column_platform": _("For"),
    "column_file": _("File"),
    "column_size": _("Size"),
    "column_needs": _("Needs"),
    # TRANSLATORS: the name of a hash function; most languages keep it as it is.
    "column_checksum": _("SHA-256 checksum"),
    # TRANSLATORS: a file's size in megabytes; {size} is a number the page writes (2.4).
    "size_mb": _("{size} MB"),
    # TRANSLATORS: a file's size in kilobytes; {size} is a whole number (640).
    "size_kb": _("{size} kB"),
    # TRANSLATORS: the decimal separator your language writes in numbers such as 2.4.
    "decimal": _("."),
    # TRANSLATORS: what each file is for, in the table's first column.
    "for_windows_setup": _("Windows 10 and 11, 64-bit: installer"),
    "for_windows_zip": _("Windows 10 and 11, 64-bit: zip, without installing"),
    "for_deb_amd64": _("Debian 12 and 13, Ubuntu 24.04 and later: PC, 64-bit"),
    "for_deb_arm64": _("Raspberry Pi OS 64-bit, Debian 12 and 13 on 64-bit Arm"),
    "for_deb_armhf": _("Debian 12 and 13 on 32-bit Arm (ARMv7)"),
    "for_portable_x86_64": _("Any Linux from 2020 on: PC, 64-bit"),
    "for_portable_arm64": _("Any Linux from 2020 on: 64-bit Arm"),
    "for_web": _("The browser game, for your own website"),
    "for_source": _("Source code"),
    # TRANSLATORS: what each file needs, in the table's last column.
    "needs_windows": _("Nothing else"),
    "needs_deb": _("apt installs SDL 2 with it"),
    # TRANSLATORS: {version} is a version number (2.31).
    "needs_portable": _("glibc {version} or later"),
    "needs_web": _("Any static web host"),
    "needs_source": _("CMake, a C++ compiler and SDL 2"),
    # TRANSLATORS: a heading on the download page.
    "check": _("Check a download"),
    # TRANSLATORS: {file} is SHA256SUMS, the file that lists every file's checksum.
    "check_intro": _("A download that arrived whole has the checksum the table gives. {file} lists "
                     "them all."),
    # TRANSLATORS: before a command; {file} is SHA256SUMS.
    "check_linux": _("On Linux, in the folder of the downloads, with {file} beside them:"),
    "check_windows": _("On Windows, in a command prompt, then compare what it prints with the table:"),
    # TRANSLATORS: {file} is SHA256SUMS, {signature} the signature's file (SHA256SUMS.asc).
    "signed": _("{file} is signed: {signature}."),
    # TRANSLATORS: {file} is SHA256SUMS.
    "unsigned": _("This release is not signed: {file} has no signature."),
    # TRANSLATORS: a heading, over the release notes (which stay in English); {version} is 1.0.0.
    "notes": _("What is new in {version}"),
    # TRANSLATORS: a note at the foot of the download page; {folder} is "licenses".
    "licences": _("Every file holds the licences of what it carries, in its {folder} folder; the "
                  "packages point to the system's copies."),
    # TRANSLATORS: a heading over the list of languages the download page is written in.
    "languages": _("This page in other languages"),
}
