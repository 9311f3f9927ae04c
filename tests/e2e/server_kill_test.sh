# The sound server (SERVER=pulse or pipewire) is killed in the middle of a
# burst: the stream reports its error in one to three lines, nothing spins (the
# stream thread runs with real-time priority here, where a spinning path
# would eat a core), and the window says that the output stopped: the title
# names no tone, and a slider moves its label but starts nothing. Once the
# server is back, the program opens the device again by itself and plays.
# A screen reader on the view reads what happened and that it comes back
# (but under ThreadSanitizer, where the accessibility bridge is left out).
# As root, every thread on the audio path runs with real-time priority.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/../support/a11y_bus.sh"

STOPPED=$(stopped_title)

start_server
[ -z "${TONMIRA_A11Y:-}" ] || start_a11y_bus
start_app kill
wait_window
first_title=$(window_title)

# ticks_of TID: CPU time the thread has used, in clock ticks.
ticks_of() { awk '{print $14 + $15}' "/proc/$APP_PID/task/$1/stat" 2>/dev/null || echo 0; }
fifo_threads() {
  local task
  for task in /proc/"$APP_PID"/task/*; do
    [ "$(thread_policy "$(basename "$task")")" = 1 ] && basename "$task"
  done
  return 0
}
# audio_path_threads: every thread but the UI thread and GLib's own (its
# main context, D-Bus and worker pools), the accessibility bridge, and
# pango's font loader (Debian 13's pango starts one).
audio_path_threads() {
  local task name
  for task in /proc/"$APP_PID"/task/*; do
    name=$(cat "$task/comm" 2>/dev/null) || continue
    [ "$(basename "$task")" = "$APP_PID" ] && continue
    case "$name" in gmain | gdbus | pool-* | dconf* | gvfs* | at-spi* | "[pango] "*) continue ;; esac
    echo "$(basename "$task"):$name"
  done
}

# A sanitizer runs threads of its own; the plain build shows the program's.
if [ "$(id -u)" -eq 0 ] && [ -z "${TONMIRA_SANITIZED:-}" ]; then
  threads=$(audio_path_threads)
  echo "audio path through $SERVER: $(echo "$threads" | tr '\n' ' ')"
  echo "$threads" | grep -q ':tonmira-audio$' || fail "no stream thread among: $threads"
  for entry in $threads; do
    [ "$(thread_policy "${entry%%:*}")" = 1 ] || fail "thread $entry runs without real-time priority"
  done
fi
stream_threads=$(fifo_threads)

# Found while titles still answer; leaves the column at 40 dB.
find_column 1000
sleep 3.5
notch "$COLUMN_X" "$SLIDER_Y" 4
wait_title "$(tone_title 1000 39 "$(read_title first_title "$first_title")")"
sleep 0.8  # inside the burst's fade-in
# A sanitizer slows the process enough that a sound server may miss its
# answer to a cycle now and then, and the stream reports that; the plain
# build plays without a line until the server dies.
lines_before=$(wc -l <"$WORK/kill.err")
if [ -z "${TONMIRA_SANITIZED:-}" ] && [ "$lines_before" -ne 0 ]; then
  fail "stream errors before the server died:
$(cat "$WORK/kill.err")"
fi
kill_server

wait_title "$STOPPED" || fail "the title still says '$(window_title)' after the server died"
if [ -n "${TONMIRA_A11Y:-}" ]; then
  said=
  for _ in $(seq 100); do
    said=$(view_description) && [[ "$said" == *" Audio output stopped. "* ]] && break
    sleep 0.1
  done
  [[ "$said" == *" Audio output stopped. The sound server closed the connection ("*"). Trying again every second. Check that the sound server is running." ]] ||
    fail "once the server died the view says: $said"
  echo "the view says: ${said#* Audio output stopped. }"
fi
# Give the stream time to settle, then watch its threads for two seconds.
sleep 1
declare -A start
for tid in $stream_threads; do start[$tid]=$(ticks_of "$tid"); done
sleep 2
for tid in $stream_threads; do
  [ -d "/proc/$APP_PID/task/$tid" ] || continue
  used=$(($(ticks_of "$tid") - ${start[$tid]}))
  [ "$used" -le 5 ] || fail "thread $tid used $used ticks in 2 s after the server died"
done

# The title stays as it is.
notch "$COLUMN_X" "$SLIDER_Y" 4
sleep 0.5
[ "$(window_title)" = "$STOPPED" ] || fail "a slider named a tone with no output: $(window_title)"

restart_server
# It tries again every second; the server takes a few to come back.
title_becomes $((15 * SLOWDOWN)) '[ "$(window_title)" = "$1" ]' "$first_title" ||
  fail "the program did not come back with the server: '$(window_title)'"
before=$(window_title)
notch "$COLUMN_X" "$SLIDER_Y" 4
title_changes_from "$before" || fail "a notch after the server came back changed nothing"
[ "$(title_value 1)" = 1000 ] || fail "the title after the return: $(window_title)"

close_app kill
expect_file "$WORK/kill.status" $'0\n'
lines=$(($(wc -l <"$WORK/kill.err") - lines_before))
[ "$lines" -ge 1 ] && [ "$lines" -le 3 ] || fail "$lines lines on stderr after the server died:
$(tail -n +"$((lines_before + 1))" "$WORK/kill.err")"
if grep -qv '^audio stream error: .' "$WORK/kill.err"; then
  fail "stderr holds more than stream errors:
$(cat "$WORK/kill.err")"
fi
echo "server kill through $SERVER: OK ($(tr '\n' ';' <"$WORK/kill.err"))"
