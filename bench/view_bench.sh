#!/usr/bin/env bash
# What the live view costs the whole desktop: the program against the bare
# window (same window and widget tree, a drawing area that only paints its
# background every 16 ms), side by side, each under a display server of its
# own with the same settings, so that each server's CPU is one client's.
#   x11:     Xvfb; GTK hands cairo's drawing to the X server, so the cost
#            is the program's CPU plus its X server's;
#   wayland: headless weston; GTK rasterises on the UI thread, so the cost
#            is the UI thread's CPU and the frames it misses.
# Each at device scale 1 and 2 (GDK_SCALE=2 on X11, weston --scale=2), in
# two phases: idle (silence, the view's notice) and bursts (the 1000 Hz
# slider moved every 2 s, so a burst always sounds: the trace at 192 kHz
# with the 0.5 s window). frame_probe, a GTK module, drives the slider,
# takes the CPU figures at the phase edges and logs each painted frame; a
# frame is missed when the gap to the one before spans more than one
# compositor period (the bare window's median gap). The probe also logs
# each of the program's threads' CPU per phase and the resident memory
# 2 s after the window mapped.
#   SERVER=fake (default): the program plays on the fake device at 192 kHz,
#     mono, F32, at real-time pace;
#   SERVER=pulse or pipewire: through that sound server (tests/support/
#     sound_server.sh), where it also picks 192 kHz; the server's CPU is
#     counted too.
#   BUILD=build PHASE_S=20 RUNS="x11:1 x11:2 wayland:1 wayland:2" bash bench/view_bench.sh
#   TONMIRA=/path/to/another/tonmira ...   measures that binary instead
# Read before lib.sh, whose sound server helpers default SERVER to pulse.
SERVER=${SERVER:-fake}
source "$(dirname "$0")/lib.sh"

PHASE_S=${PHASE_S:-20}
RUNS=${RUNS:-x11:1 x11:2 wayland:1 wayland:2}
PROBE=$BENCH_DIR/libframe_probe.so
[ -e "$PROBE" ] || fail "missing $PROBE: build first"

if [ "$SERVER" = fake ]; then
  fakedev_conf view --shape mono192k
  SOUND_PID=0
else
  start_server
  SOUND_PID=$SERVER_PID
fi
printf '[core]\nrepaint-window=15\n' >"$WORK/weston.ini"

declare -A DISPLAY_PID CLIENT_PID DISPLAY_ENV

# start_display NAME BACKEND SCALE: sets DISPLAY_PID[NAME] and DISPLAY_ENV[NAME]
# (what a client needs to reach it).
start_display() {
  local name=$1 backend=$2 scale=$3
  if [ "$backend" = x11 ]; then
    start_xvfb "$name" $((1280 * scale))x$((1024 * scale))
    DISPLAY_PID[$name]=${XVFB_PID[$name]}
    DISPLAY_ENV[$name]="DISPLAY=${XVFB_DISPLAY[$name]} GDK_BACKEND=x11 GDK_SCALE=$scale"
  else
    command -v weston >/dev/null || fail "no weston (apt-get install weston)"
    local dir="$WORK/$name.xdg"
    mkdir -p -m 700 "$dir"
    # weston's output size is in logical pixels; the scale multiplies it.
    XDG_RUNTIME_DIR=$dir weston --backend=headless-backend.so --socket="$name" \
      --width=1280 --height=1024 --scale="$scale" --use-pixman \
      --idle-time=0 --config="$WORK/weston.ini" >"$WORK/$name.server.log" 2>&1 &
    DISPLAY_PID[$name]=$!
    track_pid $!
    for _ in $(seq 100); do [ -S "$dir/$name" ] && break; sleep 0.05; done
    [ -S "$dir/$name" ] || fail "weston $name did not start"
    DISPLAY_ENV[$name]="XDG_RUNTIME_DIR=$dir WAYLAND_DISPLAY=$name GDK_BACKEND=wayland"
  fi
}

# run_client NAME CMD...: the client on its display server, probed.
run_client() {
  local name=$1
  shift
  # shellcheck disable=SC2086
  env ${DISPLAY_ENV[$name]} GTK_MODULES="$PROBE" PROBE_OUT="$WORK/$name.probe" \
    PROBE_PHASE_S="$PHASE_S" PROBE_SERVER_PID="${DISPLAY_PID[$name]}" \
    "$@" >"$WORK/$name.out" 2>"$WORK/$name.err" &
  CLIENT_PID[$name]=$!
  track_pid $!
}

done_probe() { grep -qx 'done' "$WORK/$1.probe" 2>/dev/null; }

for run in $RUNS; do
  backend=${run%:*} scale=${run#*:}
  app=app_${backend}_$scale bare=bare_${backend}_$scale
  start_display "$app" "$backend" "$scale"
  start_display "$bare" "$backend" "$scale"
  # The program's probe counts the sound server: it serves the program
  # alone, but for PulseAudio's silent keep-alive stream, counted with it.
  PROBE_SOUND_PID=$SOUND_PID run_client "$app" "$TONMIRA"
  run_client "$bare" "$BENCH_DIR/bare_window"
  for _ in $(seq $((PHASE_S * 20 + 300))); do
    done_probe "$app" && done_probe "$bare" && break
    sleep 0.1
  done
  done_probe "$app" || fail "the program's probe did not finish: $(tail -3 "$WORK/$app.err")"
  done_probe "$bare" || fail "the bare window's probe did not finish: $(tail -3 "$WORK/$bare.err")"
  for p in "${CLIENT_PID[$app]}" "${CLIENT_PID[$bare]}" "${DISPLAY_PID[$app]}" "${DISPLAY_PID[$bare]}"; do
    stop_pid "$p"
  done
  # Through a server the program picks the most preferred rate.
  program_values selection
  grep -q "Selected output config: ${PREFERRED_RATES%% *} Hz" "$WORK/$app.out" ||
    fail "the program did not select ${PREFERRED_RATES%% *} Hz"
  python3 "$ROOT/bench/report.py" view "$WORK/$app.probe" "$WORK/$bare.probe" "$backend" "$scale" "$SERVER"
done
printf '\n%s cores, load average %s\n' "$(nproc)" "$(cut -d' ' -f1-3 /proc/loadavg)"
