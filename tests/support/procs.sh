# The one way tests, benches and scripts keep track of the processes they
# start and stop them. Sourced; needs bash. A pid is remembered with its
# start time, and nothing is signalled once that differs: a pid reaped and
# handed to another process, most of all beside a parallel suite, is never
# hit.
#   track_pid PID         remembered, and stopped by stop_tracked
#   forget_pid PID        no longer stopped at the end (reaped by the caller)
#   pid_alive PID         the process tracked as PID still runs
#   await_gone PID SECS   the one wait: true once that process has ended,
#                         false if it still runs after SECS
#   signal_pid PID [SIG]  sends SIG (TERM) if PID is still that process
#   stop_pid PID          TERM, up to 10 s for it to go, then KILL; reaps it
#   stop_group PID        the same for the process group PID leads
#   stop_tracked          stop_pid on every tracked pid, newest first
[ -z "${PROCS_SOURCED:-}" ] || return 0
PROCS_SOURCED=1

TRACKED_PIDS=()
declare -A PID_STARTS=()

# "start-time state" of PID: an ended child is a zombie until bash reaps it.
# Nothing once /proc has no entry for it; "? ?" while the entry exists but
# cannot be read, which is no proof that the process has ended.
start_and_state_of() {
  local stat
  if { read -r stat <"/proc/$1/stat"; } 2>/dev/null && [ -n "$stat" ]; then
    stat=${stat##*) }
    read -r -a stat <<<"$stat"
    echo "${stat[19]} ${stat[0]}"
  elif [ -e "/proc/$1" ]; then
    echo "? ?"
  fi
}
start_time_of() { local now; now=$(start_and_state_of "$1"); echo "${now% *}"; }

track_pid() {
  TRACKED_PIDS+=("$1")
  PID_STARTS[$1]=$(start_time_of "$1")
  [ -n "${PID_STARTS[$1]}" ] || PID_STARTS[$1]=gone
}

forget_pid() {
  local kept=() pid
  for pid in "${TRACKED_PIDS[@]}"; do [ "$pid" = "$1" ] || kept+=("$pid"); done
  TRACKED_PIDS=("${kept[@]}")
  unset "PID_STARTS[$1]"
}

# A pid never tracked is taken as it is now, for processes found, not started.
pid_alive() {
  [ -n "$1" ] || return 1
  [ -n "${PID_STARTS[$1]:-}" ] || track_pid "$1"
  local now
  now=$(start_and_state_of "$1")
  [ "$now" = "? ?" ] && return 0
  [ "${now% *}" = "${PID_STARTS[$1]}" ] && [ "${now#* }" != Z ]
}

# await_gone PID SECONDS: polls every 10 ms, so that a test that waits for
# each of many exits loses no time to it.
await_gone() {
  local deadline=$((${EPOCHREALTIME/./} + ${2%.*} * 1000000))
  while pid_alive "$1"; do
    [ "${EPOCHREALTIME/./}" -lt "$deadline" ] || { pid_alive "$1" || return 0; return 1; }
    sleep 0.01
  done
}

signal_pid() {
  pid_alive "$1" || return 0
  kill -"${2:-TERM}" "$1" 2>/dev/null || true
}

# Waits up to 10 s for PID to go, then kills it; reaps it if it is our child.
await_pid() {
  await_gone "$1" 10 || signal_pid "$1" KILL
  wait "$1" 2>/dev/null || true
}

stop_pid() {
  pid_alive "$1" || { wait "$1" 2>/dev/null || true; return 0; }
  kill "$1" 2>/dev/null || return 0
  await_pid "$1"
}

stop_group() {
  pid_alive "$1" || return 0
  kill -- -"$1" 2>/dev/null || true
  await_pid "$1"
}

stop_tracked() {
  local i
  for ((i = ${#TRACKED_PIDS[@]} - 1; i >= 0; i--)); do stop_pid "${TRACKED_PIDS[i]}"; done
  TRACKED_PIDS=()
}
