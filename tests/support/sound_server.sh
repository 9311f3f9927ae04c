# A sound server of a test's or a benchmark's own: PulseAudio or PipeWire
# with a null sink "testsink" as the default sink, reached through ALSA's
# default device, and recorders of the sink's monitor. The caller provides
# WORK (a folder of its own) and fail, and stops what tests/support/procs.sh
# tracks on exit.
#   SERVER=pulse (default) or pipewire
# Recordings live in tmpfs; TMP_FILES lists them and the server's runtime
# folder for the caller's cleanup.
source "$(dirname "${BASH_SOURCE[0]}")/procs.sh"
declare -ga TMP_FILES

# The sink runs at 48000 Hz, two channels, float: what the recording holds.
SINK_RATE=48000
# SERVER=pulse or pipewire: the sound server the test starts and plays through.
SERVER=${SERVER:-pulse}
source "$(dirname "${BASH_SOURCE[0]}")/pipewire_alsa.sh"
PIPEWIRE_ALSA_DIR=${PIPEWIRE_ALSA_DIR:-$(pipewire_alsa_dir)}

# server_env: private folders for the server and its clients, made once.
server_env() {
  [ -n "${SERVER_RUNTIME:-}" ] && return 0
  # Clients must find this server and no other.
  unset PULSE_SERVER PULSE_SINK PULSE_COOKIE PIPEWIRE_REMOTE
  SERVER_RUNTIME=$(mktemp -d)
  TMP_FILES+=("$SERVER_RUNTIME")
  chmod 700 "$SERVER_RUNTIME"
  export XDG_RUNTIME_DIR=$SERVER_RUNTIME HOME=$WORK/home
  export XDG_CONFIG_HOME=$WORK/config XDG_STATE_HOME=$WORK/state XDG_DATA_HOME=$WORK/data
  export PIPEWIRE_RUNTIME_DIR=$SERVER_RUNTIME
  mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_STATE_HOME" "$XDG_DATA_HOME"
}

# start_server: the server, its sink and ALSA_CONFIG_PATH. SERVER_PID is the
# pid of the process that a test kills to take the output away; through
# PulseAudio, SERVER_LOG is its log (PULSE_LOG_LEVEL) and KEEPALIVE_PID the
# silent stream that keeps its sink awake.
start_server() {
  server_env
  case "$SERVER" in
    pulse) start_pulse ;;
    pipewire) start_pipewire ;;
    *) fail "unknown SERVER=$SERVER" ;;
  esac
}

start_pulse() {
  cat >"$WORK/default.pa" <<PA
load-module module-null-sink sink_name=testsink rate=$SINK_RATE channels=2 format=float32le
load-module module-native-protocol-unix auth-anonymous=1
set-default-sink testsink
PA
  SERVER_LOG=$WORK/pulse.log
  pulseaudio -D --exit-idle-time=-1 --system=false -n -F "$WORK/default.pa" \
    --log-target="file:$SERVER_LOG" --log-level="${PULSE_LOG_LEVEL:-notice}" ||
    fail "the sound server did not start"
  SERVER_PID=$(cat "$XDG_RUNTIME_DIR/pulse/pid")
  track_pid "$SERVER_PID"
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
  keep_sink_busy
}

