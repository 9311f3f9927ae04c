#!/usr/bin/env python3
"""How the sound server lists the stream of the program at PID: its name,
icon, media name and role, read from `pactl -f json list sink-inputs`
(SERVER pulse) or `pw-dump` (SERVER pipewire) on stdin, against the expected
ones; an expected value of "-" is not compared. Prints one JSON line;
exits 0 when all match, 1 when one differs, 2 while the program has no
stream.

    pw-dump | python3 stream_listing.py pipewire PID NAME ICON MEDIA ROLE
"""
import json
import sys

# The keys differ in one character: PipeWire's icon key has a hyphen.
KEYS = {
    "pulse": ("application.name", "application.icon_name", "media.name", "media.role"),
    "pipewire": ("application.name", "application.icon-name", "media.name", "media.role"),
}
FIELDS = ("name", "icon", "media", "role")


def pulse_stream(listing, pid):
    for stream in listing:
        props = stream.get("properties") or {}
        if props.get("application.process.id") == str(pid):
            return props
    return None


def pipewire_stream(objects, pid):
    def props_of(o):
        return (o.get("info") or {}).get("props") or {}

    clients = {o["id"] for o in objects if o.get("type") == "PipeWire:Interface:Client"
               and str(props_of(o).get("application.process.id")) == str(pid)}
    for o in objects:
        props = props_of(o)
        if (o.get("type") == "PipeWire:Interface:Node" and props.get("client.id") in clients
                and props.get("media.class") == "Stream/Output/Audio"):
            return props
    return None


def main():
    server, pid, expected = sys.argv[1], int(sys.argv[2]), sys.argv[3:3 + len(FIELDS)]
    find = pulse_stream if server == "pulse" else pipewire_stream
    props = find(json.load(sys.stdin), pid)
    if props is None:
        print(json.dumps({"server": server, "listed": False}))
        return 2
    listed = [props.get(key) for key in KEYS[server]]
    ok = all(want in ("-", got) for want, got in zip(expected, listed))
    verdict = {"server": server, "listed": True, "ok": ok}
    verdict.update(zip(FIELDS, listed))
    print(json.dumps(verdict))
    return 0 if verdict["ok"] else 1


if __name__ == "__main__":
    sys.exit(main())
