#!/usr/bin/python3
"""The documentation's links and commands lead somewhere: every relative link in the project's
Markdown files names a file or folder that exists, every `#anchor` a heading (or an id) of the
page it points at, and every `make <target>` written in code names a target the Makefile has,
one that `make -n` can run (a recipe that make cannot expand fails there, as the target itself
would).

    /usr/bin/python3 tests/docs_check.py [folder]

The folder (the repository by default) holds the Makefile and the .md files: in a git checkout
the ones git tracks and the new ones it does not ignore, elsewhere every .md below it outside
build folders. Each fault is printed as file:line: what; the status is 1 when there is one.
"""

import os
import re
import subprocess
import sys
import urllib.parse

HEADING = re.compile(r"^ {0,3}(#{1,6})\s+(.*?)\s*#*\s*$")
FENCE = re.compile(r"^ {0,3}(```+|~~~+)")
# [text](target "title") and ![alt](target); the text may hold one level of brackets, as an
# image inside a link does.
INLINE_LINK = re.compile(r"!?\[(?:[^\[\]]|\[[^\[\]]*\])*\]\(\s*<?([^)\s>]*)>?(?:\s+\"[^\"]*\")?\s*\)")
REFERENCE = re.compile(r"^ {0,3}\[[^\]]+\]:\s*<?(\S+?)>?(?:\s|$)")
HTML_ID = re.compile(r"<[^>]+\s(?:id|name)=\"([^\"]+)\"")
CODE_SPAN = re.compile(r"(`+)(.+?)\1", re.S)
# make, then its options and VAR=value settings, then the first target it is given.
MAKE_COMMAND = re.compile(r"(?<![\w$(/.-])make((?:\s+(?:-\S+|[A-Za-z_][A-Za-z0-9_]*=\S*))*)\s+([A-Za-z0-9][\w.+-]*)")
SCHEME = re.compile(r"^[A-Za-z][A-Za-z0-9+.-]*:")


