#!/usr/bin/env python3
"""The benches' tables, in the Markdown of docs/performance.md.
  report.py series NAME                values on stdin, one a line: a row of
                                       median, max and every value in order
  report.py generator RESULTS.json SAMPLES
                                       hyperfine's JSON: Tonmira against SoX,
                                       each run writing SAMPLES samples
  report.py latency RAW LOG RATE TRIALS SERVER FRAME_BYTES HELD_FRAMES
                                       for each notch, from the event sent to
                                       the first frame of its burst; HELD_FRAMES
                                       is the fake device's buffer and the
                                       restart's lead (tests/tools/stream_timing);
                                       takes TOOLS_DIR from the environment
                                       (bench/lib.sh)
  report.py view APP.probe BARE.probe BACKEND SCALE SERVER
                                       one display and scale from the two
                                       probes' logs: CPU of the UI thread, the
                                       process, the display server and the
                                       sound server, missed frames, threads,
                                       resident memory
  report.py load VERDICTS.jsonl...     the load runs from the load test's
                                       JSON verdict lines (bench/load_runs.sh):
                                       a line per run, then for each variant
                                       the stream thread's policies, the runs
                                       without a dropout and the range of the
                                       host's steal
"""
import array
import bisect
import json
import os
import pathlib
import statistics
import subprocess
import sys
from collections import defaultdict


def header(*columns):
    print("| " + " | ".join(columns) + " |")
    print("|" + "---|" * len(columns))


def series(argv):
    name = argv[0]
    values = [float(line) for line in sys.stdin if line.strip()]
    every = " ".join(f"{v:.0f}" for v in values)
    print(f"| {name} | {statistics.median(values):.0f} | {max(values):.0f} | {every} |")


def generator(argv):
    r = {x["command"]: x for x in json.load(open(argv[0]))["results"]}
    samples = int(argv[1])
    t, s = r["tonmira"], r["sox"]
    print()
    header("generator", "mean s", "user s", "system s", "samples/s")
    for name, x in (("Tonmira", t), ("SoX", s)):
        print(f"| {name} | {x['mean']:.3f} ± {x['stddev']:.3f} | {x['user']:.3f} | {x['system']:.3f} "
              f"| {samples / x['mean'] / 1e6:.1f} M |")
    print(f"\nTonmira's time / SoX's time: {t['mean'] / s['mean']:.2f}")


def latency(argv):
    raw, log, rate, trials, server, frame_bytes, held = argv[0:7]
    rate, frame_bytes, held = int(rate), int(frame_bytes), int(held)
    samples = array.array("f", open(raw, "rb").read())
    channels = frame_bytes // 4
    samples = samples[::channels]
    firsts = []
    for line in open(trials):
        trial, skip, sent, acked = map(int, line.split())
        # The fake device's file loses what a drop took back: up to the
        # device buffer, and the restart's lead comes before the burst.
        start = max(skip - held, 0) if server == "fake" else skip
        first = next((i for i in range(start, len(samples)) if samples[i] != 0.0), None)
        if first is None:
            sys.exit(f"trial {trial}: no burst found after frame {skip}")
        firsts.append((first, sent, acked))
    if server == "fake":
        # The burst's first frame is the one before its first non-zero
        # sample; when it played is the playlog's rule (tests/tools/played_at).
        asked = "".join(f"{first - 1}\n" for first, _, _ in firsts)
        answer = subprocess.run([os.path.join(os.environ["TOOLS_DIR"], "played_at"), log, str(rate)],
                                input=asked, capture_output=True, text=True, check=True).stdout.split()
        if "none" in answer:
            sys.exit("a burst played before the playlog's first line")
        played_at = [int(ns) for ns in answer]
    else:
        marks, stamps = [], []
        for line in open(log):
            a, b = map(int, line.split())
            marks.append(a)
            stamps.append(b)
        # The block that brought it.
        played_at = [stamps[bisect.bisect_right(marks, first)] for first, _, _ in firsts]
    results = [((played - sent) / 1e6, (acked - sent) / 1e6)
               for played, (_, sent, acked) in zip(played_at, firsts)]
    lat = [r[0] for r in results]
    where = "the fake device" if server == "fake" else f"{server}'s sink monitor (upper bound)"
    print(f"Slider event to first frame played, at {where}, {len(lat)} notches, ms")
    header("median", "min", "max", "every notch, in order")
    print(f"| {statistics.median(lat):.1f} | {min(lat):.1f} | {max(lat):.1f} | "
          + " ".join(f"{v:.1f}" for v in lat) + " |")
    print(f"(the X server acknowledged each notch within {max(r[1] for r in results):.2f} ms of sending)")


def view(argv):
    def load(path):
        frames, phases, threads, rss = [], {}, defaultdict(lambda: defaultdict(int)), None
        for line in open(path):
            f = line.split()
            if f[0] == "frame": frames.append(int(f[1]))
            elif f[0] == "phase": phases[f[1]] = [int(v) for v in f[2:]]
            elif f[0] == "thread": threads[f[1]][f[3]] += int(f[4])
            elif f[0] == "rss": rss = int(f[1])
        return dict(frames=frames, phases=phases, threads=threads, rss=rss)
    app, bare = load(argv[0]), load(argv[1])
    backend, scale, sound = argv[2:5]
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


def load(argv):
    # The load test's own words for its facts, so that a run reads the same
    # here as in its log.
    sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "tests" / "e2e"))
    import load_verdict
    import steal_timeline

    runs = defaultdict(list)  # variant -> its runs' verdicts, in order
    for path in argv:
        for line in open(path):
            if line.strip():
                v = json.loads(line)
                if v["kind"] == "load":
                    runs[v["variant"]].append(v)

    table = []
    for variant, series in runs.items():
        for i, v in enumerate(series, 1):
            if v["verdict"] == "ok":
                outcome = "ok"
            elif v["verdict"] == "skipped":
                outcome = "skipped"
            else:
                gaps = sum(f["kind"] == "gap" for f in v.get("failures", []))
                fails = sorted({load_verdict.describe_failure(f) for f in v.get("failures", [])})
                why = v.get("why") or f"exit {v['exit']}"
                outcome = f"FAIL ({why}, {gaps} gaps" + (f": {'; '.join(fails)})" if fails else ")")
            said = steal_timeline.describe(v.get("steal"))
            print(f"run {i} {variant}: {outcome} | {load_verdict.describe_load(v)} | {said[0]}")
            for line in said[1:]:
                print(line)
        steals = [v["steal"]["pct"] for v in series if v.get("steal")]
        passed = sum(v["verdict"] == "ok" for v in series)
        skipped = sum(v["verdict"] == "skipped" for v in series)
        counted = f"{passed} of {len(series) - skipped}" + (f" ({skipped} skipped)" if skipped else "")
        span = sorted({f"{min(steals):.1f}", f"{max(steals):.1f}"}, key=float) if steals else []
        steal = "–".join(span) + " %" if span else "—"
        policies = sorted({str(v.get("policy")) for v in series if v.get("policy") is not None})
        policy = ", ".join(policies) or "—"
        table.append(f"| {variant} | {policy} | {counted} | {steal} |")

    print()
    header("variant", "stream thread", "runs without a dropout", "host steal during the runs")
    print("\n".join(table))


COMMANDS = dict(series=series, generator=generator, latency=latency, view=view, load=load)

if __name__ == "__main__":
    if len(sys.argv) < 2 or sys.argv[1] not in COMMANDS:
        sys.exit(__doc__)
    COMMANDS[sys.argv[1]](sys.argv[2:])
