#!/usr/bin/env bash
# own-display.sh CMD [ARG...]: runs CMD with DISPLAY set to an Xvfb of its
# own, and stops that server after. The server picks a free display number
# itself (-displayfd), so any number of these may start at once; xvfb-run -a
# picks one by looking for lock files and races with its neighbours.
# -noreset: Xvfb would otherwise reset when its last client leaves, and
# refuse connections while it does, which a script running the program
# again and again would hit.
set -euo pipefail

dir=$(mktemp -d)
child=
xvfb=
stop() {
  [ -z "$child" ] || kill "$child" 2>/dev/null || true
  if [ -n "$xvfb" ]; then
    kill "$xvfb" 2>/dev/null || true
    wait "$xvfb" 2>/dev/null || true
  fi
  rm -rf "$dir"
}
trap stop EXIT
trap 'exit 143' TERM
trap 'exit 130' INT

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset \
  3>"$dir/display" 2>"$dir/xvfb.log" &
xvfb=$!
for _ in $(seq 600); do
  [ -s "$dir/display" ] && break
  if ! kill -0 "$xvfb" 2>/dev/null; then
    echo "own-display.sh: Xvfb did not start:" >&2
    cat "$dir/xvfb.log" >&2
    exit 1
  fi
  sleep 0.05
done
[ -s "$dir/display" ] || { echo "own-display.sh: Xvfb gave no display in 30 s" >&2; exit 1; }

# In the background, so that a TERM from ctest's timeout reaches the trap
# and the server goes too.
DISPLAY=":$(head -n1 "$dir/display")" "$@" &
child=$!
status=0
wait "$child" || status=$?
child=
exit "$status"
