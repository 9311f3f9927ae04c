# Runs under Xvfb through tests/app/lib.sh; see screenshot.sh.
source "$(dirname "$0")/../tests/app/lib.sh"

read_layout
shot() { xwd -root -silent | /usr/bin/convert xwd:- -crop "${WINDOW_WIDTH}x${WINDOW_HEIGHT}+0+0" +repage "$1"; }

fakedev_conf shot --shape stereo48k
start_app shot
wait_window
sleep 0.5
shot "$OUT_DIR/before.png"
find_column 1000
sleep 3.5  # the probes' bursts run out
for _ in 1 2 3 4 5 6 7 8 9 10; do notch "$COLUMN_X" "$SLIDER_Y" 5; done  # 50 dB
sleep 1.2  # well inside the sustain
shot "$OUT_DIR/screenshot.png"
sleep 2.6  # the burst has ended and the ring has gone quiet
shot "$OUT_DIR/after.png"
for _ in $(seq 30); do xdotool mousemove "$COLUMN_X" "$SLIDER_Y" click 4; done  # 20 dB
sleep 1.5
shot "$OUT_DIR/sustain-20db.png"
close_app shot
echo "screenshots in $OUT_DIR"
