#!/usr/bin/env python3
"""The docs checker on a small tree of its own: a doc that holds true
passes, and each kind of planted fault fails it with the file, the line and
the word named."""
import os
import subprocess
import sys
import tempfile
import textwrap
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import docs_check  # noqa: E402

CHECKER = os.path.join(HERE, "docs_check.py")

TREE = {
    "src/tone/tone_state.h": "namespace tone {\nconstexpr int RING_SIZE = 32768;\n"
                             "void restart_burst();\nstruct OutputWatch { void tick(); };\n}\n",
    "src/tone/output_config.h": "constexpr int PREFERRED_SAMPLE_RATES[] = {192000, 96000};\n",
    "src/CMakeLists.txt": "set(TONMIRA_BUFFER_MS 256 CACHE STRING \"\")\n",
    "bench/hold_bench.cc": "counters[prefix + \"_mean_us\"];\nreport(state, \"hold\");\n",
    "scripts/run-tests.sh": "echo\n",
    "bench/CMakeLists.txt": "add_executable(fill_bench fill_bench.cc)\n",
    "docs/other.md": "# Other\n\n## Why it is so\n\n**A bold lead.** Text.\n",
}
TESTS = {"unit.Foo.Bar": "unit", "gtk.Scroll.Left": "gtk", "e2e.sink_test.pulse": "e2e",
         "build.ui.forbidden.tone/tone_state.h": "build"}
VALUES = [
    '{"kind":"value","name":"TONMIRA_BUFFER_MS","unit":"ms","subject":"buffer","values":[256]}',
    '{"kind":"value","name":"tone::RING_SIZE","unit":"samples","subject":"ring","values":[32768]}',
    '{"kind":"value","name":"PREFERRED_SAMPLE_RATES","unit":"Hz","subject":"rate",'
    '"values":[192000,96000,48000,44100]}',
]

# Every kind of word the checker reads, each true of the tree above.
TRUE_DOC = textwrap.dedent("""\
    # Doc

    `tone/tone_state.h` and `src/tone/` hold `restart_burst` and
    `OutputWatch::tick()`, whose counters are `hold_mean_us`; the tests
    `unit.Foo.Bar`, `gtk.Scroll.*`, `e2e.sink_test.pulse` and
    `build.ui.forbidden.tone/tone_state.h`, one of them by
    `ctest --test-dir build -R '^unit\\.Foo\\.Bar$'`, a tier by
    `bash scripts/run-tests.sh -L gtk`, a bench by `./build/bench/fill_bench`,
    the files a prefix got in `build/install_manifest.txt`.
    The device buffer holds 256 ms (`TONMIRA_BUFFER_MS`); the view the ring's
    32768 samples (`tone::RING_SIZE`); 192 kHz is the first of the rates
    192000, 96000, 48000 and 44100 Hz (`PREFERRED_SAMPLE_RATES`), and
    48 kHz (one of `PREFERRED_SAMPLE_RATES`) the fake device's.
    A plain word, `tonmira`, an option, `-j N`, a package, `libfoo-dev`.
    See [other](docs/other.md), "Why it is so", and [it](docs/other.md),
    "A bold lead".

    | label | what |
    |---|---|
    | `unit` | the logic |

    ```sh
    bash scripts/run-tests.sh -L unit && ctest --test-dir build -R 'gtk\\.Scroll'
    ```
    """)

