#!/usr/bin/env python3
"""The docs (README.md, docs/*.md, bench/README.md) read against the tree
and a build of it, so that a rename or a new value breaks the suite rather
than the reader:

- every path they name exists, and none carries a line number;
- every backticked word of code shape (snake_case, CamelCase,
  SCREAMING_CASE, ns::name) is a word of the tree;
- every test name or pattern, `-R`, `-E` and `-L` argument and label is one
  that ctest lists in the build;
- every ```sh block parses, and the scripts it calls exist;
- every quote of a value the build owns agrees with the build, which the
  values program prints; a quote names its owner right after it, as in
  "256 ms (`TONMIRA_BUFFER_MS`)", and an untagged copy of the value is a
  fault of its own.

  docs_check.py SOURCE_DIR BUILD_DIR VALUES_PROGRAM

One line per fault, FILE:LINE: WORD: why, then a count; exit 1 on any, or on no test.
"""
import fnmatch
import glob
import json
import os
import re
import shlex
import subprocess
import sys
from dataclasses import dataclass

# Where the words of the tree are: what a doc's name must be found in.
TREE_DIRS = ["src", "tests", "bench", "scripts", "data", "debian"]
# This checker's own folder, whose self-test plants the very words it must
# not find: its files count, its words do not.
OWN_DIR = os.path.dirname(os.path.realpath(__file__))
# A bare word with one of these endings names a file.
FILE_ENDINGS = {"cc", "h", "sh", "py", "md", "txt", "awk", "1", "xml", "desktop", "svg",
                "supp", "cmake", "png", "json", "deb"}
# Files that no code of ours writes or reads by name, so that no word of
# the tree can vouch for them.
OUTSIDE_NAMES = {
    "install_manifest.txt",  # written by `cmake --install` into the build folder
}

IDENT = r"[A-Za-z_][A-Za-z0-9_]*"
CODE_SPAN = re.compile(r"`([^`]+)`")
FENCE = re.compile(r"^```(\w*)\n(.*?)^```", re.M | re.S)
PATH_LINE = re.compile(r"[\w./-]+\.\w+:\d+")
TARGET_DECL = re.compile(r"add_(?:executable|library|custom_target)\(\s*([A-Za-z_][\w-]*)")
NUMBER = r"\d+(?:\.\d+)?"
QUOTED = re.compile(rf"({NUMBER}(?:(?:,\s*|,?\s+and\s+){NUMBER})*)\s*(ms|kHz|Hz|samples)?\s*$")
VARIABLE = r"\$[\w{(]"  # a shell variable's value, unknown here; a lone $ is an anchor
SECTION_REF = re.compile(r"\]\(([\w./-]+\.md)\),?\s+\"([^\"]+)\"")


@dataclass(frozen=True)
class Finding:
    file: str
    line: int
    word: str
    why: str

    def __str__(self):
        return f"{self.file}:{self.line}: {self.word}: {self.why}"


class Tree:
    """The words, files and build targets of a source tree."""

    def __init__(self, root, own_dir=OWN_DIR):
        self.root = root
        self.files = set()  # paths relative to the root
        self.names = set()  # file names and their stems
        texts = []
        tops = [os.path.join(root, d) for d in TREE_DIRS] + [root]
        for top in tops:
            if top == root:
                walked = [(root, [], [f for f in os.listdir(root) if f == "CMakeLists.txt"])]
            else:
                walked = os.walk(top)
            for folder, _, files in walked:
                for name in files:
                    path = os.path.join(folder, name)
                    self.files.add(os.path.relpath(path, root))
                    self.names.update({name, name.split(".", 1)[0]})
                    if os.path.realpath(folder) == os.path.realpath(own_dir):
                        continue
                    try:
                        with open(path, encoding="utf-8") as f:
                            texts.append(f.read())
                    except (UnicodeDecodeError, OSError):
                        pass  # pictures and the like hold no words
        self.text = "\n".join(texts)
        self.words = set(re.findall(IDENT, self.text)) | self.names
        self.targets = set(TARGET_DECL.findall(self.text))

    def has_word(self, word):
        if word in self.words:
            return True
        if word.startswith("_"):  # a suffix the code joins to a prefix
            return word in self.text
        # A name the code builds from a prefix and a `_suffix` of its own,
        # such as a benchmark counter.
        return any(word[:i] in self.words and word[i:] in self.words
                   for i in range(1, len(word)) if word[i] == "_")

    def has_path(self, rel):
        """A file or folder by that relative path, or a file by its stem."""
        rel = rel.rstrip("/")
        full = os.path.join(self.root, rel)
        if os.path.exists(full):
            return True
        return bool(glob.glob(glob.escape(full) + ".*"))