def markdown_files(root):
    try:
        listed = subprocess.run(
            ["git", "-C", root, "ls-files", "--cached", "--others", "--exclude-standard", "-z",
             "--", "*.md"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, check=True,
            timeout=60).stdout.decode()
        names = [name for name in listed.split("\0") if name]
        return sorted(name for name in names if os.path.isfile(os.path.join(root, name)))
    except (OSError, subprocess.CalledProcessError):
        pass
    found = []
    for folder, subfolders, files in os.walk(root):
        subfolders[:] = [s for s in subfolders if not (s.startswith(("build", ".")) or s == "node_modules")]
        found += [os.path.relpath(os.path.join(folder, f), root) for f in files if f.endswith(".md")]
    return sorted(found)


def slug(heading):
    """The anchor GitHub gives a heading: its text as shown, lower case, without punctuation,
    spaces as hyphens."""
    text = re.sub(r"!?\[([^\]]*)\]\([^)]*\)", r"\1", heading)  # a link shows its text
    text = re.sub(r"<[^>]+>", "", text)
    text = text.replace("`", "").replace("*", "")
    text = re.sub(r"(?<!\w)_+|_+(?!\w)", "", text)  # emphasis, not snake_case
    text = text.strip().lower()
    text = "".join(c for c in text if c.isalnum() or c in " -_")
    return text.replace(" ", "-")


class Page:
    """One Markdown file read once: its prose paragraphs with their first lines' numbers, its
    code (spans and blocks) with the numbers of the lines they start on, and the anchors its
    headings give. A paragraph is read whole, as a link's text or a code span may go on over
    the next line."""

    def __init__(self, path):
        with open(path, encoding="utf-8") as source:
            lines = source.read().split("\n")
        self.paragraphs, self.code, self.anchors = [], [], set()
        counts = {}
        paragraph = []
        fence, previous_blank, in_indented = None, True, False
        for number, line in enumerate(lines, 1):
            if fence:
                if line.strip().startswith(fence):
                    fence = None
                else:
                    self.code.append((number, line))
                continue
            opened = FENCE.match(line)
            if opened:
                self.end_paragraph(paragraph)
                fence = opened.group(1)[0] * 3
                continue
            # An indented code block starts after a blank line and goes on while indented.
            if line.startswith("    ") and (previous_blank or in_indented):
                in_indented = True
                self.code.append((number, line))
                continue
            in_indented = False
            previous_blank = not line.strip()
            heading = HEADING.match(line)
            if previous_blank or heading:
                self.end_paragraph(paragraph)
            if heading:
                anchor = slug(heading.group(2))
                seen = counts.get(anchor, 0)
                counts[anchor] = seen + 1
                self.anchors.add(anchor if seen == 0 else "%s-%d" % (anchor, seen))
            if not previous_blank:
                paragraph.append((number, line))
            if heading:
                self.end_paragraph(paragraph)
        self.end_paragraph(paragraph)

    def end_paragraph(self, paragraph):
        if not paragraph:
            return
        first = paragraph[0][0]
        text = "\n".join(line for _, line in paragraph)
        del paragraph[:]
        for span in CODE_SPAN.finditer(text):
            self.code.append((first + text.count("\n", 0, span.start()), span.group(2)))
        # The spans blanked out, their line breaks kept, so that what is left is prose.
        prose = CODE_SPAN.sub(lambda span: re.sub(r"[^\n]", " ", span.group(0)), text)
        self.paragraphs.append((first, prose))
        self.anchors.update(HTML_ID.findall(prose))

    def links(self):
        for first, prose in self.paragraphs:
            for match in INLINE_LINK.finditer(prose):
                yield first + prose.count("\n", 0, match.start()), match.group(1)
            for offset, line in enumerate(prose.split("\n")):
                reference = REFERENCE.match(line)
                if reference:
                    yield first + offset, reference.group(1)

    def make_targets(self):
        for number, code in self.code:
            code = re.sub(r"(^|\s)#.*", "", code)  # a shell comment beside a command
            for match in MAKE_COMMAND.finditer(code):
                yield number, match.group(2)


def makefile_targets(root):
    """The targets of root's Makefile as make itself sees them, with every variable, static
    pattern and generated rule expanded: names, and patterns with % for the pattern rules."""
    dummy = ".docs-check-asks-for-no-target"
    database = subprocess.run(
        ["make", "-C", root, "--no-print-directory", "-p", "-q", "-r", "-R", dummy],
        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=dict(os.environ, LC_ALL="C"),
        timeout=60).stdout.decode(errors="replace")
    names, patterns = set(), []
    section, not_a_target = None, False
    for line in database.split("\n"):
        if line == "# Not a target:":
            not_a_target = True
            continue
        if re.match(r"^# [A-Za-z]", line):  # "# Files", "# Implicit Rules", "# Variables", ...
            section = line[2:].split()[0]
            continue
        if section not in ("Files", "Implicit") or line.startswith(("#", "\t", " ")) or not line:
            continue
        rule = re.match(r"^([^:=]+?)\s*::?(?:\s|$)", line)
        if rule and not not_a_target:
            for target in rule.group(1).split():
                if "%" in target:
                    patterns.append(re.compile(re.escape(target).replace("%", ".+") + "$"))
                else:
                    names.add(target)
        not_a_target = False
    names.discard(dummy)
    return names, patterns


def dry_run(root, target):
    """None when `make -n target` runs in root, else the last line make said."""
    env = {k: v for k, v in os.environ.items() if k not in ("MAKEFLAGS", "MFLAGS", "MAKELEVEL")}
    done = subprocess.run(["make", "-C", root, "--no-print-directory", "-n", target],
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, stdin=subprocess.DEVNULL,
                          env=dict(env, LC_ALL="C"), timeout=60)
    if done.returncode == 0:
        return None
    said = done.stderr.decode(errors="replace").strip().split("\n")
    return said[-1] if said[-1] else "status %d" % done.returncode


def check(root):
    root = os.path.abspath(root)
    faults = []
    if not os.path.isfile(os.path.join(root, "Makefile")):
        return ["%s: no Makefile" % root], 0, 0, 0
    names, patterns = makefile_targets(root)
    if not names:
        return ["%s: make named no targets in its Makefile" % root], 0, 0, 0
    pages = {}

    def page(path):
        if path not in pages:
            pages[path] = Page(path)
        return pages[path]

    files = markdown_files(root)
    links = commands = 0
    dry_runs = {}
    for name in files:
        path = os.path.join(root, name)
        for number, target in page(path).links():
            if not target or SCHEME.match(target) or target.startswith("//"):
                continue
            links += 1
            where, _, anchor = target.partition("#")
            where = urllib.parse.unquote(where)
            if not where:
                resolved = path
            elif where.startswith("/"):
                resolved = os.path.join(root, where.lstrip("/"))
            else:
                resolved = os.path.normpath(os.path.join(os.path.dirname(path), where))
            if where and not os.path.exists(resolved):
                faults.append("%s:%d: link to %s: no such file" % (name, number, target))
                continue
            if not anchor:
                continue
            if not resolved.endswith(".md") or os.path.isdir(resolved):
                faults.append("%s:%d: link to %s: an anchor in a file that is not Markdown"
                              % (name, number, target))
            elif urllib.parse.unquote(anchor).lower() not in page(resolved).anchors:
                faults.append("%s:%d: link to %s: no heading #%s in %s"
                              % (name, number, target, anchor, os.path.relpath(resolved, root)))
        for number, target in page(path).make_targets():
            commands += 1
            if target not in names and not any(p.match(target) for p in patterns):
                faults.append("%s:%d: make %s: the Makefile has no such target" % (name, number, target))
                continue
            if target not in dry_runs:
                dry_runs[target] = dry_run(root, target)
            if dry_runs[target]:
                faults.append("%s:%d: make %s: `make -n %s` fails: %s"
                              % (name, number, target, target, dry_runs[target]))
    return faults, len(files), links, commands


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    faults, files, links, commands = check(root)
    for fault in faults:
        print(fault)
    print("%d Markdown files, %d relative links, %d make commands: %s"
          % (files, links, commands, "%d faults" % len(faults) if faults else "all lead somewhere"))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
