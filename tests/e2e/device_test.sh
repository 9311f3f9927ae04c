# The listener's session on the fake ALSA device at what the sound server
# offered (192000 Hz, one channel, F32), at the pace of the clock: every
# frame the device receives must equal the generator, burst by burst, with
# silence between them.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/scenario.sh"

RAW="$WORK/device.raw"
fakedev_conf device --shape mono192k "file \"$RAW\""
start_app device
wait_window
prepare_scenario
read -r _ offered < <(shape_frames mono192k)
[ "$SR" = "$offered" ] || fail "the program chose $SR Hz on the device, which offers $offered Hz"

skip=$(settled_frames_in "$RAW" mono192k)
play_scenario

close_app device
# The measurement first, so that its figures show whatever else fails.
measured=0
read -r channels rate < <(shape_frames mono192k)
"$TOOLS_DIR/frame_check" "$RAW" F32 "$channels" "$rate" "$skip" "$(lead_frames mono192k)" "${EXPECTED[@]}" ||
  measured=1
expect_file "$WORK/device.status" $'0\n'
expect_file "$WORK/device.err" ""
[ "$measured" = 0 ] || fail "the device did not get the bursts"
echo "device: OK"
