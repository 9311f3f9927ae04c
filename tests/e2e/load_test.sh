# Bursts through a sound server (SERVER=pulse or pipewire) while the machine
# rebuilds a C++ tree at twice its core count, as a busy desktop would. Every
# burst must reach the sink whole: no run of exact zeros inside it, and the
# frequency, level and fades the window named. With LOAD_USER=unprivileged
# the whole test runs as an ordinary user without real-time priority, where
# the device buffer alone must hold; the stream thread's policy shows which
# of the two a run was. The host's steal time is printed with each run,
# since no priority inside the machine helps against it.
#   BURSTS=N (8) bursts of 1000 Hz, alternately 39 and 40 dB.
#   TONMIRA_VERDICTS=FILE  the run's verdict is appended there as a JSON line
#                          (load_verdict.py); without it, to the work folder.
if [ -n "${TONMIRA_SANITIZED:-}" ]; then
  echo "sanitized build: timing under load is measured in the plain build"
  exit 77
fi
if [ "${LOAD_USER:-root}" = unprivileged ] && [ "$(id -u)" -eq 0 ]; then
  # An ordinary user may not reach the clone (a home folder of mode 700), so
  # it gets a copy of what the test uses. No RLIMIT_RTPRIO and no
  # capabilities: real-time requests are refused.
  : "${SOURCE_DIR:?path to the source tree}"
  stage=$(mktemp -d /tmp/tonmira-load.XXXXXX)
  mkdir -p "$stage/src" "$stage/tools" "$stage/e2e"
  tar -C "$SOURCE_DIR" --exclude='./build*' --exclude=./.git -cf - . | tar -C "$stage/src" -xf -
  cp "$TONMIRA" "$FAKEDEV_PLUGIN" "$stage/"
  cp -r "$TOOLS_DIR"/. "$stage/tools/"
  cp -r "$E2E_TOOLS_DIR"/. "$stage/e2e/"
  chown -R nobody:nogroup "$stage"
  exec prlimit --rtprio=0 -- setpriv --reuid=nobody --regid=nogroup --clear-groups \
    --inh-caps=-all env HOME=/tmp STAGE_DIR="$stage" SOURCE_DIR="$stage/src" \
    TONMIRA="$stage/$(basename "$TONMIRA")" FAKEDEV_PLUGIN="$stage/$(basename "$FAKEDEV_PLUGIN")" \
    TOOLS_DIR="$stage/tools" E2E_TOOLS_DIR="$stage/e2e" \
    bash "$stage/src/tests/e2e/load_test.sh" "$@"
fi
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/../support/titles.sh"
: "${SOURCE_DIR:?path to the source tree, which is the load}"

BURSTS=${BURSTS:-8}
VARIANT=$SERVER
[ "${LOAD_USER:-root}" = root ] || VARIANT=$SERVER.$LOAD_USER
HERE=$(dirname "$0")

# The verdict is written on every way out, a skip or a failure too, with
# the facts learnt by then.
write_verdict() {
  python3 "$HERE/load_verdict.py" "${TONMIRA_VERDICTS:-$WORK/verdicts.jsonl}" \
    --exit="$1" --variant="$VARIANT" --checks="$WORK/check.jsonl" --steal="$WORK/steal.txt" \
    --start="${recording_t0:-}" --end="${recording_t1:-}" --jobs="${LOAD_JOBS:-}" \
    --cores="$(nproc)" --loadavg="${loadavg:-}" --user="$(id -un)" --policy="${policy:-}" \
    --bursts="$BURSTS" || echo "the load test's verdict could not be written" >&2
}
stop_load() { stop_group "${LOAD_PID:-}"; }
trap 'status=$?; stop_load; write_verdict "$status"; cleanup; [ -z "${STAGE_DIR:-}" ] || rm -rf "$STAGE_DIR"' EXIT

start_server
start_app load
wait_window
SR=$(read_title first_title "$(window_title)")
find_column 1000
sleep 3.5

# The load: the program's own tree, rebuilt from scratch again and again.
LOAD_JOBS=$((2 * $(nproc)))
# Tests and benchmarks too: the more units, the more compilers at once.
cmake -S "$SOURCE_DIR" -B "$WORK/load" -DTONMIRA_TESTS=ON -DTONMIRA_BENCH=ON \
  >"$WORK/load.log" 2>&1 || fail "the load's build does not configure"
# In a process group of its own, so that it stops with every compiler in it.
# Out of this script's group, it would outlive a kill that allows no cleanup
# (ctest's timeout, say) and load the rest of the suite, so it also ends
# after the build under way once this script is gone.
setsid bash -c 'while kill -0 "$3" 2>/dev/null; do cmake --build "$1" --clean-first -j"$2" >>"$1.log" 2>&1; done' \
  load "$WORK/load" "$LOAD_JOBS" "$$" &
LOAD_PID=$!
sleep 5  # the compilers are running
[ "$(pgrep -c -s "$LOAD_PID")" -gt 2 ] || fail "no build is running as the load"

python3 "$HERE/steal_timeline.py" record "$WORK/steal.txt" &
track_pid $!
start_recording load
recording_t0=$(date +%s.%N)
sleep 0.5
EXPECTED=()
db=40
for _ in $(seq "$BURSTS"); do
  if [ "$db" = 40 ]; then notch "$COLUMN_X" "$SLIDER_Y" 4; db=39; else notch "$COLUMN_X" "$SLIDER_Y" 5; db=40; fi
  wait_title "$(tone_title 1000 "$db" "$SR")"
  EXPECTED+=("1000:$db")
  sleep 3.5
done
stop_recording
recording_t1=$(date +%s.%N)
read -r loadavg _ </proc/loadavg
# The stream thread's scheduling policy, the one the variants differ in.
# None while no stream plays.
policy=""
for task in /proc/"$APP_PID"/task/*; do
  [ "$(cat "$task/comm" 2>/dev/null)" = tonmira-audio ] || continue
  policy=$(thread_policy "$(basename "$task")")
done
stop_load

close_app load
measured=0
check_recordings "$E2E_TOOLS_DIR/sink_check" "$SINK_RATE" 2 --verdicts "$WORK/check.jsonl" \
  "${EXPECTED[@]}" || measured=1
expect_file "$WORK/load.status" $'0\n'
expect_file "$WORK/load.err" ""
[ "$measured" = 0 ] || fail "bursts did not reach the sink whole under load (the steal follows)"
# SCHED_FIFO (1), which the program asks for, as root; SCHED_OTHER (0) for
# the ordinary user. Else a run does not measure what its variant names.
if [ "${LOAD_USER:-root}" = root ]; then want=1; else want=0; fi
[ "$policy" = "$want" ] || fail "the stream thread's scheduling policy is '$policy', expected $want"
echo "load through $SERVER as $(id -un): OK, $BURSTS bursts"
