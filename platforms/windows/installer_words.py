#!/usr/bin/python3
"""The Windows installer's own words: its language page's texts and its question before it
replaces a later version of the game, in English here, marked with
_() so that xgettext collects them into po/kelvra.pot, and written out for NSIS in every
language the installer speaks.

    installer_words.py OUT_DIR TEMPLATE PACKAGE_CMAKE PO_DIR

TEMPLATE is CPack's NSIS template: its MUI_LANGUAGE lines are languages whose standard pages
NSIS translates. Every other language of the game (PO_DIR/LINGUAS) is added to them: in NSIS's
own file for it where NSIS has one (Hindi), else in language files of the game's own, written
into OUT_DIR/nsis-languages by nsis_language.py from platforms/windows/po/<code>.po. A language
with neither stops the build, naming it. OUT_DIR/installer-languages.nsh loads those added
languages, after the template's own.

For each language OUT_DIR/installer-words.nsh gets a LangString of every text, from the game's
catalogue in PO_DIR for that language, compiled with $MSGFMT (else msgfmt), which leaves fuzzy
translations out, and in English where there is no catalogue or it lacks the text. A text's
{name}s are filled in at run time: each becomes the NSIS variable or define of REFERENCES,
wherever the translation puts it. The file also lists which of those languages the game speaks,
for the installer to speak the game's, and each of the game's languages by its own name, as its
catalogue writes it, for the language page. It is UTF-8 with a byte order mark, which makensis
reads as UTF-8 whatever its input charset (-INPUTCHARSET counts only for files without one).
"""

import gettext
import os
import re
import subprocess
import sys
import tempfile

import nsis_language

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "lib"))
from digits import LATIN, own_digits  # noqa: E402


def _(text):
    return text


# NSIS's LangString names for the texts.
WORDS = [
    # TRANSLATORS: the title of the Windows installer's page that asks which language the game
    # is to speak; one word if you can.
    ("KelvraLanguageTitle", _("Language")),
    # TRANSLATORS: the line under that title.
    ("KelvraLanguageSubtitle", _("The language of the game's words.")),
    # TRANSLATORS: above the list of languages on that page.
    ("KelvraLanguageLabel", _("Choose the language Kelvra speaks.")),
    # TRANSLATORS: the Windows installer's Yes/No question when the game installed is a later
    # version than the installer's: {installed} is the installed version, {version} the
    # installer's (both like 1.2.0). Keep the empty line between the two sentences.
    ("KelvraLaterInstalled", _("Kelvra {installed} is installed, a later version than this "
                               "installer's {version}.\n\nReplace it with Kelvra {version}?")),
]

# What a text's placeholders stand for in the installer: the version installed (upgrade.nsh
# reads it) and the installer's own (KELVRA_VERSION), each written in the installer's language's
# own digits (KelvraDigits) by upgrade.nsh just before it asks.
REFERENCES = {"installed": "$KelvraInstalledShown", "version": "$KelvraVersionShown"}

# Each language of NSIS that CPack's template may load: its id (a Windows language id, or NSIS's
# own for a language Windows has none for) and the game's code for it. The ids must be numbers:
# the words come before the template's MUI_LANGUAGE lines, which define NSIS's LANG_ names.
NSIS_LANGUAGES = {
    "English": (1033, "en"), "Afrikaans": (1078, "af"), "Albanian": (1052, "sq"),
    "Arabic": (1025, "ar"), "Asturian": (9997, "ast"), "Basque": (1069, "eu"),
    "Belarusian": (1059, "be"), "Bosnian": (5146, "bs"), "Breton": (1150, "br"),
    "Bulgarian": (1026, "bg"), "Catalan": (1027, "ca"), "Corsican": (1155, "co"),
    "Croatian": (1050, "hr"), "Czech": (1029, "cs"), "Danish": (1030, "da"),
    "Dutch": (1043, "nl"), "Esperanto": (9998, "eo"), "Estonian": (1061, "et"),
    "Farsi": (1065, "fa"), "Finnish": (1035, "fi"), "French": (1036, "fr"),
    "Galician": (1110, "gl"), "German": (1031, "de"), "Greek": (1032, "el"),
    "Hebrew": (1037, "he"), "Hindi": (1081, "hi"), "Hungarian": (1038, "hu"), "Icelandic": (1039, "is"),
    "Indonesian": (1057, "id"), "Irish": (2108, "ga"), "Italian": (1040, "it"),
    "Japanese": (1041, "ja"), "Korean": (1042, "ko"), "Kurdish": (9999, "ku"),
    "Latvian": (1062, "lv"), "Lithuanian": (1063, "lt"), "Luxembourgish": (4103, "lb"),
    "Macedonian": (1071, "mk"), "Malay": (1086, "ms"), "Mongolian": (1104, "mn"),
    "Norwegian": (1044, "nb"), "NorwegianNynorsk": (2068, "nn"), "Pashto": (1123, "ps"),
    "Polish": (1045, "pl"), "Portuguese": (2070, "pt"), "PortugueseBR": (1046, "pt_BR"),
    "Romanian": (1048, "ro"), "Russian": (1049, "ru"), "ScotsGaelic": (1169, "gd"),
    "Serbian": (3098, "sr"), "SerbianLatin": (2074, "sr@latin"), "SimpChinese": (2052, "zh_CN"),
    "Slovak": (1051, "sk"), "Slovenian": (1060, "sl"), "Spanish": (1034, "es"),
    "SpanishInternational": (3082, "es"), "Swedish": (1053, "sv"), "Tatar": (1092, "tt"),
    "Thai": (1054, "th"), "TradChinese": (1028, "zh_TW"), "Turkish": (1055, "tr"),
    "Ukrainian": (1058, "uk"), "Uzbek": (1091, "uz"), "Vietnamese": (1066, "vi"),
    "Welsh": (1106, "cy"),
}


