# Shared pieces of the whole-process scripts: X servers and a sound server of
# their own (tests/support/sound_server.sh), the build's settings, CPU of a
# process, and the window helpers of the program's test scripts. Everything
# started is stopped by its PID on exit.
#   BUILD   the build folder (default: build)
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$ROOT/tests/support/build_dirs.sh"
build_dirs "${BUILD:-$ROOT/build}"
for f in "$TONMIRA" "$FAKEDEV_PLUGIN" "$TOOLS_DIR/wm_close" "$BENCH_DIR/xprobe" "$BENCH_DIR/bare_window"; do
  [ -e "$f" ] || { echo "missing $f: build first (cmake --build $BUILD)" >&2; exit 1; }
done


# The test helpers bring WORK, the cleanup trap (tests/support/procs.sh stops
# what is tracked), fail, fakedev_conf, start_app, wait_window, window_title,
# notch and find_column. The X servers are ours.
export TONMIRA_UNDER_XVFB=1
source "$ROOT/tests/app/lib.sh"
source "$ROOT/tests/support/sound_server.sh"
source "$ROOT/tests/support/xvfb.sh"
# Timing runs take no warnings-as-errors.
export G_DEBUG=

CLK_TCK=$(getconf CLK_TCK)

# start_xvfb NAME: an X server of its own, so that its CPU is one program's.
# Sets XVFB_PID[NAME] and XVFB_DISPLAY[NAME].
declare -A XVFB_PID XVFB_DISPLAY
start_xvfb() {  # start_xvfb NAME [WIDTHxHEIGHT]
  local started=0
  xvfb_start "$WORK/$1.xvfb" "${2:-1280x1024}" || started=$?
  XVFB_PID[$1]=$XVFB_STARTED_PID
  [ "$started" = 0 ] || fail "Xvfb $1 did not start"
  XVFB_DISPLAY[$1]=$XVFB_STARTED_DISPLAY
}

# process_cpu_ticks PID: that process's user + system time so far, in clock
# ticks (threads included).
process_cpu_ticks() { sed 's/^.*) //' "/proc/$1/stat" | awk '{print $12 + $13}'; }

# percent TICKS SECONDS: share of one core.
percent() { awk -v t="$1" -v s="$2" -v hz="$CLK_TCK" 'BEGIN {printf "%.1f", 100 * t / hz / s}'; }

# threads PID: scheduling class and real-time priority of each thread.
threads() { ps -L -o tid=,cls=,rtprio=,comm= -p "$1" | awk '{printf "%s %s/%s; ", $4, $2, $3}'; }
