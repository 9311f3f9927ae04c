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
# compositor period (the bare window's median gap). The program plays on
# the fake device at 192 kHz, mono, F32, at real-time pace.
#   BUILD=build PHASE_S=20 RUNS="x11:1 x11:2 wayland:1 wayland:2" bash bench/view_bench.sh
#   TONMIRA=/path/to/another/tonmira ...   measures that binary instead
source "$(dirname "$0")/lib.sh"

PHASE_S=${PHASE_S:-20}
RUNS=${RUNS:-x11:1 x11:2 wayland:1 wayland:2}
PROBE=$BENCH_DIR/libframe_probe.so
[ -e "$PROBE" ] || fail "missing $PROBE: build first"

fakedev_conf view 'channels_min 1 channels_max 1 rates [ 192000 ] formats [ "FLOAT_LE" ] pace "realtime"'
printf '[core]\nrepaint-window=15\n' >"$WORK/weston.ini"

declare -A SERVER_PID CLIENT_PID SERVER_ENV

# start_server NAME BACKEND SCALE: sets SERVER_PID[NAME] and SERVER_ENV[NAME]
# (what a client needs to reach it).
start_display() {
  local name=$1 backend=$2 scale=$3
  if [ "$backend" = x11 ]; then
    local file="$WORK/$name.display"
    : >"$file"
    Xvfb -displayfd 3 -screen 0 $((1280 * scale))x$((1024 * scale))x24 -nolisten tcp \
      3>"$file" 2>"$WORK/$name.server.log" &
    SERVER_PID[$name]=$!
    track $!
    for _ in $(seq 200); do [ -s "$file" ] && break; sleep 0.05; done
    [ -s "$file" ] || fail "Xvfb $name did not start"
    SERVER_ENV[$name]="DISPLAY=:$(head -n1 "$file") GDK_BACKEND=x11 GDK_SCALE=$scale"
  else
    command -v weston >/dev/null || fail "no weston (apt-get install weston)"
    local dir="$WORK/$name.xdg"
    mkdir -p -m 700 "$dir"
    # weston's output size is in logical pixels; the scale multiplies it.
    XDG_RUNTIME_DIR=$dir weston --backend=headless-backend.so --socket="$name" \
      --width=1280 --height=1024 --scale="$scale" --use-pixman \
      --idle-time=0 --config="$WORK/weston.ini" >"$WORK/$name.server.log" 2>&1 &
    SERVER_PID[$name]=$!
    track $!
    for _ in $(seq 100); do [ -S "$dir/$name" ] && break; sleep 0.05; done
    [ -S "$dir/$name" ] || fail "weston $name did not start"
    SERVER_ENV[$name]="XDG_RUNTIME_DIR=$dir WAYLAND_DISPLAY=$name GDK_BACKEND=wayland"
  fi
}

# run_client NAME CMD...: the client on its display server, probed.
run_client() {
  local name=$1
  shift
  # shellcheck disable=SC2086
  env ${SERVER_ENV[$name]} GTK_MODULES="$PROBE" PROBE_OUT="$WORK/$name.probe" \
    PROBE_PHASE_S="$PHASE_S" PROBE_SERVER_PID="${SERVER_PID[$name]}" \
    "$@" >"$WORK/$name.out" 2>"$WORK/$name.err" &
  CLIENT_PID[$name]=$!
  track $!
}

done_probe() { grep -qx done "$WORK/$1.probe" 2>/dev/null; }

for run in $RUNS; do
  backend=${run%:*} scale=${run#*:}
  app=app_${backend}_$scale bare=bare_${backend}_$scale
  start_display "$app" "$backend" "$scale"
  start_display "$bare" "$backend" "$scale"
  run_client "$app" "$TONMIRA"
  run_client "$bare" "$BENCH_DIR/bare_window"
  for _ in $(seq $((PHASE_S * 20 + 300))); do
    done_probe "$app" && done_probe "$bare" && break
    sleep 0.1
  done
  done_probe "$app" || fail "the program's probe did not finish: $(tail -3 "$WORK/$app.err")"
  done_probe "$bare" || fail "the bare window's probe did not finish: $(tail -3 "$WORK/$bare.err")"
  for p in "${CLIENT_PID[$app]}" "${CLIENT_PID[$bare]}" "${SERVER_PID[$app]}" "${SERVER_PID[$bare]}"; do
    stop "$p"
  done
  grep -q "Selected output config: 192000 Hz" "$WORK/$app.out" || fail "the program did not select 192000 Hz"
  python3 - "$WORK/$app.probe" "$WORK/$bare.probe" "$backend" "$scale" <<'PY'
import sys, statistics
def load(path):
    frames, phases = [], {}
    for line in open(path):
        f = line.split()
        if f[0] == "frame": frames.append(int(f[1]))
        elif f[0] == "phase": phases[f[1]] = [int(v) for v in f[2:]]
    return frames, phases
app, bare = load(sys.argv[1]), load(sys.argv[2])
backend, scale = sys.argv[3], sys.argv[4]
s, e = bare[1]["idle"][:2]
period = statistics.median(b - a for a, b in zip(bare[0], bare[0][1:]) if s <= a and b <= e)
def stats(run, phase):
    frames, phases = run
    s, e, ui, proc, server = phases[phase]
    inside = [t for t in frames if s <= t <= e]
    missed = sum(max(0, round((b - a) / period) - 1) for a, b in zip(inside, inside[1:]))
    pct = lambda ns: 100 * ns / (e - s)
    return dict(ui=pct(ui), proc=pct(proc), server=pct(server), frames=len(inside),
                missed=missed, missed_pct=100 * missed / ((e - s) / period))
server = "Xvfb" if backend == "x11" else "weston"
print(f"\n{backend}, scale {scale}: frame period {period / 1e6:.1f} ms (the bare window's median gap), "
      f"% of one core")
print(f"| phase | UI thread | process | {server} | process + {server} | frames painted | missed frames |")
print("|---|---|---|---|---|---|---|")
for phase in ("idle", "bursts"):
    a, b = stats(app, phase), stats(bare, phase)
    for who, r in (("program", a), ("bare window", b)):
        print(f"| {phase}, {who} | {r['ui']:.1f} | {r['proc']:.1f} | {r['server']:.1f} | "
              f"{r['proc'] + r['server']:.1f} | {r['frames']} | {r['missed']} ({r['missed_pct']:.1f} %) |")
    print(f"| {phase}, ratio | {a['ui'] / b['ui']:.2f} | | | "
          f"{(a['proc'] + a['server']) / (b['proc'] + b['server']):.2f} | | "
          f"{a['missed_pct'] - b['missed_pct']:+.1f} points |")
PY
done
printf '\n%s cores, load average %s\n' "$(nproc)" "$(cut -d' ' -f1-3 /proc/loadavg)"
