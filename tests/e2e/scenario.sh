# The listener's session that both end-to-end tests play, on whatever device
# ALSA_CONFIG_PATH names: wheel notches on a low column, on the highest one
# in view and on a middle one, a second change during a burst, the time
# window moved during a burst, and two drags of a knob. After each move the
# title must name the tone; EXPECTED collects the bursts that the device
# must have received, for the checkers (burst_plan.h).
source "$(dirname "${BASH_SOURCE[0]}")/../support/titles.sh"

LOW_HZ=100
MID_HZ=1000
# Long enough for a burst to end and leave silence before the next move.
BURST_WAIT=3.5

EXPECTED=()
SR=""

# move_done HZ DB: the title names the tone; prints nothing.
move_done() { wait_title "$(tone_title "$1" "$2" "$SR")"; }

# find_highest_visible: HIGH_X over the rightmost column that the window
# shows, HIGH_HZ its frequency. Probes from the right edge inwards.
find_highest_visible() {
  local x f
  for ((x = PANEL_RIGHT - 1; x > PANEL_LEFT; x -= 3)); do
    f=$(probe "$x")
    if [ -n "$f" ]; then
      HIGH_X=$x HIGH_HZ=$f
      return 0
    fi
  done
  fail "no column in view"
}


# click_to X Y HZ DB: a click in column X's trough; it moves one page (10 dB)
# towards the click.
click_to() {
  xdotool mousemove "$1" "$2" click 1
  move_done "$3" "$4"
}

# knob_y X HZ DB: KNOB_Y is a pointer height on the knob of column X, which
# stands at DB and is the one the title names. Found by clicks: one on the
# knob moves nothing, one in the trough moves a page towards it and is taken
# back by a click at the trough's far end.
knob_y() {
  local x=$1 hz=$2 db=$3 lo=$SLIDER_TOP hi=$SLIDER_BOTTOM y before
  for _ in $(seq 12); do
    y=$(((lo + hi) / 2))
    before=$(window_title)
    xdotool mousemove "$x" "$y" click 1
    if ! title_changes_from "$before"; then
      KNOB_Y=$y
      return 0
    fi
    if [ "$(title_value 2)" -gt "$db" ]; then
      lo=$y
      click_to "$x" "$SLIDER_BOTTOM" "$hz" "$db"
    else
      hi=$y
      click_to "$x" "$SLIDER_TOP" "$hz" "$db"
    fi
  done
  fail "no knob found on the slider at x=$x"
}

# slider_geometry X HZ: where column X's knob stands at 40 and at 80 dB, since
# the trough's length depends on the theme; y_of_value DB is then a pointer
# height on the knob at about DB. Leaves the column at 40 dB.
slider_geometry() {
  local x=$1 hz=$2 db
  notch "$x" "$SLIDER_Y" 4
  move_done "$hz" 39
  notch "$x" "$SLIDER_Y" 5
  move_done "$hz" 40
  knob_y "$x" "$hz" 40
  GEOM_Y40=$KNOB_Y
  for db in 50 60 70 80; do click_to "$x" "$SLIDER_TOP" "$hz" "$db"; done
  knob_y "$x" "$hz" 80
  GEOM_Y80=$KNOB_Y
  for db in 70 60 50 40; do click_to "$x" "$SLIDER_BOTTOM" "$hz" "$db"; done
  [ "$GEOM_Y80" -lt "$GEOM_Y40" ] ||
    fail "the knob at x=$x stands at y=$GEOM_Y40 at 40 dB and y=$GEOM_Y80 at 80 dB"
}
y_of_value() {
  echo $((GEOM_Y40 + (GEOM_Y80 - GEOM_Y40) * ($1 - 40) / 40))
}

# drag X FROM_Y TO_Y: press, move in small steps as a hand would, release.
drag() {
  local x=$1 y=$2 to=$3 step
  step=$(((to - y) / 10))
  [ "$step" -ne 0 ] || step=1
  xdotool mousemove "$x" "$y" mousedown 1
  sleep 0.1
  for _ in $(seq 10); do
    y=$((y + step))
    xdotool mousemove "$x" "$y"
    sleep 0.03
  done
  xdotool mousemove "$x" "$to"
  sleep 0.1
  xdotool mouseup 1
  sleep 0.3
}

# wheel_to X HZ DB: wheel notches over column X, each awaited in the title,
# until the title names DB; WHEEL_NOTCHES is how many it took.
wheel_to() {
  local x=$1 hz=$2 want=$3 now
  WHEEL_NOTCHES=0
  now=$(title_value 2)
  while [ "$now" != "$want" ]; do
    [ "$WHEEL_NOTCHES" -lt 40 ] || fail "the wheel did not bring column x=$x to $want dB"
    if [ "$now" -gt "$want" ]; then
      notch "$x" "$SLIDER_Y" 4
      now=$((now - 1))
    else
      notch "$x" "$SLIDER_Y" 5
      now=$((now + 1))
    fi
    WHEEL_NOTCHES=$((WHEEL_NOTCHES + 1))
    move_done "$hz" "$now"
  done
}

# shot_of X Y W H: a checksum of that part of the screen.
shot_of() {
  xwd -root -silent | /usr/bin/convert xwd:- -crop "$3x$4+$1+$2" +repage rgb:- | md5sum
}

