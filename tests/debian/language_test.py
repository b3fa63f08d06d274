#!/usr/bin/python3
"""The data folder the launcher picks from the player's locale settings, on a data folder with
a few languages, both through the shared function (what `make run` reads) and through the
configured launchers themselves, which must start the program in the folder they picked; with
the aliases of po/ALIASES, and whether LANGUAGE counts as glibc's gettext says it does.

    KELVRA_BUILD_DIR=build /usr/bin/python3 language_test.py
"""

import os
import shutil
import subprocess
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
FUNCTION = os.path.join(ROOT, "tools", "lib", "kelvra-language.sh")
ALIASES = os.path.join(ROOT, "po", "ALIASES")
BUILD = os.environ.get("KELVRA_BUILD_DIR", "")
LOCALE_VARIABLES = ("LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG")

# The fixture's languages; English is the data folder itself. Every alias's target is here.
FOLDERS = ("ro", "pt", "pt_BR", "de", "fr", "fil", "zh_TW", "zh_CN", "he", "id", "nb", "sr",
           "sr@latin", "pa_PK")
# A data folder that lacks most targets: an alias leads only to a language the game has.
FEW_FOLDERS = ("ro", "zh_CN")

# Whether this glibc's gettext lets LANGUAGE count under C.UTF-8: before 2.39 it does, from it
# on (Debian 13) it takes C.UTF-8 for C. The gettext cases below ask gettext itself as well.
_GLIBC = tuple(int(n) for n in os.confstr("CS_GNU_LIBC_VERSION").split()[1].split(".")[:2])
C_UTF8_COUNTS = _GLIBC < (2, 39)
UNDER_C_UTF8 = "de" if C_UTF8_COUNTS else ""

