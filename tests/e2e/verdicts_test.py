#!/usr/bin/env python3
"""The load test's verdict as programs read it: the steal counted from the
timeline's samples, the verdict line made from the sink checker's JSON
lines, and the load runs' table made from verdict lines."""
import json
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import load_verdict  # noqa: E402
import steal_timeline  # noqa: E402

REPORT = os.path.join(HERE, "..", "..", "bench", "report.py")
TICK_MS = steal_timeline.TICK_MS


def timeline(steal_at):
    """Two CPUs sampled every 50 ms for 2 s from t=100, each 5 ticks a
    sample; steal_at maps a sample's index to (cpu, ticks stolen then)."""
    rows, stolen, total = [], [0, 0], [0, 0]
    for i in range(41):
        cpu, ticks = steal_at.get(i, (0, 0))
        stolen[cpu] += ticks
        for c in (0, 1):
            total[c] += 5
        rows.append((100 + 0.05 * i, list(zip(stolen, total))))
    return rows


class Steal(unittest.TestCase):
    def test_steal_is_read_from_its_field_of_each_cpu_line(self):
        with tempfile.NamedTemporaryFile("w", suffix=".stat") as stat:
            # user nice system idle iowait irq softirq steal guest guest_nice
            stat.write("cpu  9 9 9 9 9 9 9 9 0 0\n"
                       "cpu0 1 2 3 4 5 6 7 8 0 0\ncpu1 10 0 0 0 0 0 0 30 0 0\nintr 5 6\n")
            stat.flush()
            self.assertEqual(steal_timeline.per_cpu_ticks(stat.name), [(8, 36), (30, 40)])

    def test_whole_run_worst_window_and_the_stretch_before_each_gap(self):
        rows = timeline({20: (1, 4), 21: (1, 4)})  # 8 ticks from cpu 1 at 1.0-1.05 s
        s = steal_timeline.summary(rows, 100.0, 102.0, [1.1, 5.0])
        self.assertAlmostEqual(s["pct"], 100 * 8 / (40 * 10))
        self.assertAlmostEqual(s["worst"]["ms"], 8 * TICK_MS)
        self.assertEqual(s["worst"]["cpu"], 1)
        self.assertLessEqual(s["worst"]["at_s"], 0.95)  # its window holds both samples
        near, beyond = s["before_gaps"]
        self.assertEqual((near["cpu"], near["one_cpu_ms"]), (1, 8 * TICK_MS))
        self.assertEqual((beyond["at_s"], beyond["cpu"]), (5.0, None))
        self.assertIn("  before the gap at 5.0000 s: no samples", steal_timeline.describe(s))

    def test_samples_outside_the_recording_do_not_count(self):
        rows = timeline({2: (0, 50)})  # before the recording starts at 100.5
        s = steal_timeline.summary(rows, 100.5, 102.0, [])
        self.assertEqual(s["pct"], 0.0)
        self.assertEqual(s["worst"]["ms"], 0.0)


