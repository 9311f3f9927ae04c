#!/usr/bin/env bash
# own-display.sh CMD [ARG...]: runs CMD with DISPLAY set to an Xvfb of its
# own, and stops that server after.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../support/xvfb.sh"

dir=$(mktemp -d)
# The command, then the server (tracked by xvfb_start).
stop() {
  stop_tracked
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
track_pid "$child"
status=0
wait "$child" || status=$?
forget_pid "$child"
exit "$status"
