#!/usr/bin/env python3
# The view benchmark's tables for one display and scale, from the two probes' logs:
# CPU of the UI thread, the process, the display server and the sound server, missed
# frames, the program's threads, and resident memory.
#   view_report.py APP.probe BARE.probe BACKEND SCALE SERVER
import sys, statistics
from collections import defaultdict
def load(path):
    frames, phases, threads, rss = [], {}, defaultdict(lambda: defaultdict(int)), None
    for line in open(path):
        f = line.split()
        if f[0] == "frame": frames.append(int(f[1]))
        elif f[0] == "phase": phases[f[1]] = [int(v) for v in f[2:]]
        elif f[0] == "thread": threads[f[1]][f[3]] += int(f[4])
        elif f[0] == "rss": rss = int(f[1])
    return dict(frames=frames, phases=phases, threads=threads, rss=rss)
app, bare = load(sys.argv[1]), load(sys.argv[2])
backend, scale, sound = sys.argv[3:6]
s, e = bare["phases"]["idle"][:2]
period = statistics.median(b - a for a, b in zip(bare["frames"], bare["frames"][1:]) if s <= a and b <= e)
def stats(run, phase):
    s, e, ui, proc, server, sound_cpu = run["phases"][phase]
    inside = [t for t in run["frames"] if s <= t <= e]
    missed = sum(max(0, round((b - a) / period) - 1) for a, b in zip(inside, inside[1:]))
    pct = lambda ns: 100 * ns / (e - s)
    return dict(ui=pct(ui), proc=pct(proc), server=pct(server), sound=pct(sound_cpu),
                frames=len(inside), missed=missed, missed_pct=100 * missed / ((e - s) / period))
ratio = lambda a, b: f"{a / b:.2f}" if b > 0 else "inf"
server = "Xvfb" if backend == "x11" else "weston"
sound_name = {"pulse": "PulseAudio", "pipewire": "PipeWire"}.get(sound)
through = f"through {sound_name}" if sound_name else "on the fake device"
print(f"\n{backend}, scale {scale}, {through}: frame period {period / 1e6:.1f} ms (the bare window's "
      f"median gap), % of one core")
sound_head = f" {sound_name} |" if sound_name else ""
print(f"| phase | UI thread | process | {server} | process + {server} |{sound_head} frames painted | "
      f"missed frames |")
print("|---|---|---|---|---|" + ("---|" if sound_name else "") + "---|---|")
for phase in ("idle", "bursts"):
    a, b = stats(app, phase), stats(bare, phase)
    for who, r in (("program", a), ("bare window", b)):
        sound_cell = (f" {r['sound']:.1f} |" if who == "program" else " — |") if sound_name else ""
        print(f"| {phase}, {who} | {r['ui']:.1f} | {r['proc']:.1f} | {r['server']:.1f} | "
              f"{r['proc'] + r['server']:.1f} |{sound_cell} {r['frames']} | "
              f"{r['missed']} ({r['missed_pct']:.1f} %) |")
    print(f"| {phase}, ratio | {ratio(a['ui'], b['ui'])} | {ratio(a['proc'], b['proc'])} | "
          f"{ratio(a['server'], b['server'])} | "
          f"{ratio(a['proc'] + a['server'], b['proc'] + b['server'])} |{' |' if sound_name else ''} | "
          f"{a['missed_pct'] - b['missed_pct']:+.1f} points |")
for phase in ("idle", "bursts"):
    s, e = app["phases"][phase][:2]
    busiest = sorted(app["threads"][phase].items(), key=lambda t: -t[1])
    shown = "; ".join(f"{name} {100 * ns / (e - s):.1f}" for name, ns in busiest if ns > 0)
    print(f"Program's threads, {phase}, % of one core: {shown}")
if app["rss"] and bare["rss"]:
    print(f"Resident memory 2 s after the window mapped: program {app['rss'] / 1024:.1f} MiB, "
          f"bare window {bare['rss'] / 1024:.1f} MiB, ratio {ratio(app['rss'], bare['rss'])}")
