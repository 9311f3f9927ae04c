#!/usr/bin/env python3
"""The load test's verdict: one JSON line appended to OUT for programs
(bench/report.py load) and the same said for a person on stdout. It takes
the sink checker's JSON lines and the steal timeline's samples as they are,
so that nothing reads another program's sentences.

  load_verdict.py OUT --exit STATUS --variant VARIANT [FACT...]

FACTs that a run which stopped early never learnt are left out and come
out as null.
"""
import argparse
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import steal_timeline  # noqa: E402

SKIPPED = 77  # the status ctest takes as a skip
POLICIES = {os.SCHED_OTHER: "SCHED_OTHER", os.SCHED_FIFO: "SCHED_FIFO", os.SCHED_RR: "SCHED_RR",
            os.SCHED_BATCH: "SCHED_BATCH", os.SCHED_IDLE: "SCHED_IDLE"}


def read_lines(path):
    try:
        with open(path) as f:
            return [json.loads(line) for line in f if line.strip()]
    except FileNotFoundError:
        return []


def verdict(args):
    """The run's JSON object, from the test's facts and files."""
    checks = read_lines(args.checks) if args.checks else []
    gaps = [c for c in checks if c["kind"] == "gap"]
    rows = steal_timeline.load(args.steal) if args.steal else []
    steal = None
    if rows and args.start is not None and args.end is not None:
        steal = steal_timeline.summary(rows, args.start, args.end, [g["at_s"] for g in gaps])
    result = next((c["verdict"] for c in checks if c["kind"] == "result"), None)
    failures = [c for c in checks if c.get("verdict") == "fail" and c["kind"] != "result"]
    status = "ok" if args.exit == 0 else "skipped" if args.exit == SKIPPED else "fail"
    return {"kind": "load", "variant": args.variant, "verdict": status, "exit": args.exit,
            "jobs": args.jobs, "cores": args.cores, "loadavg": args.loadavg, "user": args.user,
            "policy": POLICIES.get(args.policy, args.policy), "bursts": args.bursts, "check": result,
            "failures": failures, "steal": steal}


def describe_load(v):
    """The load line a person reads: what the machine was doing."""
    def known(key):
        return "unknown" if v.get(key) is None else v[key]
    steal = v.get("steal")
    pct = f"{steal['pct']:.1f} %" if steal else "unknown"
    return (f"load: {known('jobs')} compile jobs on {known('cores')} cores, load average "
            f"{known('loadavg')}, host steal {pct}, user {known('user')}, stream thread "
            f"{known('policy')}")


def describe_failure(c):
    """One of the sink checker's failing lines, said in a few words."""
    if c["kind"] == "gap":
        return f"a gap of {c['frames']} frames ({c['ms']:.1f} ms) at {c['at_s']:.4f} s"
    if c["kind"] == "burst":
        return f"burst {c['n']} ({c['hz']} Hz -{c['db']} dB): {c['why']}"
    if c["kind"] == "groups":
        return f"{c['found']} groups of sound, expected {c['expected']}"
    return c["kind"] + (f": {c['why']}" if "why" in c else "")


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("out")
    p.add_argument("--exit", type=int, required=True)
    p.add_argument("--variant", required=True)
    p.add_argument("--checks", help="the sink checker's JSON lines")
    p.add_argument("--steal", help="steal_timeline.py's samples")
    p.add_argument("--start", type=float, help="wall time the recording started")
    p.add_argument("--end", type=float, help="wall time it stopped")
    p.add_argument("--jobs", type=int)
    p.add_argument("--cores", type=int)
    p.add_argument("--loadavg", type=float)
    p.add_argument("--user")
    p.add_argument("--policy", type=int, help="the stream thread's, as /proc gives it")
    p.add_argument("--bursts", type=int)
    # The shell passes a fact it never learnt as an empty word.
    args = p.parse_args([a for a in sys.argv[1:] if not a.endswith("=")])
    v = verdict(args)
    print(describe_load(v))
    print("\n".join(steal_timeline.describe(v["steal"])))
    with open(args.out, "a") as out:
        out.write(json.dumps(v) + "\n")


if __name__ == "__main__":
    main()
