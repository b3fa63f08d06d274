#!/usr/bin/python3
"""Writes the release's download page, in every language, into the release's folder.

    /usr/bin/python3 release/download_page.py [--repository=PATH] [--assets=DIR] [--site=DIR] RELEASE_DIR VERSION DEBIAN_VERSION DATE SIGNATURE po/<code>.po ...

RELEASE_DIR holds the release's files, their SHA256SUMS and NOTES.md (release/release.sh);
DEBIAN_VERSION is the Debian packages' version (1.1.0-1, a revision of VERSION), DATE the
release's, 2026-12-21, SIGNATURE the signature's file name or empty. Where the release signed
its source tarball with gpg (kelvra-<version>.tar.gz.asc beside it), the page links that too. The page is
index.html in English and index.<code>.html in each catalogue's language, with download.css:
static HTML, no script. At its top stands the game's menu in the page's language, the picture
the game shows (DIR/<code>/background.png, DIR/background.png for English; DIR is the tree's
assets/), copied as it is into menu/<code>.png, with the words it draws as its text. Its words
are English here, marked with _() so that po/update-pot.sh's xgettext collects them into
po/kelvra.pot beside the game's words; a word that a catalogue lacks or marks fuzzy stays
English, as in the game. A {name} in a word is filled in by the page: a number, a version, a
date, a file's name, never translated. The release notes stay in English.

With --site=DIR the pages are written into DIR instead, the release site's root, where the
newest version's page stands: the same page, its downloads linked in RELEASE_DIR's folder
(<version>/), its menu pictures and style beside it, its "Play now" the site's play/.

With --repository=PATH the site has a signed apt repository, and PATH is the package that adds
it (debian/kelvra-apt-source.deb), from the site's root: the page then says how a Debian or
Raspberry Pi OS player adds it once, and takes every later version with the system's updates.
Without it the page says nothing of a repository.
"""

import html
import os
import re
import shutil
import sys

# The page's words are read and written as the web page's are.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "platforms", "web"))
import page_words  # noqa: E402

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools", "lib"))
from digits import in_digits, own_digits  # noqa: E402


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
    # TRANSLATORS: kelvra-data is a package's name; keep it as it is. The command that installs
    # both packages follows.
    "which_debian": _("Debian, Ubuntu and Raspberry Pi OS: the package for your computer's processor, and "
                      "kelvra-data beside it. In their folder, apt installs both with what the game needs:"),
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
    # TRANSLATORS: what each file is for, in the table's first column.
    "for_windows_setup": _("Windows 10 and 11, 64-bit: installer"),
    "for_windows_zip": _("Windows 10 and 11, 64-bit: zip, without installing"),
    "for_deb_amd64": _("Debian 12 and 13, Ubuntu 24.04 and later: PC, 64-bit"),
    "for_deb_arm64": _("Raspberry Pi OS 64-bit, Debian 12 and 13 on 64-bit Arm"),
    "for_deb_armhf": _("Debian 12 and 13 on 32-bit Arm (ARMv7)"),
    "for_deb_data": _("The pictures every Debian package above needs: download it beside yours"),
    "for_portable_x86_64": _("Any Linux from 2020 on: PC, 64-bit"),
    "for_portable_arm64": _("Any Linux from 2020 on: 64-bit Arm"),
    "for_web": _("The browser game, for your own website"),
    "for_source": _("Source code"),
    "for_debian_source": _("Debian's source package, for packagers: the three files together"),
    # TRANSLATORS: what each file needs, in the table's last column.
    "needs_nothing": _("Nothing else"),
    # TRANSLATORS: kelvra-data is the package's name, in the row below; keep it as it is.
    "needs_deb": _("kelvra-data, below; apt installs SDL 2 with them"),
    # TRANSLATORS: {version} is a version number (2.31).
    "needs_portable": _("glibc {version} or later"),
    "needs_web": _("Any static web host"),
    "needs_source": _("CMake, a C++ compiler and SDL 2"),
    "needs_debian_source": _("dpkg-buildpackage and the packages it names"),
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
    # TRANSLATORS: after that sentence; {signature} is the source code's own signature
    # (kelvra-1.0.0.tar.gz.asc).
    "signed_source": _("The source code is signed on its own too: {signature}."),
    # TRANSLATORS: {file} is SHA256SUMS.
    "unsigned": _("This release is not signed: {file} has no signature."),
    # TRANSLATORS: a heading, over the release notes (which stay in English); {version} is 1.0.0.
    "notes": _("What is new in {version}"),
    # TRANSLATORS: a heading, over how to add the game's package repository to apt.
    "updates": _("Updates on Debian and Raspberry Pi OS"),
    # TRANSLATORS: before the commands that add the repository; {file} is
    # kelvra-apt-source.deb, the small package that adds it.
    "updates_intro": _("Add the game's package repository once, and every new version comes with your "
                       "system's updates. Download {file}, then in its folder:"),
    # TRANSLATORS: a note at the foot of the download page; {folder} is "licenses".
    "licences": _("Every file holds the licences of what it carries, in its {folder} folder; the "
                  "packages point to the system's copies."),
    # TRANSLATORS: a heading over the list of languages the download page is written in.
    "languages": _("This page in other languages"),
    # TRANSLATORS: what stands between the menu's three buttons when a screen reader reads the
    # page's picture of the menu ("Play, Help, Exit"): your language's comma and its space.
    "list_separator": _(", "),
    # TRANSLATORS: the menu picture's text, for a reader who cannot see it: {game} is the game's
    # name, {words} the menu's three words; write the colon as your language does (：, " :").
    "menu_alt": _("{game}: {words}"),
}

