# How the sound server (SERVER=pulse or pipewire) lists the program's
# stream, which is how the desktop's sound settings show it: by the name
# "Tonmira", the application's icon, "Pure tone" for what it plays and the
# role of test tones. Where the user's environment gives one of these, the
# user's value stands. PulseAudio's plugin names what its stream plays
# itself, and nothing in the environment replaces that, so the media name is
# checked through PipeWire alone.
source "$(dirname "$0")/lib.sh"

LISTING=$(dirname "$0")/stream_listing.py

start_server

# expect_listed NAME ICON MEDIA ROLE: the running program's stream carries them.
expect_listed() {
  local verdict status
  for _ in $(seq 50); do
    status=0
    case "$SERVER" in
      pulse) verdict=$(pactl -f json list sink-inputs | /usr/bin/python3 "$LISTING" pulse "$APP_PID" "$@") ;;
      pipewire) verdict=$(pw-dump | /usr/bin/python3 "$LISTING" pipewire "$APP_PID" "$@") ;;
    esac || status=$?
    [ "$status" = 2 ] || break
    sleep 0.1
  done
  echo "$verdict"
  [ "$status" = 0 ] || fail "the stream is not listed with name, icon, media and role $*"
}

# listed_as RUN NAME ICON MEDIA ROLE: the program, started and closed, was
# listed so.
listed_as() {
  start_app "$1"
  wait_window
  expect_listed "$2" "$3" "$4" "$5"
  close_app "$1"
  expect_file "$WORK/$1.status" $'0\n'
  expect_quiet "$WORK/$1.err"
}

unset PULSE_PROP PULSE_PROP_OVERRIDE PIPEWIRE_ALSA PIPEWIRE_PROPS
case "$SERVER" in
  pulse) ours=- users=- ;;
  pipewire) ours="Pure tone" users="Left ear" ;;
esac
listed_as own Tonmira org.tonmira.Tonmira "$ours" test

# The user's role, and media name, in the variable the server's plugin
# reads. For PulseAudio that is PULSE_PROP, which an override of ours would
# beat.
case "$SERVER" in
  pulse) export PULSE_PROP="media.role=music" ;;
  pipewire) export PIPEWIRE_ALSA='{ media.role = "music" media.name = "Left ear" }' ;;
esac
listed_as users Tonmira org.tonmira.Tonmira "$users" music
echo "stream identity through $SERVER: OK"