def template_languages(template):
    """The names of the languages the template loads, in its order."""
    with open(template, encoding="utf-8-sig") as f:
        names = re.findall(r'^\s*!insertmacro\s+MUI_LANGUAGE\s+"([^"]+)"', f.read(), re.M)
    unknown = [name for name in names if name not in NSIS_LANGUAGES]
    if not names or unknown:
        sys.exit("%s: no MUI_LANGUAGE lines, or languages without an id here: %s"
                 % (template, ", ".join(unknown)))
    return names


def catalogue(po_dir, code, tmp):
    """The game's compiled catalogue for code, or None when there is none."""
    po = os.path.join(po_dir, code + ".po")
    if not os.path.exists(po):
        return None
    mo = os.path.join(tmp, code.replace("@", ".") + ".mo")
    subprocess.run([os.environ.get("MSGFMT", "msgfmt"), "--check", "-o", mo, po], check=True)
    with open(mo, "rb") as f:
        return gettext.GNUTranslations(f)


def placeholders(text):
    return sorted(re.findall(r"\{(\w+)\}", text))


def nsis_string(text):
    """text in double quotes as NSIS reads it: "$" and the quote escaped, a line break as
    Windows writes one, each placeholder the reference it stands for."""
    unknown = [name for name in placeholders(text) if name not in REFERENCES]
    if "\r" in text or unknown:
        raise ValueError("a carriage return or an unknown placeholder in an installer text: %r" % text)
    text = text.replace("$", "$$").replace('"', '$\\"').replace("\n", "$\\r$\\n")
    return '"%s"' % re.sub(r"\{(\w+)\}", lambda m: REFERENCES[m.group(1)], text)


def game_languages(po_dir):
    with open(os.path.join(po_dir, "LINGUAS"), encoding="utf-8") as f:
        return [line.strip() for line in f if line.strip() and not line.startswith("#")]


def directions(po_dir):
    """Each language's direction, ltr or rtl, as po/scripts.tsv gives it."""
    with open(os.path.join(po_dir, "scripts.tsv"), encoding="utf-8") as f:
        rows = [line.rstrip("\n").split("\t") for line in f if line.startswith("lang\t")]
    return {row[1]: row[2] for row in rows}


def language_id(code, taken):
    """Windows' id of code's language in its usual region (mr: mr-IN, 1102), as CLDR's likely
    region gives it, through ICU; one of the game's own from 9000 up when Windows has none."""
    import icu
    likely = icu.Locale(code.split("@")[0]).addLikelySubtags()
    ids = [locale.getLCID() for locale in (icu.Locale("%s_%s" % (likely.getLanguage(), likely.getCountry())),
                                           likely, icu.Locale(likely.getLanguage()))]
    # A region's id before the language's alone (which has no sublanguage bits: am is 0x5E,
    # am-ET 0x45E): Windows gives a user's language with its region.
    ids = [n for n in ids if n > 0x3FF and n not in taken] + [n for n in ids if n and n not in taken]
    return ids[0] if ids else next(n for n in range(9000, 9997) if n not in taken)


