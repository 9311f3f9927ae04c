#!/usr/bin/env python3
"""The node latency of the program's PipeWire stream, from pw-dump's JSON on
stdin, printed as FRAMES/RATE. Exits 1 when the program has no node, or when
its latency is under MIN_SECONDS.

    pw-dump | python3 node_latency.py MIN_SECONDS
"""
import json
import sys


def main():
    minimum = float(sys.argv[1])
    for o in json.load(sys.stdin):
        props = (o.get("info") or {}).get("props") or {}
        if o.get("type") != "PipeWire:Interface:Node":
            continue
        if props.get("application.name") != "Tonmira":
            continue
        latency = props.get("node.latency", "")
        print(latency)
        try:
            frames, rate = map(int, latency.split("/"))
        except ValueError:
            return 1
        return 0 if rate > 0 and frames / rate >= minimum else 1
    return 1


if __name__ == "__main__":
    sys.exit(main())