# Each file a release may hold, in the page's order: its name's pattern ({v} the version, {dv}
# the Debian packages' version), what it is for and what it needs. A file the release holds that
# no row names stops the page.
ROWS = (
    ("kelvra-{v}-windows-x86_64-setup.exe", "for_windows_setup", "needs_nothing"),
    ("kelvra-{v}-windows-x86_64.zip", "for_windows_zip", "needs_nothing"),
    ("kelvra_{dv}_amd64.deb", "for_deb_amd64", "needs_deb"),
    ("kelvra_{dv}_arm64.deb", "for_deb_arm64", "needs_deb"),
    ("kelvra_{dv}_armhf.deb", "for_deb_armhf", "needs_deb"),
    ("kelvra-data_{dv}_all.deb", "for_deb_data", "needs_nothing"),
    ("kelvra-{v}-linux-x86_64.tar.gz", "for_portable_x86_64", "needs_portable"),
    ("kelvra-{v}-linux-arm64.tar.gz", "for_portable_arm64", "needs_portable"),
    ("kelvra-{v}-web.zip", "for_web", "needs_web"),
    ("kelvra-{v}.tar.gz", "for_source", "needs_source"),
    # Debian's source package: the tarball again under the name Debian gives it, the packaging
    # and the description that ties the two together.
    ("kelvra_{dv}.dsc", "for_debian_source", "needs_debian_source"),
    ("kelvra_{dv}.debian.tar.xz", "for_debian_source", "needs_debian_source"),
    ("kelvra_{v}.orig.tar.gz", "for_debian_source", "needs_debian_source"),
)
# The Debian package a player installs on a PC, and the pictures' package beside it: the names
# the page's command installs.
DEB_COMMAND = ("kelvra_{dv}_amd64.deb", "kelvra-data_{dv}_all.deb")
# The source tarball's own signature, which Debian's uscan checks a new version's tarball by.
SOURCE_SIGNATURE = "kelvra-{v}.tar.gz.asc"
# The portable folders are built on Debian 11, whose C library is glibc 2.31.
PORTABLE_GLIBC = "2.31"
SUMS = "SHA256SUMS"
LICENSES = "licenses"
PLAY = "play/kelvra.html"
STYLE = "download.css"
ICON = "play/icons/favicon-32.png"
# The games's own web page words this page says too: the game's one-line description.
SHARED_WORDS = {"description": page_words.WORDS["description"]}
# The words the menu's picture draws (art/draw.py marks them), which the catalogues translate
# with the pictures: its buttons, under the game's name, which stays as it is.
MENU_WORDS = {"menu_play": "Play", "menu_help": "Help", "menu_exit": "Exit"}
GAME_NAME = "Kelvra - Morsela si Ivu"
ASSETS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "assets")
MENU = "menu/%s.png"
# Half the picture's 800 x 600, which a screen of two pixels to the point shows sharp.
MENU_SIZE = (400, 300)