# scenario_geometry: from the window's layout, SLIDER_TOP and SLIDER_BOTTOM,
# pointer heights inside every column's trough, above and below the knob
# wherever it stands between about 10 and 110 dB (a twentieth of the slider
# from either end); TW_X, TW_Y, the middle of the time-window slider, right
# of the waveform view, and TW_X0, TW_Y0, TW_W, TW_H a box around it.
scenario_geometry() {
  read_layout
  local twentieth=$(((COLUMN_SLIDER_BOTTOM - COLUMN_SLIDER_TOP) / 20)) margin=8
  SLIDER_TOP=$((COLUMN_SLIDER_TOP + twentieth))
  SLIDER_BOTTOM=$((COLUMN_SLIDER_BOTTOM - twentieth))
  TW_X=$(((TIME_SLIDER_LEFT + TIME_SLIDER_RIGHT) / 2))
  TW_Y=$(((TIME_SLIDER_TOP + TIME_SLIDER_BOTTOM) / 2))
  TW_X0=$((TIME_SLIDER_LEFT - margin)) TW_Y0=$((TIME_SLIDER_TOP - margin))
  TW_W=$((TIME_SLIDER_RIGHT - TIME_SLIDER_LEFT + 2 * margin))
  TW_H=$((TIME_SLIDER_BOTTOM - TIME_SLIDER_TOP + 2 * margin))
  if [ $((TW_X0 + TW_W)) -gt "$WINDOW_WIDTH" ]; then TW_W=$((WINDOW_WIDTH - TW_X0)); fi
  if [ $((TW_Y0 + TW_H)) -gt "$WINDOW_HEIGHT" ]; then TW_H=$((WINDOW_HEIGHT - TW_Y0)); fi
}

# prepare_scenario: the columns found and the slider learnt, all before the
# device is listened to; returns once the last probe's burst has ended.
prepare_scenario() {
  scenario_geometry
  SR=$(read_title first_title "$(window_title)")
  [ -n "$SR" ] || fail "first title '$(window_title)' names no rate"
  find_column "$LOW_HZ"
  LOW_X=$COLUMN_X
  find_column "$MID_HZ"
  MID_X=$COLUMN_X
  find_highest_visible
  [ "$HIGH_HZ" -gt "$MID_HZ" ] || fail "the highest column in view is $HIGH_HZ Hz"
  slider_geometry "$MID_X" "$MID_HZ"
  # Back to 40 on the middle column, then let the burst end.
  wheel_to "$MID_X" "$MID_HZ" 40
  sleep "$BURST_WAIT"
}

play_scenario() {
  # One notch up on a low column: 1 dB louder.
  notch "$LOW_X" "$SLIDER_Y" 4
  move_done "$LOW_HZ" 39
  EXPECTED+=("$LOW_HZ:39")
  sleep "$BURST_WAIT"

  # One notch down on the highest column in view: 1 dB quieter.
  notch "$HIGH_X" "$SLIDER_Y" 5
  move_done "$HIGH_HZ" 41
  EXPECTED+=("$HIGH_HZ:41")
  sleep "$BURST_WAIT"

  # A middle column, then a second change in mid-burst, which cuts the
  # first and starts afresh; the time window moved during the second
  # changes neither the title nor the tone.
  local before after
  before=$(shot_of "$TW_X0" "$TW_Y0" "$TW_W" "$TW_H")
  notch "$MID_X" "$SLIDER_Y" 4
  move_done "$MID_HZ" 39
  sleep 1.2
  notch "$MID_X" "$SLIDER_Y" 5
  move_done "$MID_HZ" 40
  EXPECTED+=("$MID_HZ:39:cut" "$MID_HZ:40")
  sleep 0.5
  notch "$TW_X" "$TW_Y" 5
  notch "$TW_X" "$TW_Y" 5
  move_done "$MID_HZ" 40
  drag "$TW_X" "$TW_Y" $((TW_Y - 60))
  move_done "$MID_HZ" 40
  after=$(shot_of "$TW_X0" "$TW_Y0" "$TW_W" "$TW_H")
  [ "$before" != "$after" ] || fail "the time-window slider did not move"
  sleep "$BURST_WAIT"

  # A drag of the low column's knob to below its end: 0 dB, full scale.
  drag "$LOW_X" "$(y_of_value 39)" 1000
  move_done "$LOW_HZ" 0
  EXPECTED+=("$LOW_HZ:drag" "$LOW_HZ:0")
  sleep "$BURST_WAIT"

  # A drag of the middle column's knob to about 80 dB: the last burst and
  # the title follow the value where it is let go.
  local y80 let_go
  y80=$(y_of_value 80)
  drag "$MID_X" "$(y_of_value 40)" "$y80"
  let_go=$(title_value 2)
  [ -n "$let_go" ] && [ "$let_go" -ge 70 ] && [ "$let_go" -le 90 ] ||
    fail "the drag to y=$y80 left '$(window_title)'"
  EXPECTED+=("$MID_HZ:drag" "$MID_HZ:$let_go")
  sleep "$BURST_WAIT"

  # The wheel then sets 80 exactly; notches in quick succession cut each
  # other, the last one runs whole.
  if [ "$let_go" -ne 80 ]; then
    wheel_to "$MID_X" "$MID_HZ" 80
    if [ "$WHEEL_NOTCHES" -gt 1 ]; then EXPECTED+=("$MID_HZ:drag"); fi
    EXPECTED+=("$MID_HZ:80")
    sleep "$BURST_WAIT"
  fi
}
