#!/usr/bin/env bash
# The slider handler's critical section (hold_bench's HandlerCriticalSection)
# as users of the accessibility bridge run it, in alternating sittings:
#   plain   NO_AT_BRIDGE=1, as the other figures are taken
#   bridge  the bridge on and an AT-SPI registry running, nobody listening
#   reader  the same, with a client listening for a screen reader's events
#           (screen_reader_events.py), so that the bridge sends them
# One JSON line per sitting: the hold's counters, the events the client
# got, and the load average.
#   bench/bridge_hold.sh [SITTINGS]   (default 6 of each)
source "$(dirname "$0")/lib.sh"
source "$ROOT/tests/support/a11y_bus.sh"

start_xvfb hold
export DISPLAY=${XVFB_DISPLAY[hold]}
start_a11y_bus

sitting() {  # sitting KIND
  local events='{}' listener
  case "$1" in
    plain) NO_AT_BRIDGE=1 "$BENCH_DIR/hold_bench" --benchmark_filter=HandlerCriticalSection \
      --benchmark_format=json >"$WORK/hold.json" 2>/dev/null ;;
    bridge) "$BENCH_DIR/hold_bench" --benchmark_filter=HandlerCriticalSection \
      --benchmark_format=json >"$WORK/hold.json" 2>/dev/null ;;
    reader)
      /usr/bin/python3 "$ROOT/bench/screen_reader_events.py" >"$WORK/events.json" &
      listener=$!
      track_pid "$listener"
      sleep 1
      "$BENCH_DIR/hold_bench" --benchmark_filter=HandlerCriticalSection \
        --benchmark_format=json >"$WORK/hold.json" 2>/dev/null
      stop_pid "$listener"
      events=$(cat "$WORK/events.json")
      ;;
  esac
  /usr/bin/python3 - "$1" "$WORK/hold.json" "$events" <<'PY'
import json, sys
kind, path, events = sys.argv[1], sys.argv[2], json.loads(sys.argv[3])
bench = json.load(open(path))["benchmarks"][0]
line = {"kind": kind, "moves": bench["iterations"]}
for counter in ("mean", "p50", "p99", "p999", "max"):
    line[counter + "_us"] = round(bench[f"hold_{counter}_us"], 1)
line.update(events)
line["load1"] = float(open("/proc/loadavg").read().split()[0])
print(json.dumps(line))
PY
}

for ((i = 0; i < ${1:-6}; i++)); do
  for kind in plain bridge reader; do sitting "$kind"; done
done