CSS = """\
:root { color-scheme: light; --ink: #1d2630; --soft: #4a5561; --line: #d5dbe1; --link: #0b57a4;
  --paper: #fbfaf7; --band: #eef2f5; }
* { box-sizing: border-box; }
body { margin: 0; background: var(--paper); color: var(--ink);
  font: 1rem/1.5 system-ui, -apple-system, "Segoe UI", "Noto Sans", sans-serif; }
main { max-width: 68rem; margin: 0 auto; padding: 1.5rem 1rem 3rem; }
h1 { font-size: 1.9rem; line-height: 1.2; margin: 0.5rem 0; }
.menu { display: block; width: 400px; max-width: 100%; height: auto; border-radius: 0.5rem; }
h2 { font-size: 1.35rem; margin: 2rem 0 0.6rem; border-bottom: 1px solid var(--line); }
a { color: var(--link); }
.released { color: var(--soft); margin-top: 0; }
.play { background: var(--band); border-radius: 0.5rem; padding: 0.8rem 1rem; }
.play a { font-weight: 700; font-size: 1.15rem; }
table { width: 100%; border-collapse: collapse; }
th, td { text-align: start; vertical-align: top; padding: 0.55rem 0.5rem; border-bottom: 1px solid var(--line); }
th { background: var(--band); }
td.file a { font-weight: 600; overflow-wrap: break-word; }
td.size { white-space: nowrap; }
.sum { font-size: 0.78rem; overflow-wrap: anywhere; word-break: break-all; color: var(--soft); }
code, pre { font-family: ui-monospace, "DejaVu Sans Mono", monospace; }
pre { background: var(--band); padding: 0.6rem 0.8rem; overflow-x: auto; border-radius: 0.4rem; }
pre:focus-visible { outline: 2px solid var(--link); outline-offset: 2px; }
.notes { border-inline-start: 3px solid var(--line); padding-inline-start: 1rem; }
footer { margin-top: 2.5rem; color: var(--soft); }
nav ul { list-style: none; padding: 0; display: flex; flex-wrap: wrap; gap: 0.3rem 1rem; }
nav a { display: inline-block; padding: 0.35rem 0; }
/* A phone: each file a card of its own, each value under its column's name. */
@media (max-width: 44rem) {
  thead { position: absolute; width: 1px; height: 1px; overflow: hidden; clip-path: inset(50%); }
  table, tbody, tr, td { display: block; }
  tr { border: 1px solid var(--line); border-radius: 0.5rem; margin: 0 0 0.8rem; padding: 0.3rem 0.6rem; }
  td { border: 0; padding: 0.25rem 0; }
  td::before { content: attr(data-head); display: block; font-size: 0.8rem; color: var(--soft); }
}
"""


def esc(text):
    return html.escape(text, quote=True)


def rows(folder, version, debian_version):
    """[(name, row)] of SHA256SUMS in the release's order, with each file's size and sum."""
    sums = {}
    with open(os.path.join(folder, SUMS), encoding="utf-8") as f:
        for line in f:
            digest, name = line.rstrip("\n").split("  ", 1)
            sums[name] = digest
    found = []
    for pattern, purpose, needs in ROWS:
        name = pattern.format(v=version, dv=debian_version)
        if name in sums:
            found.append((name, purpose, needs, os.path.getsize(os.path.join(folder, name)), sums.pop(name)))
    if sums:
        sys.exit("the download page has no row for %s" % ", ".join(sorted(sums)))
    return found


