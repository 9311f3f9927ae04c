#!/usr/bin/env bash
# own-display.sh CMD [ARG...]: runs CMD with DISPLAY set to an Xvfb of its
# own, and stops that server after.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../support/xvfb.sh"

dir=$(mktemp -d)
child=
stop() {
  [ -z "$child" ] || kill "$child" 2>/dev/null || true
  local xvfb=${XVFB_STARTED_PID:-}
  if [ -n "$xvfb" ]; then
    kill "$xvfb" 2>/dev/null || true
    wait "$xvfb" 2>/dev/null || true
  fi
  rm -rf "$dir"
}
trap stop EXIT
trap 'exit 143' TERM
trap 'exit 130' INT

xvfb_start "$dir/xvfb" || exit 1

# In the background, so that a TERM from ctest's timeout reaches the trap
# and the server goes too.
DISPLAY=$XVFB_STARTED_DISPLAY "$@" &
child=$!
status=0
wait "$child" || status=$?
child=
exit "$status"