# (locale variables, the folder chosen: a language's code, or "" for the English data folder)
CASES = [
    ({"LANG": "ro_RO.UTF-8"}, "ro"),
    ({"LANG": "ro"}, "ro"),
    ({"LANG": "pt_BR.UTF-8"}, "pt_BR"),
    ({"LANG": "pt_PT.UTF-8"}, "pt"),
    ({"LANG": "pt_BR"}, "pt_BR"),
    ({"LANG": "de_DE@euro"}, "de"),
    ({"LANG": "de_AT.ISO-8859-15@euro"}, "de"),
    ({"LANG": "fil_PH.UTF-8"}, "fil"),
    # LANGUAGE is a list, tried in order, in place of the locale.
    ({"LANGUAGE": "de:fr", "LANG": "ro_RO.UTF-8"}, "de"),
    ({"LANGUAGE": "xx:fr", "LANG": "ro_RO.UTF-8"}, "fr"),
    ({"LANGUAGE": "ja:ko", "LANG": "ro_RO.UTF-8"}, ""),
    ({"LANGUAGE": "en:ro", "LANG": "ro_RO.UTF-8"}, ""),
    ({"LANGUAGE": "en_GB:ro", "LANG": "ro_RO.UTF-8"}, ""),
    ({"LANGUAGE": "", "LANG": "ro_RO.UTF-8"}, "ro"),
    ({"LANGUAGE": "::pt_BR.UTF-8", "LANG": "ro_RO.UTF-8"}, "pt_BR"),
    # ... but not under the C locale, or with no locale at all.
    ({"LANGUAGE": "de:fr"}, ""),
    ({"LANGUAGE": "de:fr", "LANG": "C"}, ""),
    ({"LANGUAGE": "de", "LC_ALL": "POSIX", "LANG": "ro_RO.UTF-8"}, ""),
    ({"LANG": "C"}, ""),
    ({"LANG": "POSIX"}, ""),
    ({}, ""),
    # LC_ALL before LC_MESSAGES before LANG; an empty one counts as unset.
    ({"LC_ALL": "fr_FR.UTF-8", "LC_MESSAGES": "de_DE.UTF-8", "LANG": "ro_RO.UTF-8"}, "fr"),
    ({"LC_MESSAGES": "de_DE.UTF-8", "LANG": "ro_RO.UTF-8"}, "de"),
    ({"LC_ALL": "", "LC_MESSAGES": "", "LANG": "ro_RO.UTF-8"}, "ro"),
    ({"LANG": ""}, ""),
    # Languages without a folder, and values that are not language codes.
    ({"LANG": "ja_JP.UTF-8"}, ""),
    ({"LANG": "en_US.UTF-8"}, ""),
    ({"LANG": "RO_RO.UTF-8"}, ""),
    ({"LANG": "ro_ro"}, "ro"),
    ({"LANG": "../../etc"}, ""),
    ({"LANG": "ro/../../etc"}, ""),
    ({"LANGUAGE": "../..:/etc:..", "LANG": "ro_RO.UTF-8"}, ""),
    ({"LANGUAGE": "../../etc:de", "LANG": "ro_RO.UTF-8"}, "de"),
    ({"LANG": "/etc"}, ""),
    ({"LANG": "etc"}, ""),
    ({"LANG": "ro RO"}, ""),
    ({"LANG": "-n"}, ""),
    ({"LANG": "*"}, ""),
    # The aliases, each where its target is a language of the game.
    ({"LANG": "zh_HK.UTF-8"}, "zh_TW"),
    ({"LANG": "zh_MO"}, "zh_TW"),
    ({"LANG": "zh_SG.UTF-8"}, "zh_CN"),
    ({"LANG": "zh_CN.UTF-8"}, "zh_CN"),
    ({"LANG": "zh_TW.UTF-8"}, "zh_TW"),
    ({"LANGUAGE": "zh", "LANG": "ro_RO.UTF-8"}, "zh_CN"),
    ({"LANG": "iw_IL.UTF-8"}, "he"),
    ({"LANG": "he_IL.UTF-8"}, "he"),
    ({"LANGUAGE": "in", "LANG": "ro_RO.UTF-8"}, "id"),
    ({"LANG": "tl_PH.UTF-8"}, "fil"),
    ({"LANG": "no_NO.UTF-8"}, "nb"),
    ({"LANGUAGE": "xx:no:ro", "LANG": "ro_RO.UTF-8"}, "nb"),
    # Scripts, either separator: the script before the region, the region before the language.
    ({"LANGUAGE": "zh-Hant-HK", "LANG": "ro_RO.UTF-8"}, "zh_TW"),
    ({"LANGUAGE": "zh_Hant_TW", "LANG": "ro_RO.UTF-8"}, "zh_TW"),
    ({"LANGUAGE": "zh-Hans-CN", "LANG": "ro_RO.UTF-8"}, "zh_CN"),
    ({"LANGUAGE": "zh_Hant", "LANG": "ro_RO.UTF-8"}, "zh_TW"),
    ({"LANGUAGE": "zh-Hans", "LANG": "ro_RO.UTF-8"}, "zh_CN"),
    ({"LANGUAGE": "zh-Hant-CN", "LANG": "ro_RO.UTF-8"}, "zh_TW"),
    ({"LANGUAGE": "zh-Hans-HK", "LANG": "ro_RO.UTF-8"}, "zh_CN"),
    ({"LANGUAGE": "zh-Hans-TW", "LANG": "ro_RO.UTF-8"}, "zh_CN"),
    ({"LANGUAGE": "pt-BR", "LANG": "ro_RO.UTF-8"}, "pt_BR"),
    ({"LANGUAGE": "pt-Latn-BR", "LANG": "ro_RO.UTF-8"}, "pt_BR"),
    ({"LANGUAGE": "pt-Latn", "LANG": "ro_RO.UTF-8"}, "pt"),
    ({"LANGUAGE": "es-419:ro", "LANG": "en_US.UTF-8"}, "ro"),
    # As gettext reads a locale name: the case as written, ll lower, Ssss capitalised, CC upper.
    ({"LANGUAGE": "zh_hant_HK", "LANG": "ro_RO.UTF-8"}, "zh_TW"),
    ({"LANGUAGE": "zh_hans_HK", "LANG": "ro_RO.UTF-8"}, "zh_TW"),
    ({"LANGUAGE": "ZH_HK:ro", "LANG": "ro_RO.UTF-8"}, "ro"),
    # A modifier: its own folder first, then the language's without it.
    ({"LANG": "sr_RS@latin"}, "sr@latin"),
    ({"LANG": "sr_RS.UTF-8@latin"}, "sr@latin"),
    ({"LANG": "sr@latin"}, "sr@latin"),
    ({"LANG": "sr_RS.UTF-8"}, "sr"),
    ({"LANG": "sr_RS@cyrillic"}, "sr"),
    ({"LANG": "sr_RS@Latin"}, "sr"),
    ({"LANG": "sr_RS@latin1"}, "sr"),
    ({"LANG": "sr@latin/../../etc"}, "sr"),
    ({"LANG": "ro_RO@latin"}, "ro"),
    # LANGUAGE counts under C.UTF-8, a locale of its own, where glibc is older than 2.39, and
    # not under C, POSIX or a C or POSIX that glibc has no locale for (checked against gettext
    # below).
    ({"LANGUAGE": "de", "LANG": "C.UTF-8"}, UNDER_C_UTF8),
    ({"LANGUAGE": "de", "LANG": "C.utf8"}, UNDER_C_UTF8),
    ({"LANGUAGE": "de", "LANG": "C.UTF-8@euro"}, UNDER_C_UTF8),
    ({"LANGUAGE": "de", "LC_ALL": "C.UTF-8", "LANG": "C"}, UNDER_C_UTF8),
    ({"LANGUAGE": "de", "LC_MESSAGES": "C.UTF-8", "LANG": "C"}, UNDER_C_UTF8),
    ({"LANGUAGE": "de", "LC_MESSAGES": "C", "LANG": "C.UTF-8"}, ""),
    ({"LANGUAGE": "de", "LC_ALL": "POSIX", "LANG": "C.UTF-8"}, ""),
    ({"LANGUAGE": "de", "LANG": "POSIX.UTF-8"}, ""),
    ({"LANGUAGE": "de", "LANG": "C.ISO-8859-1"}, ""),
    ({"LANGUAGE": "de", "LANG": "C@euro"}, ""),
    ({"LANGUAGE": "de", "LANG": ""}, ""),
    ({"LANGUAGE": "zh_HK", "LANG": "POSIX"}, ""),
    # Values that are no language: paths, C and POSIX as choices, file patterns, the alias's
    # own names made into paths. The working folder holds entries by those names (see
    # run_function), which a pattern expanded in it would find.
    ({"LANGUAGE": "C:POSIX", "LANG": "ro_RO.UTF-8"}, ""),
    ({"LANGUAGE": "C.UTF-8", "LANG": "ro_RO.UTF-8"}, ""),
    ({"LANG": "../x"}, ""),
    ({"LANG": "zh_HK/../.."}, ""),
    ({"LANGUAGE": "zh_HK/../..:ro", "LANG": "ro_RO.UTF-8"}, "ro"),
    ({"LANGUAGE": "/tmp/zh_TW:../zh_TW", "LANG": "ro_RO.UTF-8"}, ""),
    ({"LANG": "zh_HK@../../etc"}, "zh_TW"),
    ({"LANG": "zh__HK"}, ""),
    ({"LANG": "zh_"}, ""),
    ({"LANG": "_zh"}, ""),
    ({"LANG": "zh HK"}, ""),
    ({"LANGUAGE": "*:d?", "LANG": "ro_RO.UTF-8"}, ""),
    ({"LANGUAGE": "[dz]*", "LANG": "ro_RO.UTF-8"}, ""),
]

