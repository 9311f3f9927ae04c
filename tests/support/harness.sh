# The one harness that starts the real program, waits for its window, its
# title and its exit, closes it, and reads what its fake device received.
# Shell scripts source it (through tests/app/lib.sh); Python runs it as a
# command, `bash harness.sh FUNCTION ARG...`, for the same functions.
# Needs bash, TONMIRA, FAKEDEV_PLUGIN and TOOLS_DIR.
HARNESS=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/harness.sh
source "$(dirname "$HARNESS")/procs.sh"

: "${TONMIRA:?path to the tonmira binary}"
: "${FAKEDEV_PLUGIN:?path to the fake ALSA plugin}"
: "${TOOLS_DIR:?path to the test tools}"

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# Patience in seconds. Sanitized builds answer about four times slower.
if [ -n "${TONMIRA_SANITIZED:-}" ]; then SLOWDOWN=4; else SLOWDOWN=1; fi
WINDOW_PATIENCE_S=$((20 * SLOWDOWN))  # the window shows after the start
TITLE_PATIENCE_S=$((5 * SLOWDOWN))    # the title follows an act
CHANGE_PATIENCE_S=$((1 * SLOWDOWN))   # a title that may rightly stay as it is
EXIT_PATIENCE_S=$((20 * SLOWDOWN))    # the process ends after the close
# patience: the same as one JSON line, for Python.
patience() {
  printf '{"window_s": %d, "title_s": %d, "change_s": %d, "exit_s": %d}\n' \
    "$WINDOW_PATIENCE_S" "$TITLE_PATIENCE_S" "$CHANGE_PATIENCE_S" "$EXIT_PATIENCE_S"
}

# Sanitizers slow the stream thread enough for an occasional underrun while
# the window is built, the more so beside a parallel suite. That is timing,
# and in those builds the one line allowed beyond what a test expects.
SANITIZED_ALLOWED_LINE='audio stream error: Broken pipe'

# stderr_beyond_allowed FILE: the lines of FILE, less the allowed one.
stderr_beyond_allowed() {
  if [ -n "${TONMIRA_SANITIZED:-}" ]; then
    grep -v -x -F "$SANITIZED_ALLOWED_LINE" "$1" || true
  else
    cat "$1"
  fi
}

# The program runs on X11, and any GTK warning is fatal unless the caller
# set G_DEBUG (a timing run sets it empty). NO_AT_BRIDGE is the caller's,
# since only some tests run an accessibility bus.
export G_DEBUG=${G_DEBUG-fatal-warnings} GDK_BACKEND=x11

# exec_app OUT ERR: becomes the program, its stdout in OUT and stderr in ERR.
exec_app() { exec "$TONMIRA" >"$1" 2>"$2"; }

# find_window PID: prints the process's visible top-level window once it
# shows; fails if the process ends first or no window shows in time. Polls
# every 10 ms: `xdotool search --sync` sleeps half a second between tries.
find_window() {
  local deadline=$((${EPOCHREALTIME/./} + WINDOW_PATIENCE_S * 1000000)) window
  while [ "${EPOCHREALTIME/./}" -lt "$deadline" ]; do
    window=$(xdotool search --onlyvisible --pid "$1" 2>/dev/null | head -n1) || true
    if [ -n "$window" ]; then
      echo "$window"
      return 0
    fi
    pid_alive "$1" || return 1
    sleep 0.01
  done
  return 1
}

# wait_title TEXT: waits until the title of APP_WINDOW is TEXT.
window_title() { xdotool getwindowname "$APP_WINDOW"; }
wait_title() {
  title_becomes "$TITLE_PATIENCE_S" '[ "$(window_title)" = "$1" ]' "$1" ||
    fail "title is '$(window_title)', expected '$1'"
}
# title_changes_from TEXT: waits a while for the title to differ from TEXT.
title_changes_from() {
  title_becomes "$CHANGE_PATIENCE_S" '[ "$(window_title)" != "$1" ]' "$1"
}
# title_becomes SECONDS TEST ARG: polls TEST, with ARG as $1, every 50 ms.
title_becomes() {
  local deadline=$((${EPOCHREALTIME/./} + $1 * 1000000)) test=$2
  shift 2
  until eval "$test"; do
    [ "${EPOCHREALTIME/./}" -lt "$deadline" ] || return 1
    sleep 0.05
  done
}

# close_window WINDOW PID: closes the window as a window manager would
# (WM_DELETE_WINDOW) and waits for the process to end; if it does not, it is
# stopped and the call fails. The caller reaps it for its status.
close_window() {
  "$TOOLS_DIR/wm_close" "$1" || return 1
  await_gone "$2" "$EXIT_PATIENCE_S" && return 0
  echo "the program did not exit within $EXIT_PATIENCE_S s of the close" >&2
  stop_pid "$2"
  return 1
}

# shape_frames SHAPE: "CHANNELS RATE" of a named fake device (fakedev_conf.h).
shape_frames() {
  "$(dirname "$FAKEDEV_PLUGIN")/fakedev_conf" --shape-frames "$1" || fail "no fake device shape '$1'"
}

# shape_timing SHAPE FIELD...: the stream's timing at the shape's rate, as
# the program plans it and the fake device grants it (tests/tools/stream_timing).
shape_timing() {
  local channels rate
  read -r channels rate < <(shape_frames "$1")
  shift
  "$TOOLS_DIR/stream_timing" "$rate" "$@" || fail "no stream timing at $rate Hz"
}

# settled_frames_in FILE SHAPE: frames of a fake device's file that no
# restart can take back. The newest device buffer's worth are still queued
# at the device, and a restart drops them from the device and from its file.
settled_frames_in() {
  local channels rate queued n
  read -r channels rate < <(shape_frames "$2")
  queued=$(shape_timing "$2" device_buffer_frames)
  n=$(($(stat -c %s "$1") / (4 * channels) - queued))
  echo $((n > 0 ? n : 0))
}

# lead_frames SHAPE: the silence, in frames, that leads a restart's tone.
lead_frames() { shape_timing "$1" lead_frames; }

# check_burst FILE SHAPE HZ DB SKIP: after SKIP frames, the device's file
# holds exactly one burst of HZ at -DB dB, frame for frame.
check_burst() {
  local channels rate
  read -r channels rate < <(shape_frames "$2")
  "$TOOLS_DIR/frame_check" "$1" F32 "$channels" "$rate" "$5" 0 "$3:$4"
}

# As a command: harness.sh FUNCTION ARG...
if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  set -euo pipefail
  "$@"
fi
