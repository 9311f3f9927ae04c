# Helpers for the end-to-end scripts: those of tests/app (display, program,
# window, wheel probing) plus a sound server of the test's own, with a null
# sink whose monitor the test records.
source "$(dirname "${BASH_SOURCE[0]}")/../app/lib.sh"

: "${E2E_TOOLS_DIR:?path to the end-to-end checkers}"

# E2E_KEEP=DIR keeps the work folder (recordings, logs) there, for a look
# after a failure.
# Stops what this script started, newest first, each by its pid, and waits
# for it, so that nothing writes into the folders removed after.
stop_pid() {
  kill "$1" 2>/dev/null || return 0
  timeout 10 tail --pid="$1" -f /dev/null 2>/dev/null || kill -9 "$1" 2>/dev/null || true
}
cleanup() {
  local i
  for ((i = ${#PIDS[@]} - 1; i >= 0; i--)); do stop_pid "${PIDS[i]}"; done
  if [ -n "${E2E_KEEP:-}" ]; then mkdir -p "$E2E_KEEP" && cp -r "$WORK"/. "$E2E_KEEP"/; fi
  rm -rf "$WORK" "${PULSE_RUNTIME:-}"
}

# The sink runs at 48000 Hz, two channels, float: what the recording holds.
SINK_RATE=48000

# start_pulse: a server of our own with a null sink as its default sink,
# reached through ALSA's default device. PULSE_PID is its pid.
start_pulse() {
  # Clients must find this server and no other.
  unset PULSE_SERVER PULSE_SINK PULSE_COOKIE
  PULSE_RUNTIME=$(mktemp -d)
  chmod 700 "$PULSE_RUNTIME"
  export XDG_RUNTIME_DIR=$PULSE_RUNTIME HOME=$WORK/home
  mkdir -p "$HOME"
  cat >"$WORK/default.pa" <<PA
load-module module-null-sink sink_name=testsink rate=$SINK_RATE channels=2 format=float32le
load-module module-native-protocol-unix auth-anonymous=1
set-default-sink testsink
PA
  pulseaudio -D --exit-idle-time=-1 --system=false -n -F "$WORK/default.pa" \
    --log-target="file:$WORK/pulse.log" || fail "the sound server did not start"
  PULSE_PID=$(cat "$XDG_RUNTIME_DIR/pulse/pid")
  PIDS+=("$PULSE_PID")
  for _ in $(seq 100); do
    pactl info >/dev/null 2>&1 && break
    sleep 0.1
  done
  pactl info >/dev/null 2>&1 || fail "the sound server does not answer"

  local conf="$WORK/pulse-alsa.conf"
  cat >"$conf" <<CONF
pcm.!default {
  type pulse
  server "unix:$XDG_RUNTIME_DIR/pulse/native"
  hint { show on description "Test sound server" }
}
ctl.!default {
  type pulse
  server "unix:$XDG_RUNTIME_DIR/pulse/native"
}
CONF
  export ALSA_CONFIG_PATH="/usr/share/alsa/alsa.conf:$conf"
}

stop_pulse() {
  stop_pid "$PULSE_PID"
}

# sink_latency_us: the null sink's latency as the server reports it.
sink_latency_us() {
  pactl list sinks | sed -n 's/^[[:space:]]*Latency: \([0-9]*\) usec.*/\1/p' | head -n1
}

# keep_sink_busy: an idle null sink works in 2-second blocks, which stalls
# the first write and loses recorded data; a silent stream keeps it at a
# short latency. Waits until the sink reports under 100 ms.
keep_sink_busy() {
  pacat -p --latency-msec=100 --format=float32le --rate=$SINK_RATE --channels=2 /dev/zero &
  PIDS+=($!)
  local latency
  for _ in $(seq 150); do
    latency=$(sink_latency_us)
    [ -n "$latency" ] && [ "$latency" -lt 100000 ] && return 0
    sleep 0.1
  done
  fail "the sink's latency stays at ${latency:-?} us"
}

# start_recording FILE / stop_recording: the sink's monitor, as raw
# float32le frames of two channels.
start_recording() {
  parec -d testsink.monitor --format=float32le --rate=$SINK_RATE --channels=2 \
    --latency-msec=20 >"$1" &
  RECORDER_PID=$!
  PIDS+=("$RECORDER_PID")
}

stop_recording() {
  stop_pid "$RECORDER_PID"
}
