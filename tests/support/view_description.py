"""view_description.py PID: prints the accessible description of the live
view of the program with that pid, as a screen reader on the focused view
reads it; exits 1 when the program or its view is not on the bus."""

import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

from atspi_app import walk  # noqa: E402


def main():
    pid = int(sys.argv[1])
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is None or app.get_process_id() != pid:
            continue
        for node in walk(app):
            if node.get_role() == Atspi.Role.CHART:
                print(node.get_description())
                return 0
    return 1


if __name__ == "__main__":
    sys.exit(main())
