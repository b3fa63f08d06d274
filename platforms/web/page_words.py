#!/usr/bin/python3
"""The browser page's own words (its loading line, its failures, its end), in every language.

    /usr/bin/python3 platforms/web/page_words.py IN.html OUT.html po/<code>.po ...

Each word is English here, marked with _() so that po/update-pot.sh's xgettext collects it
into po/kelvra.pot beside the pictures' words, and the catalogues translate it with them. The
build writes the page (platforms/web/web.cmake): IN.html with these English words in its elements that
name a word (data-word="key" for the text, data-word-<attribute>="key" for an attribute), so
the page's HTML says what this module does, and as a JSON object {key: text} for the page's
script, with the languages written right to left (po/scripts.tsv) beside it. Each other
language's words go in a file of their own beside the page, words-<code>.json, {key: text},
which the page fetches for that language alone, so that a language added costs no other
language's visit its words. The page also carries, for every language, the few words it says
when that file cannot be had at all (offline, a language never played): OFFLINE_WORDS, as
{code: {key: text}}. A word that a catalogue lacks or marks fuzzy stays English, as in the
pictures (art/words.py). A {name} in a word is filled in by the page.
"""

import gettext
import html
import json
import os
import re
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SCRIPTS = os.path.join(ROOT, "po", "scripts.tsv")


def _(message):
    """Marks a word for xgettext; the page's script takes its translation."""
    return message


WORDS = {
    # TRANSLATORS: the web page's description, which search engines and shared links show.
    # Keep the game's name "Kelvra - Morsela si Ivu" as it is.
    "description": _("Kelvra - Morsela si Ivu: a puzzle for one player. Move the five rings from the first "
                     "peg to another, one at a time, never a ring onto a narrower one. Plays in the "
                     "browser, on a phone by touch, and offline after the first visit."),
    # TRANSLATORS: what a screen reader says of the web page's bar that fills while the game
    # loads.
    "progress": _("The game's files arrived so far"),
    # TRANSLATORS: under that bar, how much of the game has arrived: {got} and {total} are whole
    # numbers of kilobytes, in digits (137, 1011). Keep "kB" unless your language writes the unit
    # otherwise.
    "arrived": _("{got} kB of {total} kB"),
    # TRANSLATORS: the web page when the game would not start; {what} says why: one of the
    # sentences that come next here, or the browser's own words.
    "failed": _("The game could not be loaded: {what}"),
    # TRANSLATORS: {file} is the name of one of the game's files, as it is (kelvra.data).
    "not_arrived": _("{file} did not arrive."),
    # TRANSLATORS: {file} is a file's name, {status} the server's answer, a number (404).
    "not_arrived_http": _("{file} did not arrive (HTTP {status})."),
    # TRANSLATORS: {file} is a file's name; only a part of it arrived.
    "not_whole": _("{file} did not arrive whole."),
    # TRANSLATORS: {file} is a file's name (kelvra.wasm); {why} is the browser's own words.
    "not_started": _("{file} could not be started: {why}"),
    # TRANSLATORS: {file} is a file's name (kelvra.js).
    "not_run": _("{file} could not be run."),
    # TRANSLATORS: a reason why the game did not start, when the browser gives none.
    "script_failed": _("a script failed."),
    # TRANSLATORS: the web page once the player chose Exit.
    "ended": _("The game has ended."),
    # TRANSLATORS: the button under it, which starts the game again.
    "again": _("Start it again"),
    # TRANSLATORS: a line under the game when it is played offline in a language whose pictures
    # were never fetched: the pictures are English until the page is opened online once.
    "offline_english": _("This language needs a connection the first time; the game speaks English "
                         "until then."),
}

# What the page must still say in a language whose words file never came: that the game speaks
# English, or why it does not start when English's pictures never came either.
OFFLINE_WORDS = ("failed", "not_arrived", "offline_english")

# The page's marks for what the build writes in: English's words, the words it says without a
# language's file, and the right-to-left languages.
WORDS_MARK = "@KELVRA_PAGE_WORDS@"
OFFLINE_MARK = "@KELVRA_OFFLINE_WORDS@"
RTL_MARK = "@KELVRA_RIGHT_TO_LEFT@"


def words_file(code):
    """The name of language `code`'s words file beside the page."""
    return "words-%s.json" % code


