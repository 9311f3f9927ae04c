#!/usr/bin/env bash
# session.sh SCRIPT: runs an AT-SPI client script against the real program,
# as a screen reader meets it: on an X server, a session bus and an
# accessibility bus of its own. The script starts the program itself.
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
# Debian's interpreter: the one with the gi bindings, whatever is on PATH.
PYTHONPATH="$here/../support" /usr/bin/python3 "$1"
