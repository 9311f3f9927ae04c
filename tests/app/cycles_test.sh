# 100 start-close cycles in a row on a real-time paced device: each run
# opens its window, plays, is closed as a window manager would close it,
# exits 0 with the two reports and a silent stderr, and leaves nothing
# running. Each run gets a session of its own, so anything it spawned would
# still be found after it is gone.

source "$(dirname "$0")/lib.sh"

CYCLES=${CYCLES:-100}
REPORT=$'Default output device: Unknown output device
Enumerated supported preferred sample rates:
  48000 Hz | 2 ch | F32
Selected output config: 48000 Hz | 2 ch | F32
'

fakedev_conf cycles --shape stereo48k

start=$(date +%s.%N)
min_threads=
max_threads=
underrun_runs=0
for cycle in $(seq "$CYCLES"); do
  out="$WORK/cycle.out" err="$WORK/cycle.err"
  # Not a group leader as a background job, so setsid execs without forking
  # and $! is the program itself, once the harness has exec'd it.
  setsid bash "$HARNESS" exec_app "$out" "$err" &
  pid=$!
  track_pid "$pid"

  window=$(find_window "$pid") || fail "cycle $cycle: no window appeared; stderr:
$(cat "$err")"
  [ "$(cat "/proc/$pid/comm")" = tonmira ] || fail "cycle $cycle: pid $pid is not the program"

  # The stream is running by the time the window shows: the main thread,
  # GLib's worker and the stream's own thread at least.
  threads=$(find "/proc/$pid/task" -mindepth 1 -maxdepth 1 | wc -l)
  [ "$threads" -ge 3 ] || fail "cycle $cycle: only $threads threads while running"
  if [ -z "$min_threads" ] || [ "$threads" -lt "$min_threads" ]; then min_threads=$threads; fi
  if [ -z "$max_threads" ] || [ "$threads" -gt "$max_threads" ]; then max_threads=$threads; fi
  children=$(ps --ppid "$pid" -o pid=,comm= || true)
  [ -z "$children" ] || fail "cycle $cycle: the program started children: $children"

  close_window "$window" "$pid" || fail "cycle $cycle: the program did not exit after the close"
  EXIT_STATUS=0
  wait "$pid" || EXIT_STATUS=$?
  forget_pid "$pid"

  [ "$EXIT_STATUS" = 0 ] || fail "cycle $cycle: exit status $EXIT_STATUS"
  expect_file "$out" "$REPORT$REPORT"
  expect_quiet "$err"
  if [ -s "$err" ]; then underrun_runs=$((underrun_runs + 1)); fi
  left=$(ps -e -o sid=,pid=,comm= | awk -v sid="$pid" '$1 == sid' || true)
  [ -z "$left" ] || fail "cycle $cycle: left behind: $left"
done
end=$(date +%s.%N)

echo "cycles: $CYCLES runs in $(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.1f", b - a }') s," \
  "$min_threads to $max_threads threads while running, $underrun_runs with underruns"
echo "cycles: OK"
