#!/usr/bin/env bash
# Underruns of the program's stream at 192 kHz through PulseAudio while a
# wheel notch over the 1000 Hz column restarts the burst every 1.5 s.
#   LOAD=1      also keeps every core busy with `yes > /dev/null`, one per core
#   MINUTES=5   length of the run
#   BUILD=build the build to run; one configured with -DTONMIRA_REALTIME=OFF
#               measures the stream thread at normal priority
# Counted once the program's stream is the only one left: the program's
# "audio stream error: Broken pipe" lines (at most one a second: the program
# throttles them, so this counts seconds with an underrun), the server's own
# underruns of the stream, and its "end of underrun" lines sorted by where
# they fall (bench/server_underruns.awk). Every restart makes the server a
# new stream, and it logs "end of underrun" for each write that stream takes
# before its first render: those lines are no underrun of a burst.
#   KEEP=DIR    copies the work folder there at the end (the server's log,
#               the program's output)
#   BUILD=build LOAD=1 bash bench/underrun_bench.sh
source "$(dirname "$0")/lib.sh"

MINUTES=${MINUTES:-5}
LOAD=${LOAD:-0}

# Times, and every line: the server otherwise drops some under a rate limit.
PULSE_LOG_LEVEL=debug PULSE_LOG_TIME=1 PULSE_LOG_NO_RATE_LIMIT=1 start_server
start_xvfb underrun
export DISPLAY=${XVFB_DISPLAY[underrun]}
start_app app
wait_window
# Through a server the program picks the most preferred rate.
program_values selection
grep -q "Selected output config: ${PREFERRED_RATES%% *} Hz" "$WORK/app.out" ||
  fail "the program did not select ${PREFERRED_RATES%% *} Hz"
find_column 1000
sleep 1
# From here the program's stream keeps the sink awake on its own.
stop_pid "$KEEPALIVE_PID"
sleep 1

LOAD_PIDS=()
if [ "$LOAD" = 1 ]; then
  for _ in $(seq "$(nproc)"); do
    yes >/dev/null &
    LOAD_PIDS+=($!)
    track_pid $!
  done
fi

err_before=$(grep -c "audio stream error: Broken pipe" "$WORK/app.err" || true)
log_before=$(wc -l <"$SERVER_LOG")
sched=$(threads "$APP_PID")
ticks_before=$(process_cpu_ticks "$APP_PID")
end=$((SECONDS + MINUTES * 60))
button=4
notches=0
while [ "$SECONDS" -lt "$end" ]; do
  xdotool mousemove "$COLUMN_X" "$SLIDER_Y" click "$button"
  notches=$((notches + 1))
  button=$((button == 4 ? 5 : 4))
  sleep 1.5
done
ticks_after=$(process_cpu_ticks "$APP_PID")
for pid in "${LOAD_PIDS[@]}"; do stop_pid "$pid"; done
sleep 1

err_after=$(grep -c "audio stream error: Broken pipe" "$WORK/app.err" || true)
read -r streams underruns at_start at_drop elsewhere < <(
  tail -n +"$((log_before + 1))" "$SERVER_LOG" | awk -f "$ROOT/bench/server_underruns.awk")
other=$(grep -v "audio stream error: Broken pipe" "$WORK/app.err" | sort | uniq -c || true)

printf 'Underruns at 192 kHz through PulseAudio over %s min, %s notches, load: %s (%s cores, load average %s)\n' \
  "$MINUTES" "$notches" "$([ "$LOAD" = 1 ] && echo "$(nproc) x yes" || echo none)" "$(nproc)" \
  "$(cut -d' ' -f1-3 /proc/loadavg)"
printf '| "Broken pipe" lines | server'"'"'s underruns of the stream | its "end of underrun" lines: a new stream'"'"'s first fill / at a drop / elsewhere | streams the server made | program CPU %% |\n|---|---|---|---|---|\n'
printf '| %s | %s | %s / %s / %s | %s | %s |\n' "$((err_after - err_before))" "$underruns" \
  "$at_start" "$at_drop" "$elsewhere" "$streams" \
  "$(percent $((ticks_after - ticks_before)) $((MINUTES * 60)))"
printf 'Program threads (class/rt priority): %s\n' "$sched"
printf 'Server threads: %s\n' "$(threads "$SERVER_PID")"
[ -n "$other" ] && printf 'Other stderr lines:\n%s\n' "$other"
if [ -n "${KEEP:-}" ]; then mkdir -p "$KEEP" && cp -r "$WORK"/. "$KEEP"/; fi
exit 0
