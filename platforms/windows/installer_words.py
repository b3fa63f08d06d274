#!/usr/bin/python3
"""The Windows installer's own words: its language page's texts and its question before it
replaces a later version of the game, in English here, marked with
_() so that xgettext collects them into po/kelvra.pot, and written out for NSIS in every
language the installer speaks.

    installer_words.py OUT.nsh TEMPLATE PO_DIR

TEMPLATE is CPack's NSIS template: its MUI_LANGUAGE lines are the installer's languages, whose
standard pages NSIS translates. For each of them OUT.nsh gets a LangString of every text, from
the game's catalogue in PO_DIR for that language, compiled with $MSGFMT (else msgfmt), which
leaves fuzzy translations out, and in English where there is no catalogue or it lacks the
text. A text's {name}s are filled in at run time: each becomes the NSIS variable or define of
REFERENCES, wherever the translation puts it. OUT.nsh also lists which of those languages the game speaks, for the installer to speak
the game's. It is UTF-8 with a byte order mark, which makensis reads as UTF-8 whatever its
input charset (-INPUTCHARSET counts only for files without one).
"""

import gettext
import os
import re
import subprocess
import sys
import tempfile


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
# reads it) and the installer's own, which the script defines before it includes OUT.nsh.
REFERENCES = {"installed": "$KelvraPreviousVersion", "version": "${KELVRA_VERSION}"}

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
    "Hebrew": (1037, "he"), "Hungarian": (1038, "hu"), "Icelandic": (1039, "is"),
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


def nsh(names, po_dir):
    lines = ["; The installer's own words in each of its languages, by NSIS's id of the language.",
             "; Written by platforms/windows/installer_words.py from po/*.po and CPack's template: do not edit.",
             ""]
    spoken = []
    with tempfile.TemporaryDirectory() as tmp:
        # In the template's order: NSIS makes a language's table where its first string is
        # defined, and the order of the tables decides which one a region without its own gets.
        for name in names:
            number, code = NSIS_LANGUAGES[name]
            translations = catalogue(po_dir, code, tmp) if code != "en" else None
            if translations is not None:
                spoken.append((number, code))
            for key, english in WORDS:
                text = translations.gettext(english) if translations is not None else english
                if placeholders(text) != placeholders(english):
                    sys.exit("%s.po: %r has not the placeholders of %r" % (code, text, english))
                lines.append("LangString %s %d %s  ; %s" % (key, number, nsis_string(text), name))
    lines += ["",
              "; Each language of the installer that the game speaks: NSIS's id, and the game's code.",
              "!macro KELVRA_FOR_EACH_INSTALLER_LANGUAGE MACRO"]
    lines += ["  !insertmacro ${MACRO} %d %s" % entry for entry in spoken]
    lines += ["!macroend", ""]
    return "\n".join(lines)


def main(argv):
    if len(argv) != 4:
        sys.exit(__doc__)
    out, template, po_dir = argv[1:]
    text = nsh(template_languages(template), po_dir)
    with open(out + ".tmp", "w", encoding="utf-8-sig", newline="\n") as f:
        f.write(text)
    os.replace(out + ".tmp", out)


if __name__ == "__main__":
    main(sys.argv)
