#!/usr/bin/env bash
# Slider event to the burst's first frame played. xprobe sends a wheel notch
# over the 1000 Hz column through XTest and takes CLOCK_MONOTONIC just
# before it leaves; between notches the burst is let run out, so everything
# before the next burst is silence.
#   SERVER=fake (default): the fake device at real-time pace (192 kHz, mono
#     F32, what the program picks through a sound server) appends every
#     frame it plays to a file and stamps each transfer's first frame with
#     the clock at its play. The burst's first frame is the one before its
#     first non-zero sample (sin 0 = 0).
#   SERVER=pulse or pipewire: the sink's monitor is recorded, and each block
#     the recorder receives is stamped with the clock. A burst's first frame
#     counts as played when the block holding it arrives: an upper bound,
#     which includes the recorder's own latency.
#   BUILD=build TRIALS=15 SERVER=... bash bench/latency_bench.sh
source "$(dirname "$0")/lib.sh"

TRIALS=${TRIALS:-15}
SERVER=${SERVER:-fake}
RAW="$WORK/play.raw"
LOG="$WORK/play.log"

start_xvfb latency
export DISPLAY=${XVFB_DISPLAY[latency]}
if [ "$SERVER" = fake ]; then
  RATE=192000
  FRAME_BYTES=4
  fakedev_conf latency "channels_min 1 channels_max 1 rates [ $RATE ] formats [ \"FLOAT_LE\" ] pace \"realtime\" file \"$RAW\" playlog \"$LOG\""
else
  RATE=$SINK_RATE
  FRAME_BYTES=8
  start_server
fi
"$TONMIRA" >"$WORK/app.out" 2>"$WORK/app.err" &
APP_PID=$!
track "$APP_PID"
wait_window
find_column 1000

if [ "$SERVER" != fake ]; then
  # The monitor's frames, first channel only, with the clock at each block.
  # (PipeWire 1.x needs --raw for bare frames, 0.3 knows no --raw: see
  # start_recording.)
  raw=()
  [[ $(pw-record --help 2>&1) != *--raw* ]] || raw=(--raw)
  case "$SERVER" in
    pulse) recorder=(parec -d testsink.monitor --format=float32le --rate="$RATE" --channels=2 --latency-msec=10) ;;
    pipewire) recorder=(pw-record "${raw[@]}" --target testsink --format f32 --rate "$RATE" --channels 2 --latency 256 -) ;;
  esac
  "${recorder[@]}" 2>/dev/null | python3 -c '
import sys, time
raw, log = open(sys.argv[1], "wb"), open(sys.argv[2], "w")
frames = 0
while True:
    block = sys.stdin.buffer.read1(65536)
    if not block:
        break
    t = time.clock_gettime_ns(time.CLOCK_MONOTONIC)
    raw.write(block)
    raw.flush()
    frames += len(block) // 8
    log.write(f"{frames} {t}\n")
    log.flush()
' "$RAW" "$LOG" &
  track $!
  sleep 1
fi

: >"$WORK/trials"
button=4
for trial in $(seq "$TRIALS"); do
  sleep 3.5  # the previous burst and the device's queue run out
  skip=$(frames_in "$RAW" "$FRAME_BYTES")
  read -r sent acked < <("$BENCH_DIR/xprobe" wheel "$COLUMN_X" "$SLIDER_Y" "$button")
  sleep 0.5
  echo "$trial $skip $sent $acked" >>"$WORK/trials"
  button=$((button == 4 ? 5 : 4))
done
sleep 0.5

python3 - "$RAW" "$LOG" "$RATE" "$WORK/trials" "$SERVER" "$FRAME_BYTES" <<'PY'
import array, bisect, statistics, sys
raw, log, rate, trials, server, frame_bytes = sys.argv[1:7]
rate, frame_bytes = int(rate), int(frame_bytes)
samples = array.array("f", open(raw, "rb").read())
channels = frame_bytes // 4
samples = samples[::channels]
entries = []
for line in open(log):
    a, b = map(int, line.split())
    if server == "fake":
        # A line supersedes those at or after its index: a drop took them back.
        while entries and entries[-1][0] >= a:
            entries.pop()
    entries.append((a, b))
marks = [e[0] for e in entries]
results = []
for line in open(trials):
    trial, skip, sent, acked = map(int, line.split())
    # The fake device's file loses what a drop took back: up to 256 ms.
    start = max(skip - rate * 3 // 10, 0) if server == "fake" else skip
    first = next((i for i in range(start, len(samples)) if samples[i] != 0.0), None)
    if first is None:
        sys.exit(f"trial {trial}: no burst found after frame {skip}")
    if server == "fake":
        burst = first - 1
        k = bisect.bisect_right(marks, burst) - 1
        played = entries[k][1] + (burst - entries[k][0]) * 1_000_000_000 // rate
    else:
        k = bisect.bisect_right(marks, first)  # the block that brought it
        played = entries[k][1]
    results.append(((played - sent) / 1e6, (acked - sent) / 1e6))
lat = [r[0] for r in results]
where = "the fake device" if server == "fake" else f"{server}'s sink monitor (upper bound)"
print(f"Slider event to first frame played, at {where}, {len(lat)} notches, ms")
print("| median | min | max | every notch, in order |")
print("|---|---|---|---|")
print(f"| {statistics.median(lat):.1f} | {min(lat):.1f} | {max(lat):.1f} | "
      + " ".join(f"{v:.1f}" for v in lat) + " |")
print(f"(the X server acknowledged each notch within {max(r[1] for r in results):.2f} ms of sending)")
PY
[ -s "$WORK/app.err" ] && { echo "program's stderr:"; cat "$WORK/app.err"; }
exit 0