def added_languages(names, po_dir, own_po_dir, out_dir, shown, tmp):
    """The game's languages the template does not load, each as (NSIS's name, its id, code,
    the line that loads it); the game's own language files are written into out_dir."""
    covered = {NSIS_LANGUAGES[name][1] for name in names}
    taken = {number for number, _ in NSIS_LANGUAGES.values()}
    rtl = directions(po_dir)
    added = []
    for code in game_languages(po_dir):
        if code in covered:
            continue
        nsis = [name for name, (_, c) in NSIS_LANGUAGES.items() if c == code and
                os.path.exists(os.path.join(nsis_language.NSIS_LANGUAGE_FILES, name + ".nlf"))]
        if nsis:
            added.append((nsis[0], NSIS_LANGUAGES[nsis[0]][0], code, '!insertmacro MUI_LANGUAGE "%s"' % nsis[0]))
            continue
        po = os.path.join(own_po_dir, code + ".po")
        if not os.path.exists(po):
            sys.exit("the installer has no words for %s: NSIS has no language file for it; translate "
                     "platforms/windows/po/nsis.pot into platforms/windows/po/%s.po" % (code, code))
        import icu
        name = "Kelvra_" + code.replace("@", "_")
        number = language_id(code, taken)
        taken.add(number)
        os.makedirs(out_dir, exist_ok=True)
        nsis_language.write_language(
            code, po, number, name, rtl.get(code) == "rtl", own_name(po_dir, code, tmp),
            icu.Locale(code).getDisplayName(icu.Locale("en")), shown, out_dir, tmp)
        # As MUI_LANGUAGE loads one of NSIS's (CPack's template includes the first Modern UI,
        # which has no macro for a language file from another folder).
        path = os.path.join(out_dir, name)
        added.append((name, number, code, '!insertmacro MUI_INSERT\nLoadLanguageFile "%s.nlf"\n'
                      '!insertmacro LANGFILE_INCLUDE_WITHDEFAULT "%s.nsh" '
                      '"${NSISDIR}\\Contrib\\Language files\\English.nsh"' % (path, path)))
    return added


def own_name(po_dir, code, tmp):
    """The language's name in itself, as its catalogue writes it (the download page's)."""
    return catalogue(po_dir, code, tmp).gettext("English")


def nsh(names, po_dir, added=()):
    lines = ["; The installer's own words in each of its languages, by NSIS's id of the language.",
             "; Written by platforms/windows/installer_words.py from po/*.po and CPack's template: do not edit.",
             ""]
    spoken = []
    languages = [(name,) + NSIS_LANGUAGES[name] for name in names] + [entry[:3] for entry in added]
    with tempfile.TemporaryDirectory() as tmp:
        # In the template's order: NSIS makes a language's table where its first string is
        # defined, and the order of the tables decides which one a region without its own gets.
        for name, number, code in languages:
            translations = catalogue(po_dir, code, tmp) if code != "en" else None
            if translations is not None:
                spoken.append((number, code))
            for key, english in WORDS:
                text = translations.gettext(english) if translations is not None else english
                if placeholders(text) != placeholders(english):
                    sys.exit("%s.po: %r has not the placeholders of %r" % (code, text, english))
                lines.append("LangString %s %d %s  ; %s" % (key, number, nsis_string(text), name))
            digits = own_digits(code) if translations is not None else LATIN
            lines.append('LangString KelvraDigits %d "%s"  ; %s' % (number, digits, name))
        lines += ["",
                  "; Each language of the installer that the game speaks: NSIS's id, and the game's code.",
                  "!macro KELVRA_FOR_EACH_INSTALLER_LANGUAGE MACRO"]
        lines += ["  !insertmacro ${MACRO} %d %s" % entry for entry in spoken]
        lines += ["!macroend", "",
                  "; Each language of the game other than English: its code, and its name in itself.",
                  "!macro KELVRA_FOR_EACH_LANGUAGE_NAME MACRO"]
        if os.path.exists(os.path.join(po_dir, "LINGUAS")):
            lines += ["  !insertmacro ${MACRO} %s %s" % (code, nsis_string(own_name(po_dir, code, tmp)))
                      for code in game_languages(po_dir)]
        lines += ["!macroend", ""]
    return "\n".join(lines)


def write(path, text):
    with open(path + ".tmp", "w", encoding="utf-8-sig", newline="\n") as f:
        f.write(text)
    os.replace(path + ".tmp", path)


def main(argv):
    if len(argv) != 5:
        sys.exit(__doc__)
    out_dir, template, package_cmake, po_dir = argv[1:]
    names = template_languages(template)
    own_po_dir = os.path.join(os.path.dirname(os.path.abspath(__file__)), "po")
    shown = nsis_language.shown_pages(template, package_cmake)
    with tempfile.TemporaryDirectory() as tmp:
        added = added_languages(names, po_dir, own_po_dir, os.path.join(out_dir, "nsis-languages"), shown, tmp)
    write(os.path.join(out_dir, "installer-words.nsh"), nsh(names, po_dir, added))
    write(os.path.join(out_dir, "installer-languages.nsh"),
          "; The game's languages CPack's template does not load, after its own.\n"
          + "".join(line + "\n" for *_, line in added))


if __name__ == "__main__":
    main(sys.argv)