@dataclass
class Build:
    """What a build folder says: its tests, their labels, its owned values."""
    folder: str
    tests: list
    labels: set
    values: list

    @staticmethod
    def read(folder, values_program):
        shown = subprocess.run(["ctest", "--test-dir", folder, "--show-only=json-v1"],
                               check=True, capture_output=True, text=True).stdout
        tests, labels = [], set()
        for test in json.loads(shown)["tests"]:
            tests.append(test["name"])
            for prop in test.get("properties", []):
                if prop["name"] == "LABELS":
                    labels.update(prop["value"])
        printed = subprocess.run([values_program], check=True, capture_output=True,
                                 text=True).stdout
        values = [json.loads(line) for line in printed.splitlines() if line.strip()]
        return Build(folder, tests, labels, [v for v in values if v["kind"] == "value"])


def code_shaped(word):
    """snake_case, SCREAMING_CASE, CamelCase or a namespace's name: the
    shapes that are code's alone. A plain lowercase word, a hyphenated one
    (a package, a thread, a signal) or a capitalised one can be English."""
    return ("_" in word or "::" in word or re.search(r"[a-z][A-Z]", word) is not None)


def sentence_at(text, start, end):
    """The sentence, table cell or heading round text[start:end]."""
    stops = re.compile(r"(?<=[.!?])\s|\n\s*\n|\||^#", re.M)
    begin = 0
    for m in stops.finditer(text, 0, start):
        begin = m.end()
    m = stops.search(text, end)
    return text[begin:m.start() if m else len(text)]


