#!/usr/bin/python3
"""tests/docs_check.py on small folders of its own: a Makefile and a few pages, each page with
one fault or none. The check must pass a page whose links and commands all lead somewhere,
and name each broken link, unknown make target and target that make cannot run by its file and
line.

    /usr/bin/python3 docs_check_test.py
"""

import os
import shutil
import subprocess
import tempfile
import unittest

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "docs_check.py")

# Targets written out, made by a static pattern from a variable, and matched by a pattern rule;
# and one that make knows but cannot run: its recipe calls a function whose parentheses do not
# balance, which make finds only when it expands the recipe.
MAKEFILE = """\
ARCHES = arm64 armhf
version = $(shell echo "v(1")
.PHONY: run $(ARCHES) $(addprefix test-,$(ARCHES))
run:
\t@true
$(ARCHES): %:
\t@true
$(addprefix test-,$(ARCHES)): test-%: %
\t@true
bench-%:
\t@true
serve:
\t@echo $(version)
"""

OTHER_PAGE = """\
# Other page

## A heading with `code`, and punctuation!

## Twice

## Twice

<a id="kept-anchor"></a>
"""

# Every kind of link and command that leads somewhere, and things that only look like them.
GOOD_PAGE = """\
# Good page

![A picture](docs/picture.png) and a [folder](docs/), [the other page](other.md),
[a heading there](other.md#a-heading-with-code-and-punctuation),
[its second Twice](other.md#twice-1), [an id](other.md#kept-anchor),
[here](#good-page), [outside](https://example.invalid/nowhere.md), [mail](mailto:a@b.invalid).
A [reference][ref] too. `[not a link](nowhere.md)` is code.

[ref]: other.md

    make run
    JOBS=2 make test-armhf      # make nothing-here is a comment
    make -k arm64

Also `make test-arm64 RELEASE=trixie`, `make bench-anything`, and prose that would make sure of
nothing: cmake --build and `emcmake cmake` are not make.

```sh
make armhf
```
"""

FAULTS = [
    # (what, the page's text, the fault the check must print)
    ("a link to a file that is not there", "# Page\n\nSee [the guide](docs/gone.md).\n",
     "page.md:3: link to docs/gone.md: no such file"),
    ("a picture that is not there", "# Page\n\n![Menu](docs/menu.png)\n",
     "page.md:3: link to docs/menu.png: no such file"),
    ("an anchor with no heading in the page it names", "# Page\n\n[x](other.md#no-such-heading)\n",
     "page.md:3: link to other.md#no-such-heading: no heading #no-such-heading in other.md"),
    ("an anchor with no heading in the same page", "# Page\n\n[x](#elsewhere)\n",
     "page.md:3: link to #elsewhere: no heading #elsewhere in page.md"),
    ("a third heading of a name that is there twice", "# Page\n\n[x](other.md#twice-2)\n",
     "page.md:3: link to other.md#twice-2: no heading #twice-2 in other.md"),
    ("an anchor in a file that is not Markdown", "# Page\n\n[x](docs/picture.png#top)\n",
     "page.md:3: link to docs/picture.png#top: an anchor in a file that is not Markdown"),
    ("a reference to a file that is not there", "# Page\n\n[x][r]\n\n[r]: gone.md\n",
     "page.md:5: link to gone.md: no such file"),
    ("a link whose text goes on over the next line", "# Page\n\nSee [the whole\nguide](gone.md).\n",
     "page.md:3: link to gone.md: no such file"),
    ("an unknown target in a code block", "# Page\n\n    make deploy\n",
     "page.md:3: make deploy: the Makefile has no such target"),
    ("an unknown target with a setting after it", "# Page\n\nRun `make test-debian RELEASE=trixie`.\n",
     "page.md:3: make test-debian: the Makefile has no such target"),
    ("an unknown target in a code span that goes on over the next line",
     "# Page\n\nThen run `make\ntest-debain` there.\n",
     "page.md:3: make test-debain: the Makefile has no such target"),
    ("an unknown target after settings and options", "# Page\n\n```\nJOBS=2 make -k tset\n```\n",
     "page.md:4: make tset: the Makefile has no such target"),
    ("a target that make cannot run", "# Page\n\nThen `make serve`.\n",
     "page.md:3: make serve: `make -n serve` fails: Makefile:2: *** unterminated call to function"
     " 'shell': missing ')'.  Stop."),
]


class DocsCheckTest(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="kelvra-docs-")
        self.addCleanup(shutil.rmtree, self.root, ignore_errors=True)
        os.mkdir(os.path.join(self.root, "docs"))
        self.write("Makefile", MAKEFILE)
        self.write("other.md", OTHER_PAGE)
        self.write("docs/picture.png", "")

    def write(self, name, text):
        with open(os.path.join(self.root, name), "w") as out:
            out.write(text)

    def run_check(self):
        done = subprocess.run(["/usr/bin/python3", CHECK, self.root], stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, timeout=60)
        return done.returncode, done.stdout.decode()

    def test_links_and_commands_that_lead_somewhere_pass(self):
        self.write("good.md", GOOD_PAGE)
        status, output = self.run_check()
        self.assertEqual(status, 0, output)
        # Every relative link and make command above was read: 8 links, 6 commands.
        self.assertIn("2 Markdown files, 8 relative links, 6 make commands", output)

    def test_each_fault_is_named_by_its_file_and_line(self):
        for what, text, fault in FAULTS:
            with self.subTest(what):
                self.write("page.md", text)
                status, output = self.run_check()
                self.assertEqual(status, 1, output)
                self.assertIn(fault, output.splitlines())

    def test_a_build_folder_is_not_read(self):
        os.mkdir(os.path.join(self.root, "build-web"))
        self.write("build-web/notes.md", "[x](gone.md)\n")
        status, output = self.run_check()
        self.assertEqual(status, 0, output)


if __name__ == "__main__":
    unittest.main()
