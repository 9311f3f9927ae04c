# Start-up as a user meets it: each failure is one exact line on stderr,
# the status is 0, and stdout holds nothing but the report of a device
# that was chosen; a good device prints the report twice and opens the
# window.
source "$(dirname "$0")/lib.sh"

REPORT_48K=$'Default output device: Unknown output device
Enumerated supported preferred sample rates:
  48000 Hz | 2 ch | F32
Selected output config: 48000 Hz | 2 ch | F32
'

check_exit() {  # check_exit NAME STDOUT STDERR
  run_to_exit "$1"
  expect_file "$WORK/$1.status" $'0\n'
  expect_file "$WORK/$1.out" "$2"
  expect_file "$WORK/$1.err" "$3"
}

no_device_conf
check_exit none "" $'No default output device available\n'

fakedev_conf busy 'open_error 16'
check_exit busy "" $'Failed to choose output config: Device or resource busy\n'

program_values selection
fakedev_conf between 'channels_min 1 channels_max 2 rate_min 44101 rate_max 47999 formats [ "FLOAT_LE" ]'
check_exit between "" "Failed to choose output config: $NO_RATE_ERROR"$'\n'

fakedev_conf i32 'channels_min 2 channels_max 2 rates [ 192000 ] formats [ "S32_LE" ] pace "fast"'
REPORT_I32=$'Default output device: Unknown output device
Enumerated supported preferred sample rates:
  192000 Hz | 2 ch | I32
Selected output config: 192000 Hz | 2 ch | I32
'
check_exit i32 "$REPORT_I32$REPORT_I32" $'Failed to start audio: Unsupported sample format: I32\n'

fakedev_conf good --shape stereo48k "file \"$WORK/good.raw\""
start_app good
wait_window
[ "$(window_title)" = "$(first_title 48000)" ] ||
  fail "first title is '$(window_title)'"
sleep 0.5
close_app good
expect_file "$WORK/good.status" $'0\n'
expect_file "$WORK/good.out" "$REPORT_48K$REPORT_48K"
expect_quiet "$WORK/good.err"
# The device played silence all along.
[ -s "$WORK/good.raw" ] || fail "nothing reached the device"
if od -An -v -tx1 "$WORK/good.raw" | grep -qv '^\( 00\)*$'; then fail "the device got sound before any slider moved"; fi
echo "startup: OK"
