# start_a11y_bus: a session bus and an accessibility bus of the script's
# own, so that the program it starts next can be read as a screen reader
# reads it (tests/support/view_description.py). Sourced after
# tests/app/lib.sh, whose WORK it uses; both buses are tracked
# (tests/support/procs.sh) and stopped with the rest.
start_a11y_bus() {
  local runtime=$WORK/a11y bus
  mkdir -p -m 700 "$runtime"
  bus=$(XDG_RUNTIME_DIR=$runtime dbus-daemon --session --fork --print-address=1 --print-pid=1) ||
    fail "no session bus"
  export DBUS_SESSION_BUS_ADDRESS=${bus%%$'\n'*}
  track_pid "${bus##*$'\n'}"
  XDG_RUNTIME_DIR=$runtime /usr/libexec/at-spi-bus-launcher --launch-immediately &
  track_pid $!
  unset NO_AT_BRIDGE
}

# view_description: what the live view of the program at APP_PID says to a
# screen reader; fails while it is not on the bus.
view_description() {
  PYTHONPATH="$(dirname "${BASH_SOURCE[0]}")" /usr/bin/python3 \
    "$(dirname "${BASH_SOURCE[0]}")/view_description.py" "$APP_PID"
}