# (what is planted, the line appended to the true doc, the word named, why)
FAULTS = [
    ("a path", "Read `src/tone/tone_stat.h`.", "src/tone/tone_stat.h", "no such file"),
    ("a file name", "Read `tone_stat.h`.", "tone_stat.h", "no file of that name"),
    ("a line number", "See src/tone/tone_state.h:12.", "src/tone/tone_state.h:12",
     "line number"),
    ("a build output", "Run `./build/bench/fil_bench`.", "build/bench/fil_bench", "no target"),
    ("an identifier", "Call `restart_bursts`.", "restart_bursts", "found nowhere"),
    ("a namespace's name", "Call `OutputWatcher::tick`.", "OutputWatcher::tick",
     "`OutputWatcher`"),
    ("a CMake variable", "Set `-DTONMIRA_BUFER_MS=N`.", "TONMIRA_BUFER_MS", "found nowhere"),
    ("a test name", "Run `unit.Foo.Baz`.", "unit.Foo.Baz", "no test"),
    ("a test pattern", "Run `gtk.Scrol.*`.", "gtk.Scrol.*", "matches no test"),
    ("an include edge's test", "Run `build.ui.allowed.tone/tone_state.h`.",
     "build.ui.allowed.tone/tone_state.h", "no test"),
    ("a -R expression", "Run `ctest -R '^unit\\.Foo$'`.", "^unit\\.Foo$", "matches no test"),
    ("a -L label", "Run `ctest -L gkt`.", "gkt", "label"),
    ("a label in the label table", "| `gkt` | the widgets |", "gkt", "label"),
    ("a block that does not parse", "```sh\nif then\n```", "```sh", "does not parse"),
    ("a block's missing script", "```sh\nbash scripts/run-test.sh\n```", "scripts/run-test.sh",
     "no such file"),
    ("a section's name", "See [other](docs/other.md), \"Why it was so\".", "Why it was so",
     "no section"),
    ("a wrong quote", "The buffer is 128 ms (`TONMIRA_BUFFER_MS`).", "128 ms",
     "TONMIRA_BUFFER_MS is 256"),
    ("a wrong first rate", "It plays 96 kHz (the first of `PREFERRED_SAMPLE_RATES`).",
     "96 kHz", "PREFERRED_SAMPLE_RATES is"),
    ("a rate not in the list", "Or 88.2 kHz (one of `PREFERRED_SAMPLE_RATES`).", "88.2 kHz",
     "PREFERRED_SAMPLE_RATES is"),
    ("an untagged copy", "Less than the 256 ms of the device buffer.", "256 ms",
     "does not name it"),
    ("an untagged list", "It tries 192000, 96000, 48000 and 44100 Hz.",
     "192000, 96000, 48000 and 44100 Hz", "does not name it"),
]


def write_tree(root, doc):
    for rel, text in {**TREE, "README.md": doc}.items():
        path = os.path.join(root, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as f:
            f.write(text)
    build = os.path.join(root, "build")
    os.makedirs(build)
    with open(os.path.join(build, "CTestTestfile.cmake"), "w") as f:
        for name, label in TESTS.items():
            f.write(f'add_test({name} "true")\n'
                    f'set_tests_properties({name} PROPERTIES LABELS "{label}")\n')
    values = os.path.join(build, "values")
    with open(values, "w") as f:
        f.write("#!/bin/sh\ncat <<'EOF'\n" + "\n".join(VALUES) + "\nEOF\n")
    os.chmod(values, 0o755)
    return build, values


class DocsCheck(unittest.TestCase):
    def findings(self, doc, own=None):
        with tempfile.TemporaryDirectory() as root:
            build, values = write_tree(root, doc)
            own_dir = os.path.join(root, "tests", "docs")
            if own:  # the checker's folder, holding a planted word
                os.makedirs(own_dir)
                with open(os.path.join(own_dir, "planted.py"), "w") as f:
                    f.write(own)
            return docs_check.check_tree(root, docs_check.Build.read(build, values), own_dir)

    def test_a_doc_true_of_its_tree_passes(self):
        self.assertEqual([str(f) for f in self.findings(TRUE_DOC)], [])

    def test_each_planted_fault_is_named_by_file_line_and_word(self):
        line = TRUE_DOC.count("\n") + 1
        for planted, text, word, why in FAULTS:
            with self.subTest(planted):
                found = self.findings(TRUE_DOC + text + "\n")
                self.assertEqual(len(found), 1, [str(f) for f in found])
                self.assertEqual((found[0].file, found[0].line, found[0].word),
                                 ("README.md", line + (1 if text.startswith("```") else 0),
                                  word))
                self.assertIn(why, found[0].why)

    def test_the_checkers_own_words_vouch_for_nothing(self):
        found = self.findings(TRUE_DOC + "Call `restart_bursts`.\n", own="restart_bursts()\n")
        self.assertEqual([f.word for f in found], ["restart_bursts"])

    def test_the_command_fails_and_names_each_fault(self):
        planted = TRUE_DOC + "Read `src/tone/tone_stat.h`, call `restart_bursts`, run `unit.Foo.Baz`.\n"
        for doc, status in ((TRUE_DOC, 0), (planted, 1)):
            with tempfile.TemporaryDirectory() as root:
                build, values = write_tree(root, doc)
                run = subprocess.run([sys.executable, CHECKER, root, build, values],
                                     capture_output=True, text=True)
            self.assertEqual(run.returncode, status, run.stdout + run.stderr)
        line = TRUE_DOC.count("\n") + 1
        for word in ("src/tone/tone_stat.h", "restart_bursts", "unit.Foo.Baz"):
            self.assertIn(f"README.md:{line}: {word}: ", run.stdout)
        self.assertIn("3 faults", run.stdout)


if __name__ == "__main__":
    unittest.main()
