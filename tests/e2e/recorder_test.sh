# Recorders of the sink's monitor that end before the recording does, here
# because their server is gone: stopping the recording fails and shows their
# own words, rather than leaving the measurement to find no sound.
source "$(dirname "$0")/lib.sh"

start_server
kill_server
start_recording gone
for pid in "${RECORDER_PIDS[@]}"; do
  await_gone "$pid" 10 || fail "a recorder with no server to record from still runs"
done
[ -s "$WORK/recorder.log" ] || fail "the recorders ended and wrote nothing in their log"

status=0
(stop_recording) 2>"$WORK/stop.err" || status=$?
cat "$WORK/stop.err"
[ "$status" != 0 ] || fail "the recording stopped as if the recorders had run to its end"
grep -q "recorders of the sink's monitor ended before the recording did" "$WORK/stop.err" ||
  fail "the failure does not say that the recorders ended"
while IFS= read -r line; do
  grep -qxF "  $line" "$WORK/stop.err" || fail "the recorder's line '$line' is not shown"
done <"$WORK/recorder.log"
echo "recorders ended early through $SERVER: reported"
