#!/usr/bin/env bash
# Start of the process to its window mapped, RUNS times each for the program
# through PulseAudio at 192 kHz, the program on the fake device, and the bare
# window. xprobe takes the clock just before it forks the program and listens
# on the root window for the MapNotify of a top-level window whose _NET_WM_PID
# is the child's, so no polling delay is added.
#   BUILD=build RUNS=10 bash bench/startup_bench.sh
source "$(dirname "$0")/lib.sh"

RUNS=${RUNS:-10}

start_server
PULSE_ALSA=$ALSA_CONFIG_PATH
start_xvfb launch
export DISPLAY=${XVFB_DISPLAY[launch]}
fakedev_conf startup --shape mono192k
FAKE_ALSA=$ALSA_CONFIG_PATH

# launch_once NAME CMD...: prints the map time in ms, then stops the program.
launch_once() {
  local name=$1 out="$WORK/launch.out" child="" ms=""
  shift
  : >"$out"
  "$BENCH_DIR/xprobe" launch "$@" >"$out" 2>"$WORK/$name.err" &
  local probe=$!
  track_pid "$probe"
  for _ in $(seq 400); do
    ms=$(sed -n 's/^map_ms //p' "$out")
    [ -n "$ms" ] && break
    pid_alive "$probe" || break
    sleep 0.05
  done
  child=$(sed -n 's/^pid //p' "$out")
  [ -n "$ms" ] || fail "$name: no window mapped ($(cat "$WORK/$name.err"))"
  stop_pid "$child"
  wait "$probe" 2>/dev/null || true
  echo "$ms"
}

# series NAME ALSA_CONFIG CMD...: RUNS launches; prints "median max all".
series() {
  local name=$1 conf=$2 times=()
  shift 2
  for _ in $(seq "$RUNS"); do
    times+=("$(ALSA_CONFIG_PATH=$conf launch_once "$name" "$@")")
  done
  printf '%s\n' "${times[@]}" | python3 "$ROOT/bench/report.py" series "$name"
}

printf 'Start to window mapped, ms, %s runs each (load average %s)\n' "$RUNS" "$(cut -d' ' -f1-3 /proc/loadavg)"
printf '| program | median | max | every run, in order |\n|---|---|---|---|\n'
series "Tonmira through PulseAudio" "$PULSE_ALSA" "$TONMIRA"
series "Tonmira on the fake device" "$FAKE_ALSA" "$TONMIRA"
series "bare window" "$PULSE_ALSA" "$BENCH_DIR/bare_window"