def size_words(size, say, code="en"):
    """A file's size as a player reads it: megabytes with one decimal, or whole kilobytes, as
    language CODE writes a number (its digits and decimal sign, CLDR's, through ICU)."""
    if size >= 1000000:
        return say("size_mb", size=number_words((size + 50000) // 100000 / 10, code, 1))
    return say("size_kb", size=number_words(max(1, (size + 500) // 1000), code, 0))


def number_words(value, code, decimals):
    """VALUE with DECIMALS decimals, as language CODE writes it, without grouping."""
    import icu
    form = icu.NumberFormat.createInstance(icu.Locale(code))
    form.setMinimumFractionDigits(decimals)
    form.setMaximumFractionDigits(decimals)
    form.setGroupingUsed(False)
    return form.format(value)


def long_date(date, code):
    """A date written 2026-12-21 as language CODE writes a date in full, in its own words,
    calendar and digits (CLDR's, through ICU)."""
    import icu
    year, month, day = (int(part) for part in date.split("-"))
    utc = icu.TimeZone.getGMT()
    calendar = icu.GregorianCalendar(utc)
    calendar.clear()
    calendar.set(year, month - 1, day, 12, 0, 0)
    form = icu.DateFormat.createDateInstance(icu.DateFormat.LONG, icu.Locale(code))
    form.setTimeZone(utc)
    return form.format(calendar.getTime())


def inline(text):
    """A line of the changelog's Markdown as HTML: its `code` and **strong** kept."""
    out = esc(text)
    out = re.sub(r"`([^`]+)`", r"<code>\1</code>", out)
    return re.sub(r"\*\*([^*]+)\*\*", r"<strong>\1</strong>", out)


def notes_html(notes):
    """The release notes' Markdown (a heading, paragraphs and lists) as HTML, below an h2."""
    out, items, paragraph = [], [], []

    def flush():
        if paragraph:
            out.append("<p>%s</p>" % inline(" ".join(paragraph)))
            paragraph.clear()
        if items:
            out.append("<ul>%s</ul>" % "".join("<li>%s</li>" % inline(" ".join(i)) for i in items))
            items.clear()

    for line in notes.split("\n")[1:]:
        if line.startswith("- "):
            if paragraph:
                flush()
            items.append([line[2:].strip()])
        elif line.startswith("  ") and items:
            items[-1].append(line.strip())
        elif not line.strip():
            flush()
        elif line.startswith("#"):
            flush()
            out.append("<h3>%s</h3>" % inline(line.lstrip("#").strip()))
        else:
            if items:
                flush()
            paragraph.append(line.strip())
    flush()
    return "\n".join(out)


def page_name(code):
    return "index.html" if code == "en" else "index.%s.html" % code


def tag(code):
    """The BCP 47 tag of a catalogue's code (pt_BR: pt-BR)."""
    return code.replace("_", "-")


def menu_words(say):
    """The menu picture's words as it draws them, for its text alternative."""
    return say("menu_alt", game=GAME_NAME, words=say("list_separator").join(say(key) for key in MENU_WORDS))


def menu_picture(assets, code):
    """The menu picture the game shows in language CODE."""
    return os.path.join(assets, "background.png") if code == "en" else os.path.join(assets, code, "background.png")


def command(text, labels):
    """A command in a box of its own, which scrolls sideways on a narrow screen: so it can be
    reached from the keyboard, and is named by the elements LABELS (ids), in the page's words."""
    return ('<pre dir="ltr" tabindex="0" role="region" aria-labelledby="%s"><code>%s</code></pre>'
            % (" ".join(labels), esc(text)))


def repository_commands(keyring):
    """What a player types, in the folder they downloaded the package KEYRING to, to add the
    repository and install the game from it."""
    return "sudo apt install ./%s\nsudo apt update\nsudo apt install kelvra" % os.path.basename(keyring)


def deb_command(names):
    """What a player types, in the folder they downloaded the Debian packages NAMES to."""
    return "sudo apt install %s" % " ".join("./" + name for name in names)


def write_page(folder, code, words, languages, version, date, signature, files, notes, downloads="",
               repository="", debs=(), source_signature=""):
    """The page in language CODE, written into FOLDER; DOWNLOADS is where the release's files lie
    from there ("" beside it, "1.0.1/" from the site's root), REPOSITORY the path of the package
    that adds the site's apt repository, from the site's root ("" for none), DEBS the Debian
    packages a PC's player installs together (none: no command), SOURCE_SIGNATURE the source
    tarball's signature ("" for none)."""
    rtl = code in page_words.right_to_left()

    def say(key, **values):
        return words[key].format(**values)

    # Numbers a player reads, in the language's own digits; file names and commands keep theirs.
    digits = own_digits(code)
    shown_version = in_digits(version, digits)
    title = say("title", version=shown_version)
    sample = next((name for name, *_ in files if name.endswith(".exe")), files[0][0] if files else SUMS)
    heads = [say(key) for key in ("column_platform", "column_file", "column_size", "column_needs",
                                  "column_checksum")]
    out = ['<!DOCTYPE html>',
           '<html lang="%s" dir="%s">' % (tag(code), "rtl" if rtl else "ltr"),
           '<head>', '<meta charset="utf-8">',
           '<meta name="viewport" content="width=device-width, initial-scale=1">',
           '<title>%s</title>' % esc(title),
           '<meta name="description" content="%s">' % esc(say("description")),
           '<link rel="icon" href="%s">' % ICON,
           '<link rel="stylesheet" href="%s">' % STYLE]
    # No <link rel="alternate" hreflang>: those must name whole addresses, and the folder does
    # not know the host it is put on. The list of languages at the foot links each page.
    out += ['</head>', '<body>', '<main>',
            '<img class="menu" src="%s" width="%d" height="%d" alt="%s">'
            % (MENU % code, MENU_SIZE[0], MENU_SIZE[1], esc(menu_words(say))),
            '<h1>%s</h1>' % esc(title),
            '<p class="released">%s</p>' % inline_time(say("released", version=shown_version, date="\x00"), date,
                                                       long_date(date, code)),
            '<p class="play"><a href="%s">%s</a><br>%s</p>'
            % (PLAY + ("" if code == "en" else "?lang=" + code), esc(say("play_now")), esc(say("play_now_note"))),
            '<h2 id="which">%s</h2>' % esc(say("which")), '<ul>']
    for key in ("which_windows", "which_debian", "which_linux", "which_web", "which_source"):
        if key == "which_debian" and debs:
            out.append('<li><span id="which-debian">%s</span>%s</li>'
                       % (esc(say(key)), command(deb_command(debs), ("which", "which-debian"))))
        else:
            out.append('<li>%s</li>' % esc(say(key)))
    out.append('</ul>')
    if repository:
        # The version's own folder is one below the site's root, where the repository is.
        before, _, after = say("updates_intro", file="\x00").partition("\x00")
        link = '<a href="%s" download dir="ltr">%s</a>' % (esc(("../" if not downloads else "") + repository),
                                                          esc(os.path.basename(repository)))
        out += ['<h2 id="updates">%s</h2>' % esc(say("updates")),
                '<p id="updates-intro">%s%s%s</p>' % (esc(before), link, esc(after)),
                command(repository_commands(repository), ("updates", "updates-intro"))]
    out += ['<h2 id="files">%s</h2>' % esc(say("files")), '<table>', '<thead><tr>']
    out += ['<th scope="col">%s</th>' % esc(head) for head in heads]
    out += ['</tr></thead>', '<tbody>']
    for name, purpose, needs, size, digest in files:
        out.append('<tr><td data-head="%s">%s</td>' % (esc(heads[0]), esc(say(purpose))))
        # A long name breaks after its dashes and underscores, never inside a word (x86_64 is one).
        shown = re.sub(r"(-|_(?!64))", r"\1<wbr>", esc(name))
        out.append('<td data-head="%s" class="file"><a href="%s" download dir="ltr">%s</a></td>'
                   % (esc(heads[1]), esc(downloads + name), shown))
        out.append('<td data-head="%s" class="size"><data value="%d">%s</data></td>'
                   % (esc(heads[2]), size, esc(size_words(size, say, code))))
        out.append('<td data-head="%s">%s</td>' % (esc(heads[3]),
                                                   esc(say(needs, version=in_digits(PORTABLE_GLIBC, digits)))))
        out.append('<td data-head="%s"><code class="sum" dir="ltr">%s</code></td></tr>' % (esc(heads[4]), digest))
    out += ['</tbody>', '</table>',
            '<h2 id="check">%s</h2>' % esc(say("check")),
            '<p>%s</p>' % inline_link(say("check_intro", file="\x00"), SUMS, downloads),
            '<p id="check-linux">%s</p>' % esc(say("check_linux", file=SUMS)),
            command("sha256sum -c --ignore-missing %s" % SUMS, ("check", "check-linux")),
            '<p id="check-windows">%s</p>' % esc(say("check_windows")),
            command("certutil -hashfile %s SHA256" % sample, ("check", "check-windows"))]
    if signature:
        said = inline_link(say("signed", file=SUMS, signature="\x00"), signature, downloads)
        if signature.endswith(".minisig"):
            verify = "minisign -V -p kelvra.pub -m %s" % SUMS
        else:
            verify = "gpg --verify %s %s" % (signature, SUMS)
        if source_signature:
            said += " " + inline_link(say("signed_source", signature="\x00"), source_signature, downloads)
            verify += "\ngpg --verify %s %s" % (source_signature, source_signature[:-len(".asc")])
        out.append('<p id="check-signed">%s</p>' % said)
        out.append(command(verify, ("check", "check-signed")))
    else:
        out.append('<p>%s</p>' % esc(say("unsigned", file=SUMS)))
    out += ['<h2 id="notes">%s</h2>' % esc(say("notes", version=shown_version)),
            '<section class="notes" lang="en" dir="ltr">', notes, '</section>',
            '<footer>',
            '<p>%s</p>' % esc(say("licences", folder=LICENSES)),
            '<nav aria-labelledby="languages"><h2 id="languages">%s</h2><ul>' % esc(say("languages"))]
    for other, name in languages.items():
        current = ' aria-current="page"' if other == code else ""
        out.append('<li><a href="%s" hreflang="%s" lang="%s"%s>%s</a></li>'
                   % (page_name(other), tag(other), tag(other), current, esc(name)))
    out += ['</ul></nav>', '</footer>', '</main>', '</body>', '</html>', '']
    with open(os.path.join(folder, page_name(code)), "w", encoding="utf-8") as f:
        f.write("\n".join(out))


def inline_link(text, target, downloads=""):
    """TEXT, escaped, with its \\0 a link to the release's file TARGET, which lies in DOWNLOADS."""
    before, _, after = text.partition("\x00")
    return '%s<a href="%s" dir="ltr">%s</a>%s' % (esc(before), esc(downloads + target), esc(target), esc(after))


def inline_time(text, date, shown):
    """TEXT, escaped, with its \\0 the date DATE (2026-12-21) as a <time> that shows SHOWN, the
    date in the page's language."""
    before, _, after = text.partition("\x00")
    return '%s<time datetime="%s">%s</time>%s' % (esc(before), esc(date), esc(shown), esc(after))


def main(argv):
    assets = ASSETS
    site = None
    repository = ""
    if len(argv) > 1 and argv[1].startswith("--repository="):
        repository = argv.pop(1)[len("--repository="):]
    if len(argv) > 1 and argv[1].startswith("--assets="):
        assets = argv.pop(1)[len("--assets="):]
    if len(argv) > 1 and argv[1].startswith("--site="):
        site = argv.pop(1)[len("--site="):]
    if repository and (os.path.isabs(repository) or ".." in repository.split("/")):
        sys.exit("--repository=%s is not a path inside the site" % repository)
    if len(argv) < 6:
        sys.exit(__doc__.strip().split("\n\n")[0])
    folder, version, debian_version, date, signature, catalogues = argv[1:6] + [argv[6:]]
    if not debian_version.startswith(version + "-"):
        sys.exit("the Debian version %r is not a revision of %s" % (debian_version, version))
    if signature and not os.path.isfile(os.path.join(folder, signature)):
        sys.exit("no signature %s in %s" % (signature, folder))
    if not re.fullmatch(r"\d{4}-\d{2}-\d{2}", date):
        sys.exit("the date %r is not written as 2026-12-21" % date)
    words = dict(WORDS)
    words.update(SHARED_WORDS)
    words.update(MENU_WORDS)
    every = {"en": words}
    for po in sorted(catalogues):
        every[os.path.splitext(os.path.basename(po))[0]] = page_words.translations(po, words)
    languages = {code: every[code]["language"] for code in every}
    files = rows(folder, version, debian_version)
    held = {name for name, *_ in files}
    debs = [name.format(dv=debian_version) for name in DEB_COMMAND]
    debs = debs if held.issuperset(debs) else []
    # The source tarball's signature is a gpg one, beside the tarball it signs.
    source_signature = SOURCE_SIGNATURE.format(v=version)
    if not (signature.endswith(".asc") and source_signature[:-len(".asc")] in held
            and os.path.isfile(os.path.join(folder, source_signature))):
        source_signature = ""
    with open(os.path.join(folder, "NOTES.md"), encoding="utf-8") as f:
        notes = notes_html(f.read())
    missing = [menu_picture(assets, code) for code in every if not os.path.isfile(menu_picture(assets, code))]
    if missing:
        sys.exit("no menu picture %s" % ", ".join(missing))
    # From the site's root, the downloads lie in the release's own folder, named by its version.
    out, downloads = (site, version + "/") if site is not None else (folder, "")
    os.makedirs(os.path.join(out, os.path.dirname(MENU)), exist_ok=True)
    for code in every:
        # The committed bytes, as small as art/generate.sh stores them; the page shows them smaller.
        shutil.copyfile(menu_picture(assets, code), os.path.join(out, MENU % code))
        write_page(out, code, every[code], languages, version, date, signature, files, notes, downloads,
                   repository, debs, source_signature)
    with open(os.path.join(out, STYLE), "w", encoding="utf-8") as f:
        f.write(CSS)


if __name__ == "__main__":
    main(sys.argv)
