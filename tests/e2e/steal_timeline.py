#!/usr/bin/env python3
"""The host's steal time per CPU, sampled every 50 ms, so that a gap found in
a recording can be set beside what the hypervisor took at that moment. A
whole-run average hides a vCPU held off for longer than a server's cycle.

  steal_timeline.py record FILE          samples until killed
  steal_timeline.py report FILE T0 [GAP_S...]
      T0: wall time the recording started; GAP_S: gap starts in the
      recording, in seconds.
"""
import os
import sys
import time

PERIOD_S = 0.05
WINDOW_S = 0.25  # the stretch reported before a gap; a cycle is 42.7 ms
TICK_MS = 1000.0 / os.sysconf("SC_CLK_TCK")


def per_cpu_steal():
    with open("/proc/stat") as f:
        return [int(line.split()[8]) for line in f if line.startswith("cpu") and line[3].isdigit()]


def record(path):
    with open(path, "w", buffering=1) as out:
        while True:
            out.write(f"{time.time():.3f} {' '.join(map(str, per_cpu_steal()))}\n")
            time.sleep(PERIOD_S)


def load(path):
    rows = []
    with open(path) as f:
        for line in f:
            parts = line.split()
            if len(parts) > 1:
                rows.append((float(parts[0]), list(map(int, parts[1:]))))
    return rows


def stolen(rows, start, end):
    """(ms stolen on the busiest CPU, on all CPUs, CPU) from start to end."""
    inside = [r for r in rows if start <= r[0] <= end]
    if len(inside) < 2:
        return 0.0, 0.0, -1
    first, last = inside[0][1], inside[-1][1]
    deltas = [b - a for a, b in zip(first, last)]
    cpu = max(range(len(deltas)), key=deltas.__getitem__)
    return deltas[cpu] * TICK_MS, sum(deltas) * TICK_MS, cpu


def report(path, t0, gaps):
    rows = load(path)
    if len(rows) < 2:
        print("steal timeline: no samples")
        return
    worst = (0.0, 0.0, -1, 0.0)
    for t, _ in rows:
        one, total, cpu = stolen(rows, t, t + WINDOW_S)
        if one > worst[0]:
            worst = (one, total, cpu, t - t0)
    print(f"steal timeline: the most taken from one CPU in {WINDOW_S * 1000:.0f} ms: "
          f"{worst[0]:.0f} ms (cpu {worst[2]}, at {worst[3]:.2f} s of the recording)")
    for g in gaps:
        at = t0 + g
        one, total, cpu = stolen(rows, at - WINDOW_S, at + PERIOD_S * 2)
        if cpu < 0:
            print(f"  before the gap at {g:.4f} s: no samples")
            continue
        print(f"  before the gap at {g:.4f} s: {one:.0f} ms taken from cpu {cpu}, "
              f"{total:.0f} ms from all CPUs together")


if __name__ == "__main__":
    if sys.argv[1] == "record":
        record(sys.argv[2])
    else:
        report(sys.argv[2], float(sys.argv[3]), [float(g) for g in sys.argv[4:]])
