# Start-up failures on a desktop with a sound server: each is one exact line
# on stderr, nothing on stdout, no window, status 0.
source "$(dirname "$0")/lib.sh"

check_exit() {  # check_exit NAME STDERR
  run_to_exit "$1"
  expect_file "$WORK/$1.status" $'0\n'
  expect_file "$WORK/$1.out" ""
  expect_file "$WORK/$1.err" "$2"
}

start_server
server_conf=$ALSA_CONFIG_PATH

# The server runs, but ALSA is configured with no default device at all.
no_device_conf
check_exit none $'No default output device available\n'

# ALSA's default device is the server, which has stopped: the device exists
# in the configuration, but opening it fails with the library's own text.
stop_server
export ALSA_CONFIG_PATH=$server_conf
check_exit stopped $'Failed to choose output config: Connection refused\n'

# The system's own configuration sends the default device to the server only
# while one runs; without it and without a sound card there is none.
if ! grep -q '^ *[0-9]' /proc/asound/cards 2>/dev/null; then
  export ALSA_CONFIG_PATH=/usr/share/alsa/alsa.conf
  check_exit system $'No default output device available\n'
fi
echo "startup: OK"
