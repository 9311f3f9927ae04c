# Bursts through a sound server (SERVER=pulse or pipewire) while the machine
# rebuilds a C++ tree at twice its core count, as a busy desktop would. Every
# burst must reach the sink whole: no run of exact zeros inside it, and the
# frequency, level and fades the window named. With LOAD_USER=unprivileged
# the whole test runs as an ordinary user without real-time priority, where
# the device buffer alone must hold. The host's steal time is printed with
# each run, since no priority inside the machine helps against it.
#   BURSTS=N (8) bursts of 1000 Hz, alternately 39 and 40 dB.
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
: "${SOURCE_DIR:?path to the source tree, which is the load}"

BURSTS=${BURSTS:-8}

# steal_ticks / total_ticks: the machine's counters from /proc/stat.
cpu_ticks() { awk '/^cpu /{t = 0; for (i = 2; i <= NF; i++) t += $i; print $9, t}' /proc/stat; }

start_server
start_app load
wait_window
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
stop_load() { stop_group "$LOAD_PID"; }
trap 'stop_load; cleanup; [ -z "${STAGE_DIR:-}" ] || rm -rf "$STAGE_DIR"' EXIT
sleep 5  # the compilers are running
[ "$(pgrep -c -s "$LOAD_PID")" -gt 2 ] || fail "no build is running as the load"

read -r steal0 total0 < <(cpu_ticks)
TIMELINE=$(dirname "$0")/steal_timeline.py
python3 "$TIMELINE" record "$WORK/steal.txt" &
track_pid $!
start_recording load
recording_t0=$(date +%s.%N)
sleep 0.5
EXPECTED=()
db=40
for _ in $(seq "$BURSTS"); do
  if [ "$db" = 40 ]; then notch "$COLUMN_X" "$SLIDER_Y" 4; db=39; else notch "$COLUMN_X" "$SLIDER_Y" 5; db=40; fi
  wait_title "GTK3_Tonmira - 1000 Hz @ -$db dB | SR 192000 Hz"
  EXPECTED+=("1000:$db")
  sleep 3.5
done
stop_recording
read -r steal1 total1 < <(cpu_ticks)
read -r loadavg _ </proc/loadavg
stop_load

steal=$(python3 -c "import sys; s0,t0,s1,t1=map(int,sys.argv[1:]); print(f'{100*(s1-s0)/max(t1-t0,1):.1f}')" \
  "$steal0" "$total0" "$steal1" "$total1")
policy=$(chrt -p "$APP_PID" | sed -n 's/.*policy: //p' | head -n1)
echo "load: $LOAD_JOBS compile jobs on $(nproc) cores, load average $loadavg, host steal ${steal} %, user $(id -un), main thread $policy"

close_app load
measured=0
check_recordings "$E2E_TOOLS_DIR/sink_check" "$SINK_RATE" 2 "${EXPECTED[@]}" >"$WORK/check.txt" || measured=1
cat "$WORK/check.txt"
mapfile -t gaps < <(sed -n 's/^FAIL: a gap .* at \([0-9.]*\) s inside.*/\1/p' "$WORK/check.txt")
python3 "$TIMELINE" report "$WORK/steal.txt" "$recording_t0" "${gaps[@]}"
expect_file "$WORK/load.status" $'0\n'
expect_file "$WORK/load.err" ""
[ "$measured" = 0 ] || fail "bursts did not reach the sink whole under load (steal ${steal} %)"
echo "load through $SERVER as $(id -un): OK, $BURSTS bursts, steal ${steal} %"
