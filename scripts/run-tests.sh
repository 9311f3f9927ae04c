#!/usr/bin/env bash
# Configures, builds and runs every test through ctest: once plainly, then
# once under AddressSanitizer with UndefinedBehaviorSanitizer (float-cast-
# overflow too, which g++ leaves out of "undefined") and once under
# ThreadSanitizer. Any sanitizer report fails the test it comes from.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=$(nproc)

run_suite() {  # run_suite BUILD_DIR [CMAKE_ARGS...]
  local dir=$1
  shift
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
  cmake --build "$dir" -j"$jobs"
  ctest --test-dir "$dir" --output-on-failure
}

run_suite build

(
  export TONMIRA_SANITIZED=1 G_SLICE=always-malloc
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  export LSAN_OPTIONS=suppressions=$root/tests/sanitizers/lsan.supp:print_suppressions=0
  run_suite build-asan -DTONMIRA_SANITIZE=address,undefined,float-cast-overflow -DTONMIRA_BENCH=OFF
)
(
  export TONMIRA_SANITIZED=1
  export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=$root/tests/sanitizers/tsan.supp
  run_suite build-tsan -DTONMIRA_SANITIZE=thread -DTONMIRA_BENCH=OFF
)
