# One wheel notch up over the 1000 Hz column, as a listener gives it: the
# title names the tone and the device receives exactly one 3-second burst
# that equals the generator, frame for frame; closing the window exits 0.
source "$(dirname "$0")/lib.sh"

RAW="$WORK/wheel.raw"
fakedev_conf wheel "channels_min 2 channels_max 2 rates [ 48000 ] formats [ \"FLOAT_LE\" ] file \"$RAW\""
start_app wheel
wait_window

find_column 1000
# Let the last probe's burst run out, so the notch below starts from silence.
sleep 3.3
skip=$(settled_frames_in "$RAW" 8 48000)

notch "$COLUMN_X" "$SLIDER_Y" 4
wait_title "GTK3_Tonmira - 1000 Hz @ -39 dB | SR 48000 Hz"
sleep 3.5
close_app wheel

expect_file "$WORK/wheel.status" $'0\n'
expect_quiet "$WORK/wheel.err"
"$TOOLS_DIR/frame_check" "$RAW" F32 2 48000 "$skip" 0 1000:39 || fail "the device did not get the burst"
echo "wheel: OK"