# start_pipewire: a session bus, the daemon with a null sink driving the
# graph at 48000 Hz, and the session manager, which makes the sink the
# default. The daemon is the one a test kills.
start_pipewire() {
  [ -f "$PIPEWIRE_ALSA_DIR/libasound_module_pcm_pipewire.so" ] ||
    fail "no PipeWire ALSA plugin in $PIPEWIRE_ALSA_DIR (scripts/install-deps.sh test unpacks it)"
  if [ -z "${DBUS_PID:-}" ]; then
    dbus-daemon --session --nofork --address="unix:path=$XDG_RUNTIME_DIR/session-bus" \
      >"$WORK/dbus.log" 2>&1 &
    DBUS_PID=$!
    track_pid "$DBUS_PID"
    # The session manager's alone: the program under test keeps off it, as
    # it does through PulseAudio. GLib would find it at $XDG_RUNTIME_DIR/bus.
    SERVER_BUS="unix:path=$XDG_RUNTIME_DIR/session-bus"
  fi
  cat >"$WORK/pipewire.conf" <<CONF
context.properties = {
  default.clock.rate = $SINK_RATE
  core.daemon = true
  core.name = pipewire-0
}
context.spa-libs = {
  audio.convert.* = audioconvert/libspa-audioconvert
  support.* = support/libspa-support
}
context.modules = [
  { name = libpipewire-module-rt args = { nice.level = -11 } flags = [ ifexists nofail ] }
  { name = libpipewire-module-protocol-native }
  { name = libpipewire-module-metadata }
  { name = libpipewire-module-access }
  { name = libpipewire-module-spa-device-factory }
  { name = libpipewire-module-spa-node-factory }
  { name = libpipewire-module-client-node }
  { name = libpipewire-module-client-device }
  { name = libpipewire-module-adapter }
  { name = libpipewire-module-link-factory }
  { name = libpipewire-module-session-manager }
]
context.objects = [
  { factory = spa-node-factory
    args = { factory.name = support.node.driver node.name = Dummy-Driver
             node.group = pipewire.dummy priority.driver = 20000 } }
  { factory = adapter
    args = { factory.name = support.null-audio-sink node.name = testsink
             media.class = Audio/Sink audio.rate = $SINK_RATE audio.channels = 2
             audio.position = [ FL FR ] node.driver = true priority.driver = 30000 } }
]
CONF
  run_pipewire || fail "PipeWire's session manager did not make testsink the default"

  local conf="$WORK/pipewire-alsa.conf"
  cat >"$conf" <<CONF
pcm_type.pipewire { lib "$PIPEWIRE_ALSA_DIR/libasound_module_pcm_pipewire.so" }
ctl_type.pipewire { lib "$PIPEWIRE_ALSA_DIR/libasound_module_ctl_pipewire.so" }
pcm.!default {
  type pipewire
  playback_node "-1"
  capture_node "-1"
  hint { show on description "Test sound server" }
}
ctl.!default { type pipewire }
CONF
  export ALSA_CONFIG_PATH="/usr/share/alsa/alsa.conf:$conf"
}

# run_pipewire: the daemon (SERVER_PID) on $WORK/pipewire.conf, then the
# session manager (WIREPLUMBER_PID); succeeds once testsink is the default.
run_pipewire() {
  DBUS_SESSION_BUS_ADDRESS=$SERVER_BUS pipewire -c "$WORK/pipewire.conf" >>"$WORK/pipewire.log" 2>&1 &
  SERVER_PID=$!
  track_pid "$SERVER_PID"
  for _ in $(seq 50); do
    timeout 2 pw-cli info 0 >/dev/null 2>&1 && break
    sleep 0.1
  done
  DBUS_SESSION_BUS_ADDRESS=$SERVER_BUS wireplumber >>"$WORK/wireplumber.log" 2>&1 &
  WIREPLUMBER_PID=$!
  track_pid "$WIREPLUMBER_PID"
  for _ in $(seq 100); do
    timeout 2 wpctl inspect @DEFAULT_AUDIO_SINK@ 2>/dev/null | grep -q 'node.name = "testsink"' && return 0
    sleep 0.1
  done
  return 1
}

stop_server() { stop_pid "$SERVER_PID"; }

# kill_server: the server dies as in a crash. restart_server brings it back
# with the same sink; the session manager of PipeWire reconnects by itself.
kill_server() {
  signal_pid "$SERVER_PID" KILL
  await_pid "$SERVER_PID"
}
restart_server() {
  case "$SERVER" in
    pulse) start_pulse ;;
    pipewire)
      stop_pid "${WIREPLUMBER_PID:-}"
      run_pipewire
      ;;
  esac
}

# sink_latency_us: the null sink's latency as PulseAudio reports it.
sink_latency_us() {
  pactl list sinks | sed -n 's/^[[:space:]]*Latency: \([0-9]*\) usec.*/\1/p' | head -n1
}