class Verdict(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)

    def path(self, name):
        return os.path.join(self.dir.name, name)

    def run_verdict(self, *args):
        out = self.path("verdicts.jsonl")
        subprocess.run([sys.executable, os.path.join(HERE, "load_verdict.py"), out, *args],
                       check=True, capture_output=True, text=True)
        with open(out) as f:
            return [json.loads(line) for line in f]

    def test_a_failed_run_carries_the_checks_failures_and_the_steal_before_its_gap(self):
        checks = [{"kind": "recording", "seconds": 30, "groups": 8},
                  {"kind": "gap", "verdict": "fail", "frames": 2048, "ms": 42.7, "at_s": 1.1},
                  {"kind": "burst", "n": 3, "hz": 1000, "db": 39, "verdict": "fail", "why": "level"},
                  {"kind": "burst", "n": 4, "hz": 1000, "db": 40, "verdict": "ok"},
                  {"kind": "result", "verdict": "fail"}]
        with open(self.path("check.jsonl"), "w") as f:
            f.writelines(json.dumps(c) + "\n" for c in checks)
        with open(self.path("steal.txt"), "w") as f:
            for t, cpus in timeline({20: (1, 4)}):
                f.write(f"{t:.3f} " + " ".join(f"{s}:{a}" for s, a in cpus) + "\n")
        [v] = self.run_verdict("--exit=1", "--variant=pipewire.unprivileged",
                               f"--checks={self.path('check.jsonl')}",
                               f"--steal={self.path('steal.txt')}", "--start=100", "--end=102",
                               "--jobs=30", "--cores=15", "--loadavg=12.9", "--user=nobody",
                               f"--policy={os.SCHED_RR}", "--bursts=8")
        self.assertEqual((v["verdict"], v["check"], v["policy"]), ("fail", "fail", "SCHED_RR"))
        self.assertEqual([f["kind"] for f in v["failures"]], ["gap", "burst"])
        self.assertEqual(v["steal"]["before_gaps"][0]["cpu"], 1)
        self.assertEqual(load_verdict.describe_failure(v["failures"][0]),
                         "a gap of 2048 frames (42.7 ms) at 1.1000 s")

    def test_a_run_that_stopped_early_still_has_a_verdict(self):
        for status, said in ((77, "skipped"), (1, "fail")):
            with self.subTest(status=status):
                if os.path.exists(self.path("verdicts.jsonl")):
                    os.remove(self.path("verdicts.jsonl"))
                [v] = self.run_verdict(f"--exit={status}", "--variant=pulse",
                                       f"--checks={self.path('none.jsonl')}",
                                       f"--steal={self.path('none.txt')}", "--start=", "--end=",
                                       "--jobs=", "--loadavg=", "--policy=", "--user=root")
                self.assertEqual((v["verdict"], v["check"], v["steal"], v["jobs"]),
                                 (said, None, None, None))


class LoadTable(unittest.TestCase):
    def test_runs_are_counted_by_their_verdicts(self):
        steal = lambda pct: {"pct": pct, "window_ms": 250, "worst": {"ms": 0, "cpu": 0, "at_s": 0},
                             "before_gaps": []}
        fifo, other = "SCHED_FIFO", "SCHED_OTHER"
        runs = [
            {"variant": "pulse", "verdict": "ok", "exit": 0, "steal": steal(0.2), "policy": fifo},
            {"variant": "pulse", "verdict": "fail", "exit": 1, "steal": steal(3.5), "policy": fifo,
             "failures": [{"kind": "gap", "verdict": "fail", "frames": 2048, "ms": 42.7,
                           "at_s": 1.1}]},
            {"variant": "pulse", "verdict": "skipped", "exit": 77, "steal": None, "policy": None},
            {"variant": "pulse", "verdict": "fail", "exit": None, "why": "the run left no verdict"},
            {"variant": "pipewire.unprivileged", "verdict": "ok", "exit": 0, "steal": steal(1.0),
             "policy": other},
            {"variant": "pipewire", "verdict": "fail", "exit": 1, "steal": steal(0.1),
             "policy": other},
        ]
        with tempfile.NamedTemporaryFile("w", suffix=".jsonl") as f:
            f.write(json.dumps({"kind": "other"}) + "\n")
            f.writelines(json.dumps({"kind": "load", **r}) + "\n" for r in runs)
            f.flush()
            out = subprocess.run([sys.executable, REPORT, "load", f.name], check=True,
                                 capture_output=True, text=True).stdout
        # A root variant whose stream thread ran without real-time priority
        # stands out in its row.
        self.assertIn("| pulse | SCHED_FIFO | 1 of 3 (1 skipped) | 0.2–3.5 % |", out)
        self.assertIn("| pipewire.unprivileged | SCHED_OTHER | 1 of 1 | 1.0 % |", out)
        self.assertIn("| pipewire | SCHED_OTHER | 0 of 1 | 0.1 % |", out)
        self.assertIn("run 2 pulse: FAIL (exit 1, 1 gaps: a gap of 2048 frames", out)
        self.assertIn("user unknown, stream thread SCHED_FIFO | steal timeline", out)
        self.assertIn("run 4 pulse: FAIL (the run left no verdict, 0 gaps", out)


if __name__ == "__main__":
    unittest.main()
