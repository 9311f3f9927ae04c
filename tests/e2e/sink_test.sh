# The listener's session through a real sound server (SERVER=pulse or
# pipewire): the program picks its most preferred rate, one channel, F32 on
# the server's ALSA device, the server resamples to its 48000 Hz null sink,
# and what reaches the sink is measured burst by burst against what the
# window said.
# No line on stderr: an underrun or stream error would print one.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/scenario.sh"

start_server

start_app sink
wait_window
prepare_scenario
# The server's device takes any rate, so the program takes its first.
program_values selection
[ "$SR" = "${PREFERRED_RATES%% *}" ] || fail "the program chose $SR Hz on the server's device"

if [ "$SERVER" = pipewire ]; then
  # The stream's period is its node's latency, which sets the graph's cycle:
  # a short one pulls the whole desktop down with it.
  latency=$(pw-dump | python3 "$(dirname "$0")/node_latency.py" 0.0213) && short=0 || short=1
  echo "node latency through pipewire: ${latency:-none}"
  [ "$short" = 0 ] ||
    fail "the program's node latency is ${latency:-unknown}, under 21.3 ms"
fi

start_recording sink
sleep 0.5
play_scenario
stop_recording

close_app sink
# The measurement first, so that its figures show whatever else fails.
measured=0
# Its JSON lines stay in the work folder, which E2E_KEEP keeps.
check_recordings "$E2E_TOOLS_DIR/sink_check" "$SINK_RATE" 2 --verdicts "$WORK/check.jsonl" \
  "${EXPECTED[@]}" || measured=1
expect_file "$WORK/sink.status" $'0\n'
if [ -n "${TONMIRA_SANITIZED:-}" ]; then
  # A sanitized program is too slow to keep a server fed: its underruns and
  # their gaps are timing, not function. Reports of the sanitizers would
  # have changed the exit status; the frame-exact device test still holds.
  expect_quiet "$WORK/sink.err"
  [ "$measured" = 0 ] || echo "sanitized build: the recording's figures above are not enforced"
  measured=0
else
  expect_file "$WORK/sink.err" ""
fi
grep -qx "Selected output config: $SR Hz | 1 ch | F32" "$WORK/sink.out" ||
  fail "the program did not select $SR Hz, 1 ch, F32"
[ "$measured" = 0 ] || fail "the sink did not get the bursts"
echo "sink through $SERVER: OK"
