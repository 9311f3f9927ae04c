# The one wait for a process (tests/support/procs.sh): it sees an ended
# process as gone at once, an unreaped one (a zombie) too, and a pid whose
# number another process now holds, but never a process that still runs.
set -euo pipefail
source "$(dirname "$0")/../support/procs.sh"
# A folder of this run's own, so that runs side by side never read each
# other's files.
work=$(mktemp -d)
trap 'stop_tracked; rm -rf "$work"' EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# took CMD...: runs CMD; prints its status and how long it took, in ms.
took() {
  local t0=${EPOCHREALTIME/./} status=0
  "$@" || status=$?
  echo "$status $(((${EPOCHREALTIME/./} - t0) / 1000))"
}

# expect NAME PID SECONDS STATUS MAX_MS: await_gone PID SECONDS returns
# STATUS (0 gone, 1 still there) within MAX_MS.
expect() {
  local status ms
  read -r status ms < <(took await_gone "$2" "$3")
  [ "$status" = "$4" ] || fail "$1: await_gone returned $status, expected $4"
  [ "$ms" -le "$5" ] || fail "$1: await_gone took $ms ms"
  echo "$1: $status after $ms ms"
}

sleep 0.2 &
ended=$!
track_pid "$ended"
expect "ends while awaited" "$ended" 5 0 2000

sleep 30 &
running=$!
track_pid "$running"
expect "still runs" "$running" 1 1 2000
pid_alive "$running" || fail "a running process reads as ended"

# An orphan of a parent that never reaps: it stays a zombie.
# The pid file is renamed into place, so that it is never read half written.
file=$work/zombie.pid
sh -c 'sleep 0.1 & echo $! >"$0.part"; mv "$0.part" "$0"; exec sleep 30' "$file" &
parent=$!
track_pid "$parent"
for _ in $(seq 100); do [ -e "$file" ] && break; sleep 0.01; done
zombie=$(cat "$file")
track_pid "$zombie"
sleep 0.3
[ "$(awk '{print $3}' "/proc/$zombie/stat")" = Z ] || fail "pid $zombie is not a zombie"
expect "a zombie" "$zombie" 5 0 500

# The number stays, but not the process that was tracked: as after a reap,
# when the number is handed to another.
sleep 30 &
reused=$!
track_pid "$reused"
real_start=${PID_STARTS[$reused]}
PID_STARTS[$reused]=1
expect "a number another process holds" "$reused" 5 0 500
signal_pid "$reused" KILL
sleep 0.1
kill -0 "$reused" 2>/dev/null || fail "a signal reached the process that holds the number now"
PID_STARTS[$reused]=$real_start
pid_alive "$running" || fail "the running process is no longer seen"
echo "procs: OK"
