#!/usr/bin/python3
"""NSIS's standard texts (the buttons, captions and page texts of every installer page, and the
lines of its details list) for a language NSIS has no language file for, from a catalogue of
the game's own: platforms/windows/po/<code>.po, made from platforms/windows/po/nsis.pot.

    nsis_language.py pot TEMPLATE PACKAGE_CMAKE OUT.pot
        writes the template of the texts: every text of NSIS's English.nlf, and those of its
        English.nsh that the pages CPack's TEMPLATE and PACKAGE_CMAKE insert show

installer_words.py writes each such language's .nlf and .nsh with write_language(). The texts
are NSIS's English ones as the translator reads them: a line break is "\\n"; NSIS's references
($(^NameDA), $_CLICK, $0, %s) stay as they are, and a translation keeps each of them.
"""

import gettext
import os
import re
import subprocess
import sys

NSIS_LANGUAGE_FILES = "/usr/share/nsis/Contrib/Language files"

# A text's references to NSIS: language strings, variables, defines, printf's %s.
REFERENCE = re.compile(r"\$\(\^?\w+\)|\$\{\w+\}|\$_?\w+|%s")


def nlf_texts(folder=NSIS_LANGUAGE_FILES):
    """English.nlf's texts in its order: (name, text), text with "\\n" line breaks."""
    with open(os.path.join(folder, "English.nlf"), encoding="utf-8-sig") as f:
        lines = f.read().split("\n")
    texts = []
    for at, line in enumerate(lines):
        if line.startswith("# ^"):
            value = lines[at + 1]
            if len(value) >= 2 and value.startswith('"') and value.endswith('"'):
                value = value[1:-1]
            texts.append((line[2:], value.replace("\\r\\n", "\n")))
    if len(texts) < 50:
        sys.exit("%s/English.nlf: not the NLF v6 file this reads" % folder)
    return texts


def nsh_texts(shown, folder=NSIS_LANGUAGE_FILES):
    """English.nsh's texts in the blocks whose condition names a define in `shown`: (name, text)."""
    with open(os.path.join(folder, "English.nsh"), encoding="utf-8-sig") as f:
        lines = f.read().replace("\r", "").split("\n")
    texts, condition = [], []
    for line in lines:
        line = line.strip()
        block = re.match(r"!ifn?def\s+(.*)", line)
        if block:
            condition.append(set(re.findall(r"\w+", block.group(1))))
        elif line == "!endif":
            condition.pop()
        else:
            text = re.match(r'\$\{LangFileString\}\s+(\w+)\s+"(.*)"$', line)
            if text and condition and condition[0] & shown:
                texts.append((text.group(1), text.group(2).replace("$\\r$\\n", "\n")))
    return texts


def shown_pages(*sources):
    """The MUI defines of the pages and warnings the installer's sources insert: MUI_PAGE_WELCOME
    shows MUI_WELCOMEPAGE's texts, MUI_UNPAGE_CONFIRM MUI_UNCONFIRMPAGE's."""
    shown = set()
    for source in sources:
        with open(source, encoding="utf-8") as f:
            text = f.read()
        for un, page in re.findall(r"\bMUI_(UN)?PAGE_(\w+)", text):
            shown.add("MUI_%s%sPAGE" % (un, page))
        shown.update(re.findall(r"!define\s+(MUI_(?:UN)?ABORTWARNING)\b", text))
    return shown


def texts(shown, folder=NSIS_LANGUAGE_FILES):
    """Every text, as (kind, name, English text); an empty one (^UnDirSubText) stays empty in
    every language, and has no entry in the catalogues."""
    return [("nlf", name, text) for name, text in nlf_texts(folder)] + \
           [("nsh", name, text) for name, text in nsh_texts(shown, folder)]


def po_string(text):
    return '"%s"' % text.replace("\\", "\\\\").replace('"', '\\"').replace("\n", "\\n")