class DocCheck:
    """The faults of one doc; `rel` is its path as the report names it."""

    def __init__(self, tree, build, rel, text):
        self.tree, self.build, self.rel, self.text = tree, build, rel, text
        self.doc_dir = os.path.dirname(rel)
        self.findings = []
        # Prose: the doc with its fenced blocks blanked, lines kept.
        self.prose = FENCE.sub(lambda m: re.sub(r"[^\n]", " ", m.group(0)), text)

    def fault(self, pos, word, why):
        self.findings.append(Finding(self.rel, self.text.count("\n", 0, pos) + 1, word, why))

    def run(self):
        for m in PATH_LINE.finditer(self.text):
            self.fault(m.start(), m.group(0), "a line number, which drifts; name the file alone")
        for m in CODE_SPAN.finditer(self.prose):
            self.span(m.start(), " ".join(m.group(1).split()))
        for m in FENCE.finditer(self.text):
            if m.group(1) == "sh":
                self.sh_block(m.start(2), m.group(2))
        self.label_tables()
        self.section_refs()
        for owner in self.build.values:
            self.quotes(owner)
        return self.findings

    # --- words in backticks

    def span(self, pos, span):
        if " " in span or "=" in span:
            self.command(pos, span)
            return
        if self.is_test_name(span):
            self.test_name(pos, span)
        elif "/" in span or self.file_name(span):
            self.path(pos, span)
        else:
            self.identifier(pos, re.sub(r"\(.*\)$", "", span))

    def identifier(self, pos, word):
        if not re.fullmatch(rf"{IDENT}(::{IDENT})*", word) or not code_shaped(word):
            return
        for part in word.split("::"):
            if not self.tree.has_word(part):
                self.fault(pos, word, f"`{part}` is found nowhere in the tree")
                return

    def file_name(self, word):
        return "." in word and word.rsplit(".", 1)[1] in FILE_ENDINGS

    def path(self, pos, word):
        word = word.strip("'\"")
        if word.startswith(("/", "~", "$", "-")) or re.search(r"[:|()\[\]…]", word):
            return  # the system's, the user's, a variable's, an option, a pattern
        if word.startswith("./"):
            word = word[2:]
        parts = word.rstrip("/").split("/")
        if re.fullmatch(r"build(-[\w-]+)?", parts[0]):
            self.build_output(pos, word, parts)
            return
        if "*" in word:
            return
        if len(parts) == 1 and not word.endswith("/"):
            if word in self.tree.names or word in OUTSIDE_NAMES or word in self.tree.text:
                return
            self.fault(pos, word, "no file of that name in the tree, and no code names it")
            return
        bases = ["", "src", "tests", self.doc_dir]
        if not any(self.tree.has_path(os.path.join(base, word)) for base in bases):
            self.fault(pos, word, "no such file or folder in the tree (nor in src/ or tests/)")

    def build_output(self, pos, word, parts):
        """A build folder's file: a target of the tree, or a file the build has."""
        if len(parts) == 1 or "*" in parts[-1]:
            return
        name = parts[-1]
        inside = os.path.join(self.build.folder, *parts[1:])
        if name in self.tree.targets or name in OUTSIDE_NAMES or os.path.exists(inside):
            return
        self.fault(pos, word, "no target of the tree makes it, and the build has no such file")

    # --- test names, -R, -L

    def is_test_name(self, word):
        # An include edge's test ends in its header's name, as in
        # build.ui.forbidden.tone/x.h, so a file ending alone does not make a path.
        head = word.split(".", 1)[0]
        edge = word.split("/", 1)[0].count(".") >= 2
        return "." in word and head in self.build.labels and (edge or not self.file_name(word))

    def test_name(self, pos, word):
        if any(c in word for c in "*?["):
            if not any(fnmatch.fnmatchcase(t, word) for t in self.build.tests):
                self.fault(pos, word, "matches no test that ctest lists")
        elif word not in self.build.tests:
            self.fault(pos, word, "no test that ctest lists has this name")

    def command(self, pos, command):
        """A command: its paths, the variables it sets and the tests it picks."""
        try:
            words = shlex.split(command, comments=True)
        except ValueError:
            words = command.split()
        for i, word in enumerate(words):
            after = words[i + 1] if i + 1 < len(words) else None
            if m := re.fullmatch(rf"(?:-D)?({IDENT})=.*", word):
                self.identifier(pos, m.group(1))
            elif word in ("-R", "-E") and after and not re.search(VARIABLE, after):
                if not any(re.search(after, t) for t in self.build.tests):
                    self.fault(pos, after, f"the {word} expression matches no test that ctest lists")
            elif word == "-L" and after and not re.search(VARIABLE, after):
                if not any(re.search(after, label) for label in self.build.labels):
                    self.fault(pos, after, "no test carries this label")
            elif "/" in word or self.file_name(word):
                self.path(pos, word)

    def sh_block(self, pos, block):
        parsed = subprocess.run(["bash", "-n"], input=block, capture_output=True, text=True)
        if parsed.returncode != 0:
            first = parsed.stderr.strip().splitlines()[0] if parsed.stderr.strip() else ""
            at = re.search(r"line (\d+)", first)
            line_pos = pos
            if at:
                for _ in range(int(at.group(1)) - 1):
                    line_pos = self.text.index("\n", line_pos) + 1
            self.fault(line_pos, "```sh", f"does not parse: {first}")
        for command in re.split(r"&&|\|\||;|\n", block):
            self.command(pos, command)

    # --- tables and section names

    def label_tables(self):
        """The first column of a table headed `label` holds labels."""
        header = None
        for m in re.finditer(r"^\|(.*)\|\s*$", self.prose, re.M):
            cells = [c.strip() for c in m.group(1).split("|")]
            if header is None:
                header = cells
                continue
            if set("".join(cells)) <= set("-: "):
                continue
            if header[0] == "label":
                word = cells[0].strip("`")
                if word not in self.build.labels:
                    self.fault(m.start(), word, "no test carries this label")
            if m.end() + 1 >= len(self.prose) or self.prose[m.end() + 1] != "|":
                header = None

    def section_refs(self):
        """A link to a page followed by a quoted name names one of its
        sections: a heading, or a paragraph's bold lead."""
        def plain(name):
            return " ".join(name.replace("`", "").split()).rstrip(".")
        for m in SECTION_REF.finditer(self.prose):
            page = os.path.normpath(os.path.join(self.tree.root, self.doc_dir, m.group(1)))
            if not os.path.exists(page):
                continue  # the link's own fault
            with open(page, encoding="utf-8") as f:
                text = f.read()
            names = re.findall(r"^#+ (.*)$", text, re.M)
            names += re.findall(r"^\*\*(.+?)\*\*", text, re.M | re.S)
            if plain(m.group(2)) not in {plain(n) for n in names}:
                self.fault(m.start(2), plain(m.group(2)), f"no section of {m.group(1)} by that name")

    # --- values the build owns

    def quotes(self, owner):
        name, values, unit = owner["name"], owner["values"], owner["unit"]
        tag = re.compile(rf"\(([^()`]*)`{re.escape(name)}`")
        tagged = set()
        for m in tag.finditer(self.prose):
            before = self.prose[max(0, m.start() - 120):m.start()]
            q = QUOTED.search(before)
            if not q:
                continue  # the owner named without a number: nothing to check
            start = m.start() - len(before) + q.start()
            numbers = [float(n) for n in re.split(r",\s*|,?\s+and\s+", q.group(1))]
            if len(values) == 1:  # a scalar's quote is the number next to its tag
                start += q.group(1).rfind(re.split(r",\s*|,?\s+and\s+", q.group(1))[-1])
                numbers = numbers[-1:]
            tagged.add(start)
            if (q.group(2) or unit) == "kHz":
                numbers = [n * 1000 for n in numbers]
            if len(values) == 1 or len(numbers) > 1:
                ok = numbers == values
            elif "first" in m.group(1):
                ok = numbers[0] == values[0]
            else:
                ok = numbers[0] in values
            if not ok:
                self.fault(start, q.group(0).strip(),
                           f"{name} is {', '.join(map(str, values))} {unit} in this build")
        self.untagged(owner, tagged)

    def untagged(self, owner, tagged):
        """A copy of the value that names no owner: true only until it changes."""
        name, values, unit = owner["name"], owner["values"], owner["unit"]
        why = f"a copy of {name} that does not name it: write it as the value (`{name}`)"
        if len(values) == 1:
            pattern = re.compile(rf"\b({NUMBER})\s*{unit}\b")
            for m in pattern.finditer(self.prose):
                if m.start() in tagged or float(m.group(1)) != values[0]:
                    continue
                if owner["subject"] in sentence_at(self.prose, m.start(), m.end()).lower():
                    self.fault(m.start(), m.group(0), why)
            return
        # Most of a list of values is a copy of the list.
        run = re.compile(rf"({NUMBER}(?:(?:,\s*|,?\s+and\s+){NUMBER})+)\s*(kHz|Hz)\b")
        for m in run.finditer(self.prose):
            scale = 1000 if m.group(2) == "kHz" else 1
            numbers = [float(n) * scale for n in re.split(r",\s*|,?\s+and\s+", m.group(1))]
            if (m.start() not in tagged and len(numbers) > len(values) // 2
                    and all(n in values for n in numbers)):
                self.fault(m.start(), m.group(0), why)


def doc_files(root):
    docs = ["README.md"] + sorted(glob.glob("docs/*.md", root_dir=root)) + ["bench/README.md"]
    return [d for d in docs if os.path.exists(os.path.join(root, d))]


def check_tree(root, build, own_dir=OWN_DIR):
    tree = Tree(root, own_dir)
    findings = []
    for rel in doc_files(root):
        with open(os.path.join(root, rel), encoding="utf-8") as f:
            findings += DocCheck(tree, build, rel, f.read()).run()
    return findings


def main(argv):
    if len(argv) != 4:
        print(__doc__.strip().splitlines()[-3].strip(), file=sys.stderr)
        return 2
    root, folder, values_program = argv[1:]
    build = Build.read(folder, values_program)
    findings = check_tree(root, build)
    for finding in findings:
        print(finding)
    print(f"{len(doc_files(root))} docs, {len(build.tests)} tests listed, "
          f"{len(findings)} faults")
    return 1 if findings or not build.tests else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
