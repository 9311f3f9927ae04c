#!/usr/bin/env bash
# CPU and resident memory of the running program against the bare window,
# side by side in one run: each on an X server of its own, so that the
# server's share (on X11 the server rasterises cairo's drawing) is counted
# apart. The program plays at 192 kHz through PulseAudio.
#   1. idle: the stream plays silence and the view shows its notice;
#   2. tone: a wheel notch over the 1000 Hz column every 2 s, alternating up
#      and down, so a burst always sounds and the trace is drawn; the bare
#      window gets the same notches at the same place.
#   BUILD=build SECONDS_PER_PHASE=30 bash bench/process_bench.sh
source "$(dirname "$0")/lib.sh"

PHASE=${SECONDS_PER_PHASE:-30}

start_server
start_xvfb app
start_xvfb bare

DISPLAY=${XVFB_DISPLAY[app]} "$TONMIRA" >"$WORK/app.out" 2>"$WORK/app.err" &
APP_PID=$!
track "$APP_PID"
DISPLAY=${XVFB_DISPLAY[bare]} "$BENCH_DIR/bare_window" >"$WORK/bare.out" 2>"$WORK/bare.err" &
BARE_PID=$!
track "$BARE_PID"

export DISPLAY=${XVFB_DISPLAY[app]}
wait_window
APP_WINDOW_ID=$APP_WINDOW
DISPLAY=${XVFB_DISPLAY[bare]} timeout 20 xdotool search --sync --onlyvisible --pid "$BARE_PID" >/dev/null ||
  fail "the bare window did not appear"
grep -q "Selected output config: 192000 Hz" "$WORK/app.out" || fail "the program did not select 192000 Hz"
sleep 2
rss_app=$(rss_kib "$APP_PID")
rss_bare=$(rss_kib "$BARE_PID")

# measure NAME: CPU of the four processes over one phase.
declare -A CPU THREADS
measure() {
  local pids=("$APP_PID" "$BARE_PID" "${XVFB_PID[app]}" "${XVFB_PID[bare]}" "$SERVER_PID")
  local before=() after=() i
  thread_ticks "$APP_PID" >"$WORK/threads.before"
  for i in "${!pids[@]}"; do before[i]=$(cpu_ticks "${pids[i]}"); done
  "$@"
  for i in "${!pids[@]}"; do after[i]=$(cpu_ticks "${pids[i]}"); done
  thread_ticks "$APP_PID" >"$WORK/threads.after"
  # The program's threads: the UI thread is the one whose id is the PID.
  THREADS[$PHASE_NAME]=$(awk -v s="$PHASE" -v hz="$CLK_TCK" -v main="$APP_PID" '
    NR == FNR {t[$1] = $3; next}
    {name = $1 == main ? "UI" : $2; printf "%s %.1f; ", name, 100 * ($3 - t[$1]) / hz / s}' \
    "$WORK/threads.before" "$WORK/threads.after")
  local names=(app bare xvfb_app xvfb_bare pulse)
  for i in "${!pids[@]}"; do CPU[$PHASE_NAME.${names[i]}]=$(percent $((after[i] - before[i])) "$PHASE"); done
}

idle() { sleep "$PHASE"; }

# Both windows get the same notch; the program's is over its 1000 Hz column.
notches() {
  local end=$((SECONDS + PHASE)) button=4
  while [ "$SECONDS" -lt "$end" ]; do
    DISPLAY=${XVFB_DISPLAY[app]} xdotool mousemove "$COLUMN_X" "$SLIDER_Y" click "$button"
    DISPLAY=${XVFB_DISPLAY[bare]} xdotool mousemove "$COLUMN_X" "$SLIDER_Y" click "$button"
    button=$((button == 4 ? 5 : 4))
    sleep 2
  done
}

PHASE_NAME=idle measure idle

find_column 1000
# Let the probes' last burst run out.
sleep 3.5
PHASE_NAME=tone measure notches

[ -s "$WORK/app.err" ] && { echo "program's stderr:"; cat "$WORK/app.err"; }

ratio() { awk -v a="$1" -v b="$2" 'BEGIN {if (b > 0) printf "%.2f", a / b; else print "inf"}'; }
printf '\nCPU over %s s per phase, %% of one core (%s cores, load average %s)\n' \
  "$PHASE" "$(nproc)" "$(cut -d' ' -f1-3 /proc/loadavg)"
printf '| phase | program | bare window | ratio | Xvfb of program | Xvfb of bare | PulseAudio |\n'
printf '|---|---|---|---|---|---|---|\n'
for p in idle tone; do
  printf '| %s | %s | %s | %s | %s | %s | %s |\n' "$p" "${CPU[$p.app]}" "${CPU[$p.bare]}" \
    "$(ratio "${CPU[$p.app]}" "${CPU[$p.bare]}")" "${CPU[$p.xvfb_app]}" "${CPU[$p.xvfb_bare]}" \
    "${CPU[$p.pulse]}"
done
for p in idle tone; do printf 'Program threads, %s, %% of one core: %s\n' "$p" "${THREADS[$p]}"; done
printf '\nResident memory 2 s after the window mapped: program %s KiB, bare window %s KiB, ratio %s\n' \
  "$rss_app" "$rss_bare" "$(ratio "$rss_app" "$rss_bare")"
printf 'Program thread scheduling: %s\n' "$(threads "$APP_PID")"
