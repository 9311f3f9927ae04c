#!/usr/bin/env python3
# The latency benchmark's table: for each notch, from the event sent to the
# first frame of its burst in the recording.
#   latency_report.py RAW LOG RATE TRIALS SERVER FRAME_BYTES
import array, bisect, statistics, sys
raw, log, rate, trials, server, frame_bytes = sys.argv[1:7]
rate, frame_bytes = int(rate), int(frame_bytes)
samples = array.array("f", open(raw, "rb").read())
channels = frame_bytes // 4
samples = samples[::channels]
entries = []
for line in open(log):
    a, b = map(int, line.split())
    if server == "fake":
        # A line supersedes those at or after its index: a drop took them back.
        while entries and entries[-1][0] >= a:
            entries.pop()
    entries.append((a, b))
marks = [e[0] for e in entries]
results = []
for line in open(trials):
    trial, skip, sent, acked = map(int, line.split())
    # The fake device's file loses what a drop took back: up to 256 ms.
    start = max(skip - rate * 3 // 10, 0) if server == "fake" else skip
    first = next((i for i in range(start, len(samples)) if samples[i] != 0.0), None)
    if first is None:
        sys.exit(f"trial {trial}: no burst found after frame {skip}")
    if server == "fake":
        burst = first - 1
        k = bisect.bisect_right(marks, burst) - 1
        played = entries[k][1] + (burst - entries[k][0]) * 1_000_000_000 // rate
    else:
        k = bisect.bisect_right(marks, first)  # the block that brought it
        played = entries[k][1]
    results.append(((played - sent) / 1e6, (acked - sent) / 1e6))
lat = [r[0] for r in results]
where = "the fake device" if server == "fake" else f"{server}'s sink monitor (upper bound)"
print(f"Slider event to first frame played, at {where}, {len(lat)} notches, ms")
print("| median | min | max | every notch, in order |")
print("|---|---|---|---|")
print(f"| {statistics.median(lat):.1f} | {min(lat):.1f} | {max(lat):.1f} | "
      + " ".join(f"{v:.1f}" for v in lat) + " |")
print(f"(the X server acknowledged each notch within {max(r[1] for r in results):.2f} ms of sending)")
