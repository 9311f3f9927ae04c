#!/usr/bin/env python3
# The view benchmark's table for one display and scale, from the two probes' logs:
# CPU of the UI thread, the process and the display server, and missed frames.
#   view_report.py APP.probe BARE.probe BACKEND SCALE
import sys, statistics
def load(path):
    frames, phases = [], {}
    for line in open(path):
        f = line.split()
        if f[0] == "frame": frames.append(int(f[1]))
        elif f[0] == "phase": phases[f[1]] = [int(v) for v in f[2:]]
    return frames, phases
app, bare = load(sys.argv[1]), load(sys.argv[2])
backend, scale = sys.argv[3], sys.argv[4]
s, e = bare[1]["idle"][:2]
period = statistics.median(b - a for a, b in zip(bare[0], bare[0][1:]) if s <= a and b <= e)
def stats(run, phase):
    frames, phases = run
    s, e, ui, proc, server = phases[phase]
    inside = [t for t in frames if s <= t <= e]
    missed = sum(max(0, round((b - a) / period) - 1) for a, b in zip(inside, inside[1:]))
    pct = lambda ns: 100 * ns / (e - s)
    return dict(ui=pct(ui), proc=pct(proc), server=pct(server), frames=len(inside),
                missed=missed, missed_pct=100 * missed / ((e - s) / period))
server = "Xvfb" if backend == "x11" else "weston"
print(f"\n{backend}, scale {scale}: frame period {period / 1e6:.1f} ms (the bare window's median gap), "
      f"% of one core")
print(f"| phase | UI thread | process | {server} | process + {server} | frames painted | missed frames |")
print("|---|---|---|---|---|---|---|")
for phase in ("idle", "bursts"):
    a, b = stats(app, phase), stats(bare, phase)
    for who, r in (("program", a), ("bare window", b)):
        print(f"| {phase}, {who} | {r['ui']:.1f} | {r['proc']:.1f} | {r['server']:.1f} | "
              f"{r['proc'] + r['server']:.1f} | {r['frames']} | {r['missed']} ({r['missed_pct']:.1f} %) |")
    print(f"| {phase}, ratio | {a['ui'] / b['ui']:.2f} | | | "
          f"{(a['proc'] + a['server']) / (b['proc'] + b['server']):.2f} | | "
          f"{a['missed_pct'] - b['missed_pct']:+.1f} points |")
