#!/usr/bin/env python3
"""Listens on the accessibility bus for the events a screen reader asks for,
so that the bridge in the program sends them, until SIGTERM; then prints
{"events": N} as one JSON line.

    /usr/bin/python3 bench/screen_reader_events.py
"""
import json
import signal

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

EVENTS = ["object:property-change", "object:state-changed", "object:children-changed",
          "object:value-changed", "object:text-changed", "object:selection-changed",
          "object:active-descendant-changed", "window:", "focus:"]


def main():
    count = 0

    def on_event(_event):
        nonlocal count
        count += 1

    listener = Atspi.EventListener.new(on_event)
    for event in EVENTS:
        listener.register(event)

    def stop():
        print(json.dumps({"events": count}), flush=True)
        Atspi.event_quit()
        return GLib.SOURCE_REMOVE

    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, stop)
    Atspi.event_main()


if __name__ == "__main__":
    main()
