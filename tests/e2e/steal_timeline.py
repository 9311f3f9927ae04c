#!/usr/bin/env python3
"""The host's steal time per CPU, sampled every 50 ms, so that a gap found in
a recording can be set beside what the hypervisor took at that moment. A
whole-run average hides a vCPU held off for longer than a server's cycle;
it is worked out from the same samples, so that both come from one count.

  steal_timeline.py record FILE          samples until killed

The load test's verdict (load_verdict.py) reads the samples through
summary() and says them through describe().
"""
import os
import sys
import time

PERIOD_S = 0.05
WINDOW_S = 0.25  # the stretch reported before a gap; a cycle is 42.7 ms
TICK_MS = 1000.0 / os.sysconf("SC_CLK_TCK")
STEAL_FIELD = 8  # of a "cpuN" line of /proc/stat, after the name


def per_cpu_ticks(stat="/proc/stat"):
    """(steal, all ticks) of each CPU."""
    out = []
    with open(stat) as f:
        for line in f:
            if line.startswith("cpu") and line[3].isdigit():
                ticks = list(map(int, line.split()[1:]))
                out.append((ticks[STEAL_FIELD - 1], sum(ticks)))
    return out


def record(path):
    with open(path, "w", buffering=1) as out:
        while True:
            cpus = " ".join(f"{s}:{t}" for s, t in per_cpu_ticks())
            out.write(f"{time.time():.3f} {cpus}\n")
            time.sleep(PERIOD_S)


def load(path):
    """[(wall time, [(steal, all ticks) per CPU])], from a record's file."""
    rows = []
    try:
        with open(path) as f:
            for line in f:
                parts = line.split()
                if len(parts) > 1:
                    cpus = [tuple(map(int, p.split(":"))) for p in parts[1:]]
                    rows.append((float(parts[0]), cpus))
    except (FileNotFoundError, ValueError):
        pass  # a run stopped before or while the recorder wrote: no samples
    return rows


def deltas(rows, start, end):
    """Each CPU's (steal, all ticks) between the first and last sample
    inside [start, end]; None with fewer than two samples."""
    inside = [r for r in rows if start <= r[0] <= end]
    if len(inside) < 2:
        return None
    return [(s1 - s0, t1 - t0) for (s0, t0), (s1, t1) in zip(inside[0][1], inside[-1][1])]


def stolen(rows, start, end):
    """(ms stolen on the busiest CPU, on all CPUs, CPU) from start to end."""
    d = deltas(rows, start, end)
    if d is None:
        return 0.0, 0.0, -1
    cpu = max(range(len(d)), key=lambda i: d[i][0])
    return d[cpu][0] * TICK_MS, sum(s for s, _ in d) * TICK_MS, cpu


def summary(rows, start, end, gaps):
    """The steal from start to end (wall times) as data: its share of all
    CPU time, the worst window on one CPU, and the stretch before each gap
    (seconds into the recording, which started at `start`)."""
    d = deltas(rows, start, end)
    if d is None:
        return None
    total = sum(t for _, t in d)
    worst = {"ms": 0.0, "cpu": -1, "at_s": 0.0}
    for t, _ in rows:
        if start <= t <= end:
            one, _, cpu = stolen(rows, t, t + WINDOW_S)
            if one > worst["ms"]:
                worst = {"ms": one, "cpu": cpu, "at_s": t - start}
    before = []
    for g in gaps:
        one, every, cpu = stolen(rows, start + g - WINDOW_S, start + g + PERIOD_S * 2)
        before.append({"at_s": g, "one_cpu_ms": one if cpu >= 0 else None,
                       "all_cpus_ms": every if cpu >= 0 else None, "cpu": cpu if cpu >= 0 else None})
    return {"pct": 100.0 * sum(s for s, _ in d) / max(total, 1), "window_ms": WINDOW_S * 1000,
            "worst": worst, "before_gaps": before}


def describe(steal):
    """The lines a person reads for a summary()."""
    if steal is None:
        return ["steal timeline: no samples"]
    w = steal["worst"]
    lines = [f"steal timeline: {steal['pct']:.1f} % of all CPU time; the most taken from one CPU in "
             f"{steal['window_ms']:.0f} ms: {w['ms']:.0f} ms (cpu {w['cpu']}, at {w['at_s']:.2f} s "
             f"of the recording)"]
    for b in steal["before_gaps"]:
        if b["cpu"] is None:
            lines.append(f"  before the gap at {b['at_s']:.4f} s: no samples")
        else:
            lines.append(f"  before the gap at {b['at_s']:.4f} s: {b['one_cpu_ms']:.0f} ms taken from "
                         f"cpu {b['cpu']}, {b['all_cpus_ms']:.0f} ms from all CPUs together")
    return lines


if __name__ == "__main__":
    if len(sys.argv) != 3 or sys.argv[1] != "record":
        sys.exit(__doc__)
    record(sys.argv[2])
