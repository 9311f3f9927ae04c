# Helpers for the end-to-end scripts: those of tests/app (display, program,
# window, wheel probing) plus a sound server of the test's own, with a null
# sink whose monitor the test records.
source "$(dirname "${BASH_SOURCE[0]}")/../app/lib.sh"
source "$(dirname "${BASH_SOURCE[0]}")/../support/sound_server.sh"

: "${E2E_TOOLS_DIR:?path to the end-to-end checkers}"

# E2E_KEEP=DIR keeps the work folder (recordings, logs) there, for a look
# after a failure.
cleanup() {
  local i
  stop_tracked
  if [ -n "${E2E_KEEP:-}" ]; then
    mkdir -p "$E2E_KEEP" && cp -r "$WORK"/. "$E2E_KEEP"/
    for i in "${TMP_FILES[@]}"; do cp "$i" "$E2E_KEEP"/ 2>/dev/null || true; done
  fi
  rm -rf "$WORK" "${TMP_FILES[@]}"
}

# thread_policy TID: the scheduling policy number of the program's thread
# TID (0 SCHED_OTHER, 1 SCHED_FIFO), or nothing once it is gone. Field 41
# of its stat, counted after the name, which may hold spaces ("[pango] …").
thread_policy() {
  sed 's/^.*) //' "/proc/$APP_PID/task/$1/stat" 2>/dev/null | cut -d' ' -f39
}
