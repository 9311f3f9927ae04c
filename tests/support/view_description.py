"""view_description.py PID: prints the accessible description of the live
view of the program with that pid, as a screen reader on the focused view
reads it; exits 1 when the program or its view is not on the bus."""

import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

from atspi_app import application, first  # noqa: E402


def main():
    app = application(int(sys.argv[1]))
    view = first(app, Atspi.Role.CHART) if app else None
    if view is None:
        return 1
    print(view.get_description())
    return 0


if __name__ == "__main__":
    sys.exit(main())
