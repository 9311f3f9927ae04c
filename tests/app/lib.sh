# Helpers for the scripts that drive the real program on fake devices.
# Each script runs under its own Xvfb display and cleans up what it starts.
set -euo pipefail

if [ -z "${TONMIRA_UNDER_XVFB:-}" ]; then
  export TONMIRA_UNDER_XVFB=1
  exec "$(dirname "${BASH_SOURCE[0]}")/own-display.sh" bash "$0" "$@"
fi

source "$(dirname "${BASH_SOURCE[0]}")/../support/harness.sh"
source "$(dirname "${BASH_SOURCE[0]}")/../support/titles.sh"

export NO_AT_BRIDGE=1
WORK=$(mktemp -d)
# Files and folders outside WORK that go at exit too.
declare -ga TMP_FILES
# Last started, first stopped, and each waited for, so that nothing still
# writes into what is removed after.
cleanup() {
  stop_tracked
  rm -rf "$WORK" "${TMP_FILES[@]}"
}
trap cleanup EXIT

# fakedev_conf NAME [--shape SHAPE] ["PARAMS..."] -> sets ALSA_CONFIG_PATH
# to a config whose default PCM is our fake device: of a named shape
# (fakedev_conf.h), then with those parameters; no_device_conf to one in
# which no default device exists. Both written by the fake device's own
# writer, built beside the plugin.
fakedev_conf() {
  local name=$1 shape=()
  shift
  if [ "${1:-}" = --shape ]; then shape=(--shape "$2"); shift 2; fi
  ALSA_CONFIG_PATH=$("$(dirname "$FAKEDEV_PLUGIN")/fakedev_conf" "${shape[@]}" "$FAKEDEV_PLUGIN" \
    "$WORK/$name.conf" "$@") || fail "cannot write the fake device's configuration"
  export ALSA_CONFIG_PATH
}
no_device_conf() {
  ALSA_CONFIG_PATH=$("$(dirname "$FAKEDEV_PLUGIN")/fakedev_conf" --no-device "$WORK/none.conf") ||
    fail "cannot write the configuration"
  export ALSA_CONFIG_PATH
}

# run_to_exit NAME: runs the program to its end, keeps stdout/stderr/status.
run_to_exit() {
  local status=0
  timeout 30 bash "$HARNESS" exec_app "$WORK/$1.out" "$WORK/$1.err" || status=$?
  echo "$status" >"$WORK/$1.status"
}

# start_app NAME: starts the program in the background; APP_PID is its pid,
# APP_ERR the file of its stderr.
start_app() {
  APP_ERR=$WORK/$1.err
  exec_app "$WORK/$1.out" "$APP_ERR" &
  APP_PID=$!
  track_pid "$APP_PID"
}

# wait_window: APP_WINDOW is the program's visible top-level window. A
# program that ended first says why in its stderr (a sanitizer's report).
wait_window() {
  APP_WINDOW=$(find_window "$APP_PID") ||
    fail "no window appeared; the program's stderr ends:
$(tail -n 40 "$APP_ERR" 2>/dev/null)"
}

# close_app NAME: closes the window as a window manager would and waits for
# the process; its status goes to NAME.status.
close_app() {
  local status=0
  close_window "$APP_WINDOW" "$APP_PID" || fail "the program did not exit"
  wait "$APP_PID" || status=$?
  forget_pid "$APP_PID"
  echo "$status" >"$WORK/$1.status"
}

# expect_file PATH CONTENT: the file holds exactly CONTENT, line ends too.
expect_file() {
  printf '%s' "$2" | cmp -s - "$1" || fail "$1 holds:
$(cat -A "$1")
expected:
$(printf '%s' "$2" | cat -A)"
}

# expect_quiet PATH: the program said nothing on stderr but what a
# sanitized build may add (harness.sh).
expect_quiet() {
  stderr_beyond_allowed "$1" >"$1.rest"
  expect_file "$1.rest" ""
}

# program_values WHAT: the program's own values of that kind
# (tests/tools/program_values) as variables of this script.
program_values() {
  local values
  values=$("$TOOLS_DIR/program_values" "$1") || fail "cannot read the program's $1 values"
  eval "$values"
}

# read_layout: where the window's parts lie at the size it opens with, read
# once from the program's own layout on the display it runs on: the window
# (WINDOW_WIDTH, WINDOW_HEIGHT) and the boxes PANEL_*, COLUMN_SLIDER_* and
# TIME_SLIDER_* (_LEFT, _TOP, _RIGHT, _BOTTOM); and SLIDER_Y, a row that
# crosses every attenuation slider, unless the caller set it.
read_layout() {
  [ -z "${LAYOUT_READ:-}" ] || return 0
  program_values layout
  SLIDER_Y=${SLIDER_Y:-$(((COLUMN_SLIDER_TOP + COLUMN_SLIDER_BOTTOM) / 2))}
  LAYOUT_READ=1
}

# notch X Y BUTTON: one wheel click (4 up, 5 down) with the pointer at X,Y.
notch() {
  xdotool mousemove "$1" "$2" click "$3"
  sleep 0.05
}

# probe X: a notch up then down over X, as a user feels for a column; prints
# the column's frequency, or nothing when X falls between two columns. A
# notch down is given only when the notch up reached a slider, since a wheel
# click over the panel itself would scroll it.
probe() {
  local before
  read_layout
  before=$(window_title)
  notch "$1" "$SLIDER_Y" 4
  title_changes_from "$before" || return 0
  [ "$(title_value 2)" = 39 ] || return 0
  notch "$1" "$SLIDER_Y" 5
  title_becomes "$CHANGE_PATIENCE_S" '[ "$(title_value 2)" = 40 ]' || true
  title_value 1
}

# find_column FREQ: COLUMN_X is a pointer x over that column's slider. Leaves
# every probed slider back at 40 dB.
find_column() {
  read_layout
  local lo=$PANEL_LEFT hi=$PANEL_RIGHT x f
  for _ in $(seq 40); do
    x=$(((lo + hi) / 2))
    f=""
    for nudge in 0 2 4 6; do
      f=$(probe $((x + nudge)))
      if [ -n "$f" ]; then x=$((x + nudge)); break; fi
    done
    [ -n "$f" ] || fail "no slider near x=$x"
    if [ "$f" -eq "$1" ]; then COLUMN_X=$x; return 0; fi
    if [ "$f" -lt "$1" ]; then lo=$x; else hi=$x; fi
    [ $((hi - lo)) -gt 2 ] || break
  done
  fail "column of $1 Hz not found"
}

# frames_in FILE BYTES_PER_FRAME
frames_in() { echo $(($(stat -c %s "$1") / $2)); }