# (locale variables, the folder chosen) on a data folder with only ro and zh_CN.
FEW_CASES = [
    # An alias whose target is missing is no answer; the next code or choice is.
    ({"LANG": "iw_IL.UTF-8"}, ""),
    ({"LANGUAGE": "iw:ro", "LANG": "en_US.UTF-8"}, "ro"),
    ({"LANG": "no_NO.UTF-8"}, ""),
    ({"LANG": "tl_PH.UTF-8"}, ""),
    # No Traditional Chinese: zh, and so Simplified Chinese, before English.
    ({"LANG": "zh_HK.UTF-8"}, "zh_CN"),
    ({"LANG": "zh_TW.UTF-8"}, "zh_CN"),
    ({"LANGUAGE": "zh-Hant-TW", "LANG": "en_US.UTF-8"}, "zh_CN"),
    ({"LANGUAGE": "zh-Hans-HK", "LANG": "en_US.UTF-8"}, "zh_CN"),
    ({"LANG": "pt_BR.UTF-8"}, ""),
]

# Locale settings under which the launcher must say whether LANGUAGE counts as glibc's gettext
# does; only locales that glibc has or refuses whatever is installed (the C family). Each
# with LANGUAGE=de: (the others, whether LANGUAGE counts).
GETTEXT_CASES = [
    ({}, False),
    ({"LANG": ""}, False),
    ({"LANG": "C"}, False),
    ({"LANG": "POSIX"}, False),
    ({"LANG": "C.UTF-8"}, C_UTF8_COUNTS),
    ({"LANG": "C.utf8"}, C_UTF8_COUNTS),
    ({"LANG": "C.UTF8"}, C_UTF8_COUNTS),
    ({"LANG": "C.uTf-8"}, C_UTF8_COUNTS),
    ({"LANG": "C.UTF-8@euro"}, C_UTF8_COUNTS),
    ({"LANG": "POSIX.UTF-8"}, False),
    ({"LANG": "POSIX.utf8"}, False),
    ({"LANG": "C.ISO-8859-1"}, False),
    ({"LANG": "C.UTF-16"}, False),
    ({"LANG": "C@euro"}, False),
    ({"LC_ALL": "C.UTF-8", "LANG": "C"}, C_UTF8_COUNTS),
    ({"LC_ALL": "C", "LANG": "C.UTF-8"}, False),
    ({"LC_MESSAGES": "C.UTF-8", "LANG": "C"}, C_UTF8_COUNTS),
    ({"LC_MESSAGES": "POSIX", "LANG": "C.UTF-8"}, False),
    ({"LC_ALL": "", "LC_MESSAGES": "", "LANG": "C.UTF-8"}, C_UTF8_COUNTS),
]


