#!/usr/bin/env bash
# Slider event to the burst's first frame played, on the fake device at
# real-time pace (192 kHz, mono F32, the configuration the program picks
# through the sound server). xprobe sends a wheel notch over the 1000 Hz
# column through XTest and takes CLOCK_MONOTONIC just before it leaves; the
# device appends every frame to a file and stamps each transfer's first
# frame with the CLOCK_MONOTONIC time it plays. The burst's first frame is
# the one before its first non-zero sample (sin 0 = 0), found in the file
# after the frames already written when the notch left; between notches the
# burst is let run out, so everything before it is silence.
#   BUILD=build TRIALS=15 bash bench/latency_bench.sh
source "$(dirname "$0")/lib.sh"

TRIALS=${TRIALS:-15}
RATE=${RATE:-192000}
RAW="$WORK/play.raw"
LOG="$WORK/play.log"

start_xvfb latency
export DISPLAY=${XVFB_DISPLAY[latency]}
fakedev_conf latency "channels_min 1 channels_max 1 rates [ $RATE ] formats [ \"FLOAT_LE\" ] pace \"realtime\" file \"$RAW\" playlog \"$LOG\""
"$TONMIRA" >"$WORK/app.out" 2>"$WORK/app.err" &
APP_PID=$!
track "$APP_PID"
wait_window
find_column 1000

: >"$WORK/trials"
button=4
for trial in $(seq "$TRIALS"); do
  sleep 3.5  # the previous burst and the device's queue run out
  skip=$(frames_in "$RAW" 4)
  read -r sent acked < <("$BENCH_DIR/xprobe" wheel "$COLUMN_X" "$SLIDER_Y" "$button")
  sleep 0.3
  echo "$trial $skip $sent $acked" >>"$WORK/trials"
  button=$((button == 4 ? 5 : 4))
done
sleep 0.3

python3 - "$RAW" "$LOG" "$RATE" "$WORK/trials" <<'PY'
import array, bisect, statistics, sys
raw, log, rate, trials = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
samples = array.array("f", open(raw, "rb").read())
starts, times = [], []
for line in open(log):
    index, ns = map(int, line.split())
    starts.append(index)
    times.append(ns)
results = []
for line in open(trials):
    trial, skip, sent, acked = map(int, line.split())
    first = next((i for i in range(skip, len(samples)) if samples[i] != 0.0), None)
    if first is None:
        sys.exit(f"trial {trial}: no burst found after frame {skip}")
    burst = first - 1
    k = bisect.bisect_right(starts, burst) - 1
    played = times[k] + (burst - starts[k]) * 1_000_000_000 // rate
    results.append(((played - sent) / 1e6, (acked - sent) / 1e6))
lat = [r[0] for r in results]
print(f"Slider event to first frame played at {rate} Hz, {len(lat)} notches, ms")
print("| median | min | max | every notch, in order |")
print("|---|---|---|---|")
print(f"| {statistics.median(lat):.1f} | {min(lat):.1f} | {max(lat):.1f} | "
      + " ".join(f"{v:.1f}" for v in lat) + " |")
print(f"(the server acknowledged each notch within {max(r[1] for r in results):.2f} ms of sending)")
PY
[ -s "$WORK/app.err" ] && { echo "program's stderr:"; cat "$WORK/app.err"; }
exit 0