def pot(template, package_cmake, out):
    entries = ['# The Windows installer\'s standard texts, NSIS\'s own, for a language NSIS has no',
               '# file for. Written by platforms/windows/nsis_language.py from NSIS\'s English files.',
               '#, fuzzy', 'msgid ""', 'msgstr ""',
               '"Project-Id-Version: Kelvra\\n"', '"Report-Msgid-Bugs-To: kelvra@example.invalid\\n"',
               '"PO-Revision-Date: YEAR-MO-DA HO:MI+ZONE\\n"', '"Last-Translator: FULL NAME <EMAIL@ADDRESS>\\n"',
               '"Language-Team: LANGUAGE <LL@li.org>\\n"', '"Language: \\n"', '"MIME-Version: 1.0\\n"', '"Content-Type: text/plain; charset=UTF-8\\n"',
               '"Content-Transfer-Encoding: 8bit\\n"', ""]
    for kind, name, text in texts(shown_pages(template, package_cmake)):
        if not text:
            continue
        where = ("a button, caption or line of the installer's and uninstaller's windows"
                 if kind == "nlf" else "the text of an installer page")
        entries += ["#. %s (NSIS's %s)." % (where, name.lstrip("^")), "msgctxt %s" % po_string(name),
                    "msgid %s" % po_string(text), 'msgstr ""', ""]
    with open(out, "w", encoding="utf-8", newline="\n") as f:
        f.write("\n".join(entries))


def catalogue(po, tmp):
    mo = os.path.join(tmp, os.path.basename(po) + ".mo")
    subprocess.run([os.environ.get("MSGFMT", "msgfmt"), "--check", "-o", mo, po], check=True)
    with open(mo, "rb") as f:
        return gettext.GNUTranslations(f)


def translate(translations, code, kind, name, english):
    """The translation of one text; stops the build, naming the language, when it is missing or
    lacks a reference of the English text's."""
    # msgfmt leaves an untranslated or fuzzy text out of the compiled catalogue.
    text = translations._catalog.get("%s\x04%s" % (name, english))
    if text is None:
        sys.exit("platforms/windows/po/%s.po: the installer has no words for %r (%s): "
                 "translate it, or the installer would show it in English" % (code, english, name))
    if sorted(REFERENCE.findall(text)) != sorted(REFERENCE.findall(english)) or \
            text.count("\n") != english.count("\n"):
        sys.exit("platforms/windows/po/%s.po: %r has not the references and line breaks of %r"
                 % (code, text, english))
    return text


def write_language(code, po, number, nsis_name, rtl, own_name, english_name, shown, out_dir, tmp):
    """Writes out_dir/<nsis_name>.nlf and .nsh: NSIS's language files for code, every text from
    the catalogue po; number is the language's id, own_name its name in itself."""
    translations = catalogue(po, tmp)
    nlf = ["# Header, don't edit", "NLF v6", "# Language ID", str(number),
           "# Font and size - dash (-) means default", "-", "-",
           "# Codepage - dash (-) means ASCII code page", "1200",
           "# RTL - anything else than RTL means LTR", "RTL" if rtl else "-",
           "# Written by platforms/windows/nsis_language.py from %s" % os.path.basename(po)]
    nsh = [";Language: %s (%d)" % (english_name, number),
           ";Written by platforms/windows/nsis_language.py from %s" % os.path.basename(po),
           '!insertmacro LANGFILE "%s" "%s" "%s" "%s"' % (nsis_name, english_name, own_name, nsis_name)]
    for kind, name, english in texts(shown):
        text = translate(translations, code, kind, name, english) if english else ""
        if kind == "nlf":
            nlf += ["# %s" % name, '"%s"' % text.replace("\n", "\\r\\n")]
        else:
            nsh.append('${LangFileString} %s "%s"' % (name, text.replace("\n", "$\\r$\\n").replace('"', '$\\"')))
    for suffix, lines in ((".nlf", nlf), (".nsh", nsh)):
        with open(os.path.join(out_dir, nsis_name + suffix), "w", encoding="utf-8-sig", newline="\r\n") as f:
            f.write("\n".join(lines) + "\n")


def main(argv):
    if len(argv) == 5 and argv[1] == "pot":
        pot(argv[2], argv[3], argv[4])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv)
