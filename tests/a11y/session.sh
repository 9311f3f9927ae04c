#!/usr/bin/env bash
# session.sh SCRIPT: runs the pytest cases of an AT-SPI client against the
# real program, as a screen reader meets it: on an X server, a session bus
# and an accessibility bus of its own. The cases start the program
# themselves (conftest.py).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

if [ -z "${TONMIRA_A11Y_STAGE:-}" ]; then
  export TONMIRA_A11Y_STAGE=display
  exec "$here/../app/own-display.sh" bash "$0" "$@"
fi
if [ "$TONMIRA_A11Y_STAGE" = display ]; then
  export TONMIRA_A11Y_STAGE=bus
  runtime=$(mktemp -d)
  chmod 700 "$runtime"
  status=0
  # dbus-daemon says it cannot raise its file limit when not root; noise.
  XDG_RUNTIME_DIR=$runtime dbus-run-session -- bash "$0" "$@" 2> >(grep -v 'Failed to set fd limit' >&2) ||
    status=$?
  rm -rf "$runtime"
  exit "$status"
fi

source "$here/../support/procs.sh"
/usr/libexec/at-spi-bus-launcher --launch-immediately &
track_pid $!
trap stop_tracked EXIT
# Debian's interpreter: the one with the gi bindings and pytest, whatever is
# on PATH. Its own X server plugin is off: the display is ours. No cache is
# written into the source tree. The timeout, short of ctest's, shows where a
# test hung.
PYTHONPATH="$here/../support" /usr/bin/python3 -m pytest -q -p no:cacheprovider -p no:xvfb \
  --timeout=270 "$1"
