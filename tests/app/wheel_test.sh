# One wheel notch up over the 1000 Hz column, as a listener gives it: the
# title names the tone and the device receives exactly one 3-second burst
# that equals the generator, frame for frame; closing the window exits 0.
source "$(dirname "$0")/lib.sh"

RAW="$WORK/wheel.raw"
fakedev_conf wheel --shape stereo48k "file \"$RAW\""
start_app wheel
wait_window

find_column 1000
# Let the last probe's burst run out, so the notch below starts from silence.
sleep 3.3
skip=$(settled_frames_in "$RAW" stereo48k)

notch "$COLUMN_X" "$SLIDER_Y" 4
wait_title "$(tone_title 1000 39 48000)"
sleep 3.5
close_app wheel

expect_file "$WORK/wheel.status" $'0\n'
expect_quiet "$WORK/wheel.err"
check_burst "$RAW" stereo48k 1000 39 "$skip" || fail "the device did not get the burst"
echo "wheel: OK"
