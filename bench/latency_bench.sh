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
# Read before lib.sh, whose sound server helpers default SERVER to pulse.
SERVER=${SERVER:-fake}
source "$(dirname "$0")/lib.sh"

TRIALS=${TRIALS:-15}
RAW="$WORK/play.raw"
LOG="$WORK/play.log"

start_xvfb latency
export DISPLAY=${XVFB_DISPLAY[latency]}
if [ "$SERVER" = fake ]; then
  read -r channels RATE < <(shape_frames mono192k)
  FRAME_BYTES=$((4 * channels))
  # A drop takes up to the device buffer back from the file, and the lead
  # comes before the burst.
  read -r queued lead < <(shape_timing mono192k device_buffer_frames lead_frames)
  HELD_FRAMES=$((queued + lead))
  fakedev_conf latency --shape mono192k "file \"$RAW\" playlog \"$LOG\""
else
  RATE=$SINK_RATE
  FRAME_BYTES=8
  HELD_FRAMES=0
  start_server
fi
start_app app
wait_window
find_column 1000

if [ "$SERVER" != fake ]; then
  # The monitor's frames, first channel only, with the clock at each block.
  monitor_recorder 10 256
  "${RECORDER[@]}" 2>"$WORK/recorder.log" | python3 "$ROOT/bench/block_clock.py" "$RAW" "$LOG" &
  track_pid $!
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

# A recorder that ended early leaves no burst to find; its log says why.
python3 "$ROOT/bench/report.py" latency "$RAW" "$LOG" "$RATE" "$WORK/trials" "$SERVER" "$FRAME_BYTES" "$HELD_FRAMES" ||
  { [ ! -s "$WORK/recorder.log" ] || { echo "the recorder's log:"; cat "$WORK/recorder.log"; } >&2; exit 1; }
[ -s "$WORK/app.err" ] && { echo "program's stderr:"; cat "$WORK/app.err"; }
exit 0
