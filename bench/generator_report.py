#!/usr/bin/env python3
# The generator benchmark's table from hyperfine's JSON: Tonmira against SoX.
#   generator_report.py RESULTS.json
import json, sys
r = {x["command"]: x for x in json.load(open(sys.argv[1]))["results"]}
t, s = r["tonmira"], r["sox"]
print("\n| generator | mean s | user s | system s | samples/s |\n|---|---|---|---|---|")
for name, x in (("Tonmira", t), ("SoX", s)):
    print(f"| {name} | {x['mean']:.3f} ± {x['stddev']:.3f} | {x['user']:.3f} | {x['system']:.3f} "
          f"| {60 * 192000 / x['mean'] / 1e6:.1f} M |")
print(f"\nTonmira's time / SoX's time: {t['mean'] / s['mean']:.2f}")