def fixture(top, folders=FOLDERS):
    """A prefix with bin/kelvra (the launcher, if built), a stand-in program that prints the
    folder it runs in, and the data folder with the fixture's languages. Folders named like a
    value's path exist outside the data folder too, so that following the path would find them."""
    data = os.path.join(top, "share", "kelvra")
    for name in folders:
        os.makedirs(os.path.join(data, name))
    os.makedirs(os.path.join(top, "etc"))
    os.makedirs(os.path.join(top, "share", "zh_TW"))
    program = os.path.join(top, "libexec", "kelvra", "kelvra")
    os.makedirs(os.path.dirname(program))
    with open(program, "w") as f:
        f.write("#!/bin/sh\npwd -P\n")
    os.chmod(program, 0o755)
    return data


def portable_fixture(top, data):
    """The portable folder's layout around the same data: data/ and lib/kelvra beside the script."""
    os.symlink(data, os.path.join(top, "data"))
    os.makedirs(os.path.join(top, "lib"))
    shutil.copy(os.path.join(os.path.dirname(os.path.dirname(data)), "libexec", "kelvra", "kelvra"),
                os.path.join(top, "lib", "kelvra"))


def locale_env(settings):
    env = {k: v for k, v in os.environ.items() if k not in LOCALE_VARIABLES}
    env.update(settings)
    return env


def alias_table():
    with open(ALIASES) as f:
        return f.read()


class LanguageFolderTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.top = tempfile.mkdtemp(prefix="kelvra-language-")
        cls.data = os.path.realpath(fixture(os.path.join(cls.top, "full")))
        cls.few = os.path.realpath(fixture(os.path.join(cls.top, "few"), FEW_FOLDERS))
        # The working folder of every run: entries a file pattern in a value would match.
        cls.cwd = os.path.join(cls.top, "cwd")
        for name in ("de", "ro", "zh_TW", "zh_HK", "d1"):
            os.makedirs(os.path.join(cls.cwd, name))

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.top, ignore_errors=True)

    def tables(self):
        """Each data folder with its table of cases."""
        return ((self.data, CASES), (self.few, FEW_CASES))

    def run_function(self, shell, data, settings):
        """The folder the shared function prints, with the aliases read from po/ALIASES as
        `make run` reads them."""
        done = subprocess.run(
            [shell, "-c", 'kelvra_language_aliases=$(cat "$3") && . "$1" && kelvra_language_folder "$2"',
             "sh", FUNCTION, data, ALIASES], env=locale_env(settings), cwd=self.cwd,
            capture_output=True, text=True, check=True)
        # bash alone warns of a locale this machine lacks; that is not ours.
        noise = [ln for ln in done.stderr.splitlines() if "setlocale:" not in ln]
        self.assertEqual(noise, [])
        return done.stdout

    def test_the_shared_function_picks_the_players_language(self):
        for shell in ("/bin/sh", "/bin/dash", "/bin/bash"):
            if not os.path.exists(shell):
                continue
            for data, cases in self.tables():
                for settings, code in cases:
                    with self.subTest(shell=shell, data=os.path.basename(os.path.dirname(os.path.dirname(data))),
                                      settings=settings):
                        chosen = os.path.join(data, code) if code else data
                        self.assertEqual(self.run_function(shell, data, settings), chosen + "\n")

    def test_the_aliases_lead_nowhere_without_the_table(self):
        # Each alias case of the table turns on po/ALIASES: without it, the choice is another.
        done = subprocess.run(["/bin/sh", "-c", '. "$1" && kelvra_language_folder "$2"', "sh", FUNCTION,
                               self.data], env=locale_env({"LANG": "zh_HK.UTF-8"}), cwd=self.cwd,
                              capture_output=True, text=True, check=True)
        self.assertEqual(done.stdout, self.data + "\n")
        # Every line of the file that is no comment is an alias and a target the table's cases
        # reach: none is left untested.
        entries = [ln.split("#")[0].split() for ln in alias_table().splitlines()]
        entries = [e for e in entries if e]
        self.assertTrue(entries)
        for alias, target in entries:
            with self.subTest(alias=alias):
                self.assertIn(target, FOLDERS)
                self.assertEqual(self.run_function("/bin/sh", self.data, {"LANGUAGE": alias, "LANG": "en_US.UTF-8"}),
                                 os.path.join(self.data, target) + "\n")

    def test_language_counts_when_gettext_says_it_does(self):
        # A catalogue of our own, in German, read by gettext(1) under each setting: glibc's own
        # answer, on this machine, to whether LANGUAGE counts.
        for tool in ("msgfmt", "gettext"):
            if shutil.which(tool) is None:
                self.skipTest("no %s" % tool)
        catalogue = os.path.join(self.top, "locale", "de", "LC_MESSAGES")
        os.makedirs(catalogue, exist_ok=True)
        po = os.path.join(self.top, "check.po")
        with open(po, "w") as f:
            f.write('msgid ""\nmsgstr "Content-Type: text/plain; charset=UTF-8\\n"\n\n'
                    'msgid "Hello"\nmsgstr "Hallo"\n')
        subprocess.run(["msgfmt", "-o", os.path.join(catalogue, "kelvra-check.mo"), po], check=True)
        for settings, counts in GETTEXT_CASES:
            with self.subTest(settings=settings):
                env = locale_env(dict(settings, LANGUAGE="de"))
                env.update(TEXTDOMAINDIR=os.path.join(self.top, "locale"))
                said = subprocess.run(["gettext", "-d", "kelvra-check", "Hello"], env=env,
                                      capture_output=True, text=True, check=True).stdout
                self.assertEqual(said, "Hallo" if counts else "Hello", "glibc's gettext")
                chosen = os.path.join(self.data, "de") if counts else self.data
                self.assertEqual(self.run_function("/bin/sh", self.data, dict(settings, LANGUAGE="de")),
                                 chosen + "\n", "the launcher")

    def run_launcher(self, launcher, command, data, cases):
        os.makedirs(os.path.dirname(command), exist_ok=True)
        shutil.copy(launcher, command)
        os.chmod(command, 0o755)
        for settings, code in cases:
            with self.subTest(launcher=command, settings=settings):
                done = subprocess.run([command], env=locale_env(settings), cwd=self.cwd,
                                      capture_output=True, text=True, check=True)
                self.assertEqual(done.stdout, (os.path.join(data, code) if code else data) + "\n")

    def configured(self, layout):
        launcher = os.path.join(BUILD, "packaging", layout, "kelvra")
        if not os.path.isfile(launcher):
            self.skipTest("no configured launcher in KELVRA_BUILD_DIR %r" % BUILD)
        return launcher

    def test_the_installed_launcher_starts_the_game_in_that_folder(self):
        launcher = self.configured("prefix")
        for data, cases in self.tables():
            top = os.path.dirname(os.path.dirname(data))
            self.run_launcher(launcher, os.path.join(top, "bin", "kelvra"), data, cases)

    def test_the_portable_launcher_starts_the_game_in_that_folder(self):
        launcher = self.configured("portable")
        for data, cases in self.tables():
            top = os.path.join(os.path.dirname(os.path.dirname(data)), "portable")
            os.makedirs(top)
            portable_fixture(top, data)
            self.run_launcher(launcher, os.path.join(top, "kelvra"), data, cases)

    def test_make_run_starts_the_game_in_that_folder(self):
        # The recipe's own line, with the game replaced by pwd.
        with open(os.path.join(ROOT, "Makefile")) as f:
            recipe = f.read().split("\nrun:", 1)[1].split("\n\n", 1)[0]
        self.assertIn(". tools/lib/kelvra-language.sh && kelvra_language_folder assets", recipe)
        done = subprocess.run(["make", "-n", "--no-print-directory", "run"], cwd=ROOT,
                              capture_output=True, text=True, check=True)
        line = [ln for ln in done.stdout.splitlines() if "kelvra_language_folder" in ln][0]
        line = line.replace('"%s"' % os.path.abspath(os.path.join(ROOT, os.environ.get(
            "BUILD", "build"), "kelvra")), "pwd -P")
        line = line.rsplit("&&", 1)[0] + "&& pwd -P"
        done = subprocess.run(["/bin/sh", "-c", line], cwd=ROOT, env=locale_env({"LANG": "ro_RO.UTF-8"}),
                              capture_output=True, text=True, check=True)
        self.assertEqual(done.stdout, os.path.realpath(os.path.join(ROOT, "assets", "ro")) + "\n")
        # The same line on the fixture's data, which has the aliases' targets: the recipe reads
        # po/ALIASES.
        self.assertIn("kelvra_language_folder assets)", line)
        line = line.replace("kelvra_language_folder assets)", 'kelvra_language_folder "%s")' % self.data)
        for settings, code in (({"LANG": "zh_HK.UTF-8"}, "zh_TW"), ({"LANGUAGE": "zh-Hans-HK", "LANG": "en_US.UTF-8"}, "zh_CN"),
                               ({"LANG": "sr_RS@latin"}, "sr@latin")):
            with self.subTest(settings=settings):
                done = subprocess.run(["/bin/sh", "-c", line], cwd=ROOT, env=locale_env(settings),
                                      capture_output=True, text=True, check=True)
                self.assertEqual(done.stdout, os.path.join(self.data, code) + "\n")


if __name__ == "__main__":
    unittest.main()
