#!/usr/bin/env bash
# Configures, builds and runs every test through ctest, in parallel: once
# plainly, then once under AddressSanitizer with UndefinedBehaviorSanitizer
# (float-cast-overflow too, which g++ leaves out of "undefined") and once
# under ThreadSanitizer. Any sanitizer report fails the test it comes from.
#   run-tests.sh [-L LABEL] [-s plain|asan|tsan]... [-j JOBS]
#     -L LABEL  only the tests of that label (a ctest regular expression:
#               unit, alsa, gtk, app, a11y, e2e, desktop, fuzz)
#     -s SUITE  only that build; may be given more than once
#     -j JOBS   tests run at once (default: the number of cores)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=$(nproc)
label=
suites=()
usage() { sed -n 's/^#   //p; s/^#     //p' "$0" >&2; exit 2; }
while getopts "L:s:j:h" opt; do
  case "$opt" in
    L) label=$OPTARG ;;
    s) suites+=("$OPTARG") ;;
    j) jobs=$OPTARG ;;
    *) usage ;;
  esac
done
[ $# -lt "$OPTIND" ] || usage
[ ${#suites[@]} -gt 0 ] || suites=(plain asan tsan)

# Under CI a warning fails the build; a user's newer compiler may warn where
# ours does not, so elsewhere warnings stay warnings.
strict=()
[ "${CI:-}" != true ] || strict=(-DCMAKE_COMPILE_WARNING_AS_ERROR=ON)

run_suite() {  # run_suite BUILD_DIR [CMAKE_ARGS...]
  local dir=$1
  shift
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTONMIRA_TESTS=ON ${strict[@]+"${strict[@]}"} "$@"
  cmake --build "$dir" -j"$(nproc)"
  ctest --test-dir "$dir" --output-on-failure -j"$jobs" ${label:+-L "$label"}
}

for suite in "${suites[@]}"; do
  case "$suite" in
    plain) run_suite build -DTONMIRA_BENCH=ON ;;  # the benchmarks built, so that none rots
    asan) (
      export TONMIRA_SANITIZED=1 G_SLICE=always-malloc
      export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
      export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
      export LSAN_OPTIONS=suppressions=$root/tests/sanitizers/lsan.supp:print_suppressions=0
      run_suite build-asan -DTONMIRA_SANITIZE=address,undefined,float-cast-overflow -DTONMIRA_BENCH=OFF
    ) ;;
    tsan) (
      export TONMIRA_SANITIZED=1
      export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=$root/tests/sanitizers/tsan.supp
      run_suite build-tsan -DTONMIRA_SANITIZE=thread -DTONMIRA_BENCH=OFF
    ) ;;
    *) usage ;;
  esac
done