# keep_sink_busy: an idle PulseAudio null sink works in 2-second blocks,
# which stalls the first write and loses recorded data; a silent stream
# keeps it at a short latency. Waits until the sink reports under 100 ms.
keep_sink_busy() {
  pacat -p --latency-msec=100 --format=float32le --rate=$SINK_RATE --channels=2 /dev/zero &
  KEEPALIVE_PID=$!
  track_pid "$KEEPALIVE_PID"
  local latency
  for _ in $(seq 150); do
    latency=$(sink_latency_us)
    [ -n "$latency" ] && [ "$latency" -lt 100000 ] && return 0
    sleep 0.1
  done
  fail "the sink's latency stays at ${latency:-?} us"
}

# monitor_recorder PULSE_MSEC [PIPEWIRE_LATENCY]: RECORDER is the command that
# writes the sink's monitor to stdout as raw float32le frames of two
# channels, with that latency asked of the server.
monitor_recorder() {
  case "$SERVER" in
    pulse)
      RECORDER=(parec -d testsink.monitor --format=float32le --rate="$SINK_RATE" --channels=2
        --latency-msec="$1")
      ;;
    pipewire)
      # PipeWire 1.x (Debian 13) writes an AU header before the frames unless
      # given --raw; 0.3 (Debian 12) writes them bare and knows no --raw.
      RECORDER=(pw-record)
      [[ $(pw-record --help 2>&1) != *--raw* ]] || RECORDER+=(--raw)
      # A capture stream's target is taken for a source unless it asks for
      # a sink; WirePlumber 0.5.14 on no longer offers the sink's monitor as
      # the default source, and leaves such a recorder with no target.
      RECORDER+=(-P '{ stream.capture.sink = true }' --target testsink)
      RECORDER+=(--format f32 --rate "$SINK_RATE" --channels 2)
      [ -z "${2:-}" ] || RECORDER+=(--latency "$2")
      RECORDER+=(-)
      ;;
  esac
}

# start_recording NAME: the sink's monitor into RECORDINGS (tmpfs: a
# recorder writing to disk drops blocks). PipeWire gets two recorders, and a
# fault counts only where both show it (check_recordings).
start_recording() {
  RECORDINGS=()
  RECORDER_PIDS=()
  local dir=/dev/shm i copies=1
  [ -w "$dir" ] || dir=$WORK
  [ "$SERVER" != pipewire ] || copies=2
  monitor_recorder 20
  for ((i = 1; i <= copies; i++)); do
    RECORDINGS+=("$(mktemp "$dir/tonmira-$1-$i.XXXXXX.raw")")
    "${RECORDER[@]}" >"${RECORDINGS[-1]}" 2>>"$WORK/recorder.log" &
    RECORDER_PIDS+=($!)
  done
  local pid
  for pid in "${RECORDER_PIDS[@]}"; do track_pid "$pid"; done
  TMP_FILES+=("${RECORDINGS[@]}")
}

# stop_recording: fails, with the recorders' log, if one had already ended:
# its recording stops where it did, and its reason is in that log alone.
stop_recording() {
  local pid ended=0
  for pid in "${RECORDER_PIDS[@]}"; do pid_alive "$pid" || ended=$((ended + 1)); done
  for pid in "${RECORDER_PIDS[@]}"; do stop_pid "$pid"; done
  [ "$ended" = 0 ] && return 0
  echo "the recorder's log:" >&2
  sed 's/^/  /' "$WORK/recorder.log" >&2 2>/dev/null || true
  fail "$ended of ${#RECORDER_PIDS[@]} recorders of the sink's monitor ended before the recording did"
}

# check_recordings CHECKER ARGS...: runs `CHECKER FILES ARGS...`, where
# FILES is the recordings joined by commas; a checker given two recordings
# counts a fault only where both show it.
check_recordings() {
  local checker=$1 files
  shift
  files=$(IFS=,; echo "${RECORDINGS[*]}")
  "$checker" "$files" "$@"
}
