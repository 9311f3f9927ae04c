# The sound server is killed in the middle of a burst: the stream reports
# its error in a line or two, nothing spins (the stream thread runs with
# real-time priority here, where a spinning path would eat a core), the
# window goes on answering, and closing it exits 0.
source "$(dirname "$0")/lib.sh"

start_pulse
keep_sink_busy
start_app kill
wait_window

# ticks_of TID: CPU time the thread has used, in clock ticks.
ticks_of() { awk '{print $14 + $15}' "/proc/$APP_PID/task/$1/stat" 2>/dev/null || echo 0; }
# fifo_threads: the program's threads that run under SCHED_FIFO.
fifo_threads() {
  local task
  for task in /proc/"$APP_PID"/task/*; do
    [ "$(awk '{print $41}' "$task/stat" 2>/dev/null)" = 1 ] && basename "$task"
  done
  return 0
}

stream_threads=$(fifo_threads)
if [ "$(id -u)" -eq 0 ]; then
  [ -n "$stream_threads" ] || fail "the stream thread did not get real-time priority"
fi

before=$(window_title)
notch 300 "$SLIDER_Y" 4
title_changes_from "$before" || fail "the first notch changed nothing"
sleep 0.8  # inside the burst's fade-in
kill -9 "$PULSE_PID"

# Give the stream time to notice, then watch its threads for two seconds.
sleep 1
declare -A start
for tid in $stream_threads; do start[$tid]=$(ticks_of "$tid"); done
sleep 2
for tid in $stream_threads; do
  used=$(($(ticks_of "$tid") - ${start[$tid]}))
  [ "$used" -le 5 ] || fail "stream thread $tid used $used ticks in 2 s after the server died"
done

before=$(window_title)
notch 500 "$SLIDER_Y" 4
title_changes_from "$before" || fail "the window stopped answering after the server died"

close_app kill
expect_file "$WORK/kill.status" $'0\n'
lines=$(wc -l <"$WORK/kill.err")
[ "$lines" -ge 1 ] && [ "$lines" -le 3 ] || fail "$lines lines on stderr:
$(cat "$WORK/kill.err")"
if grep -qv '^audio stream error: .' "$WORK/kill.err"; then
  fail "stderr holds more than stream errors:
$(cat "$WORK/kill.err")"
fi
echo "server kill: OK ($(tr '\n' ';' <"$WORK/kill.err"))"
