# The one way an X server of its own is started, for tests and benches
# alike. Sourced; needs bash. The server is tracked (tests/support/procs.sh)
# as soon as it runs.
source "$(dirname "${BASH_SOURCE[0]}")/procs.sh"
#
# xvfb_start PREFIX [WIDTHxHEIGHT]: starts Xvfb on a free display, which it
# picks itself (-displayfd), so any number may start at once; xvfb-run -a
# picks one by looking for lock files and races with its neighbours. Sets
# XVFB_STARTED_PID as soon as the server runs, and XVFB_STARTED_DISPLAY
# (":N") once it answers. PREFIX.display and PREFIX.log are its files.
# Fails, with the server's log on stderr, if it gives no display within 30 s.
# -noreset: Xvfb would otherwise reset when its last client leaves, and
# refuse connections while it does, which a script running the program
# again and again would hit.
xvfb_start() {
  local prefix=$1 screen=${2:-1280x1024}
  : >"$prefix.display"
  Xvfb -displayfd 3 -screen 0 "${screen}x24" -nolisten tcp -noreset \
    3>"$prefix.display" 2>"$prefix.log" &
  XVFB_STARTED_PID=$!
  track_pid "$XVFB_STARTED_PID"
  XVFB_STARTED_DISPLAY=
  local _
  for _ in $(seq 600); do
    if [ -s "$prefix.display" ]; then
      XVFB_STARTED_DISPLAY=":$(head -n1 "$prefix.display")"
      return 0
    fi
    pid_alive "$XVFB_STARTED_PID" || break
    sleep 0.05
  done
  echo "Xvfb did not start:" >&2
  cat "$prefix.log" >&2
  return 1
}
