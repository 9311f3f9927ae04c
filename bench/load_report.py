#!/usr/bin/env python3
# The load runs' report from ctest's verbose logs (ctest -V --repeat): a line
# per run with the load test's own summary, the gaps and what the host took
# before each, then for each variant the runs without a dropout and the range
# of the host's steal over its runs.
#   load_report.py CTEST_LOG...
import re
import sys

# ctest's verdict on one run; the last of a series carries its "i/n" count.
VERDICT = re.compile(r"^\s*(?:\d+/\d+ )?Test\s+#(\d+): e2e\.load_test\.(\S+) \.*\s*(?:\*{3})?(\w+)")

# A run that could not start (no server to test) says nothing of dropouts.
SKIPPED = {"Skipped", "Not"}

runs = {}  # variant -> [(ctest's verdict, the run's output lines)]
for path in sys.argv[1:]:
    output = []
    for line in open(path, errors="replace"):
        m = VERDICT.match(line)
        if m:
            runs.setdefault(m[2], []).append((m[3], output))
            output = []
        elif re.match(r"\d+: ", line):
            output.append(line.split(": ", 1)[1].rstrip("\n"))


def first(lines, text):
    return next((l[l.index(text):] for l in lines if text in l), "")


table = []
for variant, series in runs.items():
    steals = []
    for i, (verdict, lines) in enumerate(series, 1):
        load = first(lines, "load: ")
        steal = re.search(r"host steal ([\d.]+) %", load)
        if steal:
            steals.append(float(steal[1]))
        if verdict == "Passed":
            outcome = "ok"
        elif verdict in SKIPPED:
            outcome = "skipped"
        else:
            # The checkers print a burst's verdict after its figures.
            gaps = sum("FAIL: a gap" in l for l in lines)
            fails = sorted({l[l.index("FAIL: "):] for l in lines if "FAIL: " in l})
            outcome = f"FAIL ({verdict}, {gaps} gaps: {'; '.join(fails)})"
        print(f"run {i} {variant}: {outcome} | {load} | {first(lines, 'the most taken from one CPU')}")
        for l in lines:
            if "before the gap at" in l:
                print(l)
    passed = sum(v == "Passed" for v, _ in series)
    skipped = sum(v in SKIPPED for v, _ in series)
    counted = f"{passed} of {len(series) - skipped}" + (f" ({skipped} skipped)" if skipped else "")
    span = sorted({f"{min(steals):.1f}", f"{max(steals):.1f}"}, key=float) if steals else []
    steal = "–".join(span) + " %" if span else "—"
    table.append(f"| {variant} | {counted} | {steal} |")

print("\n| variant | runs without a dropout | host steal during the runs |\n|---|---|---|")
print("\n".join(table))