def translations(po, words=None):
    """Catalogue po's words ({key: English}, this page's by default), {key: text}: English
    where it has none or a fuzzy one."""
    with tempfile.TemporaryDirectory() as tmp:
        mo = os.path.join(tmp, "words.mo")
        subprocess.run(["msgfmt", "--check", "-o", mo, po], check=True)
        with open(mo, "rb") as f:
            catalogue = gettext.GNUTranslations(f)
    return {key: catalogue.gettext(english) for key, english in (words or WORDS).items()}


def right_to_left():
    """The languages po/scripts.tsv writes right to left (column 3 of its lang rows)."""
    codes = []
    with open(SCRIPTS, encoding="utf-8") as f:
        for line in f:
            fields = line.rstrip("\n").split("\t")
            if fields[0] == "lang" and len(fields) >= 3 and fields[2] == "rtl":
                codes.append(fields[1])
    return sorted(codes)


def as_script_data(value):
    """JSON that an HTML <script> element holds as it is: no "<" to end it early."""
    return json.dumps(value, ensure_ascii=False, sort_keys=True, separators=(",", ":")).replace("<", "\\u003c")


# A start tag that names a word: data-word="key", or data-word-<attribute>="key".
WORDED_TAG = re.compile(r'<([a-z][a-z0-9]*)\b[^<>]*\sdata-word(?:-[a-z-]+)?="[^"]*"[^<>]*>')
WORD_ATTRIBUTE = re.compile(r'\sdata-word(-[a-z-]+)?="([^"]*)"')


def english_in(page):
    """The page with this module's English in each element and attribute that names a word."""
    def word(key):
        if key not in WORDS:
            raise SystemExit("the page names a word this module lacks: %r" % key)
        return html.escape(WORDS[key], quote=False).replace('"', "&quot;")

    def tag(found):
        start = found.group(0)
        for attribute, key in WORD_ATTRIBUTE.findall(start):
            if not attribute:
                continue
            name = attribute[1:]
            start, count = re.subn(r'(\s%s=")[^"]*(")' % re.escape(name),
                                   lambda m: m.group(1) + word(key) + m.group(2), start, count=1)
            if not count:
                raise SystemExit("the page's %r names word %r for an attribute it lacks" % (found.group(0), name))
        return start

    page = WORDED_TAG.sub(tag, page)
    # The text of an element that names a word: only plain text, up to its end tag.
    page, _count = re.subn(r'(<([a-z][a-z0-9]*)\b[^<>]*\sdata-word="([^"]*)"[^<>]*>)[^<]*(</\2>)',
                           lambda m: m.group(1) + word(m.group(3)) + m.group(4), page)
    return page


def unused(page):
    """The module's words that the page names nowhere, by data-word or by its script's say() or
    trouble()."""
    named = set(re.findall(r'data-word(?:-[a-z-]+)?="([^"]*)"', page))
    named |= set(re.findall(r"(?:say|trouble)\('([a-z_]+)'", page))
    return sorted(set(WORDS) - named), sorted(named - set(WORDS))


def main(argv):
    if len(argv) < 3:
        sys.exit(__doc__.strip().split("\n\n")[1])
    source, out, catalogues = argv[1], argv[2], argv[3:]
    with open(source, encoding="utf-8") as f:
        page = f.read()
    for mark in (WORDS_MARK, OFFLINE_MARK, RTL_MARK):
        if page.count(mark) != 1:
            sys.exit("%s: the mark %s must be there once" % (source, mark))
    missing, unknown = unused(page)
    if missing or unknown:
        sys.exit("%s: words the page never says: %s; words this module lacks: %s"
                 % (source, missing, unknown))
    words = {}
    for po in catalogues:
        words[os.path.splitext(os.path.basename(po))[0]] = translations(po)
    offline = {code: {key: own[key] for key in OFFLINE_WORDS} for code, own in words.items()}
    page = english_in(page)
    page = (page.replace(WORDS_MARK, as_script_data(WORDS)).replace(OFFLINE_MARK, as_script_data(offline))
            .replace(RTL_MARK, as_script_data(right_to_left())))
    folder = os.path.dirname(os.path.abspath(out))
    for code, own in words.items():
        path = os.path.join(folder, words_file(code))
        with open(path + ".new", "w", encoding="utf-8") as f:
            f.write(json.dumps(own, ensure_ascii=False, sort_keys=True, separators=(",", ":")))
        os.replace(path + ".new", path)
    with open(out + ".new", "w", encoding="utf-8") as f:
        f.write(page)
    os.replace(out + ".new", out)


if __name__ == "__main__":
    main(sys.argv)
