#!/usr/bin/python3
"""The data folder the launcher picks from the player's locale settings, on a data folder with
a few languages, both through the shared function (what `make run` reads) and through the
configured launcher itself, which must start the program in the folder it picked.

    KELVRA_BUILD_DIR=build /usr/bin/python3 language_test.py
"""

import os
import shutil
import subprocess
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
FUNCTION = os.path.join(ROOT, "packaging", "kelvra-language.sh")
BUILD = os.environ.get("KELVRA_BUILD_DIR", "")
LOCALE_VARIABLES = ("LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG")

# The fixture's languages; English is the data folder itself.
FOLDERS = ("ro", "pt", "pt_BR", "de", "fr", "fil")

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
    ({"LANGUAGE": "de", "LANG": "C.UTF-8"}, ""),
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
]


def fixture(top):
    """A prefix with bin/kelvra (the launcher, if built), a stand-in program that prints the
    folder it runs in, and the data folder with the fixture's languages. Folders named like a
    value's path exist outside the data folder too, so that following the path would find them."""
    data = os.path.join(top, "share", "kelvra")
    for name in FOLDERS:
        os.makedirs(os.path.join(data, name))
    os.makedirs(os.path.join(top, "etc"))
    program = os.path.join(top, "libexec", "kelvra", "kelvra")
    os.makedirs(os.path.dirname(program))
    with open(program, "w") as f:
        f.write("#!/bin/sh\npwd -P\n")
    os.chmod(program, 0o755)
    return data


def locale_env(settings):
    env = {k: v for k, v in os.environ.items() if k not in LOCALE_VARIABLES}
    env.update(settings)
    return env


class LanguageFolderTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.top = tempfile.mkdtemp(prefix="kelvra-language-")
        cls.data = os.path.realpath(fixture(cls.top))

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.top, ignore_errors=True)

    def expected(self, code):
        return os.path.join(self.data, code) if code else self.data

    def test_the_shared_function_picks_the_players_language(self):
        for shell in ("/bin/sh", "/bin/dash", "/bin/bash"):
            if not os.path.exists(shell):
                continue
            for settings, code in CASES:
                with self.subTest(shell=shell, settings=settings):
                    done = subprocess.run(
                        [shell, "-c", '. "$1" && kelvra_language_folder "$2"', "sh", FUNCTION,
                         self.data], env=locale_env(settings), capture_output=True, text=True,
                        check=True)
                    self.assertEqual(done.stdout, self.expected(code) + "\n")
                    # bash alone warns of a locale this machine lacks; that is not ours.
                    noise = [ln for ln in done.stderr.splitlines() if "setlocale:" not in ln]
                    self.assertEqual(noise, [])

    def test_the_installed_launcher_starts_the_game_in_that_folder(self):
        launcher = os.path.join(BUILD, "packaging", "prefix", "kelvra")
        if not os.path.isfile(launcher):
            self.skipTest("no configured launcher in KELVRA_BUILD_DIR %r" % BUILD)
        command = os.path.join(self.top, "bin", "kelvra")
        os.makedirs(os.path.dirname(command), exist_ok=True)
        shutil.copy(launcher, command)
        os.chmod(command, 0o755)
        for settings, code in CASES:
            with self.subTest(settings=settings):
                done = subprocess.run([command], env=locale_env(settings), cwd="/",
                                      capture_output=True, text=True, check=True)
                self.assertEqual(done.stdout, self.expected(code) + "\n")

    def test_make_run_starts_the_game_in_that_folder(self):
        # The recipe's own line, with the game replaced by pwd.
        with open(os.path.join(ROOT, "Makefile")) as f:
            recipe = f.read().split("\nrun:", 1)[1].split("\n\n", 1)[0]
        self.assertIn(". packaging/kelvra-language.sh && kelvra_language_folder assets", recipe)
        done = subprocess.run(["make", "-n", "--no-print-directory", "run"], cwd=ROOT,
                              capture_output=True, text=True, check=True)
        line = [ln for ln in done.stdout.splitlines() if "kelvra_language_folder" in ln][0]
        line = line.replace('"%s"' % os.path.abspath(os.path.join(ROOT, os.environ.get(
            "BUILD", "build"), "kelvra")), "pwd -P")
        line = line.rsplit("&&", 1)[0] + "&& pwd -P"
        done = subprocess.run(["/bin/sh", "-c", line], cwd=ROOT, env=locale_env({"LANG": "ro_RO.UTF-8"}),
                              capture_output=True, text=True, check=True)
        self.assertEqual(done.stdout, os.path.realpath(os.path.join(ROOT, "assets", "ro")) + "\n")


if __name__ == "__main__":
    unittest.main()
