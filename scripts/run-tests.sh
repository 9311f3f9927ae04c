#!/usr/bin/env bash
# Configures, builds and runs every test through ctest: once plainly, once
# under AddressSanitizer with UndefinedBehaviorSanitizer (float-cast-overflow
# too, which g++ leaves out of "undefined") and once under ThreadSanitizer.
# Any sanitizer report fails the test it comes from. The build folders are
# build/, build-asan/ and build-tsan/; each sets its tests' environment
# itself, so `ctest --test-dir build-asan` by hand runs as this does.
#   run-tests.sh [-L LABEL] [-s plain|asan|tsan]... [-j JOBS]
#     -L LABEL  only the tests of that label (a ctest regular expression:
#               unit, build, alsa, gtk, app, a11y, e2e, desktop, fuzz,
#               docs; docs runs in the plain build alone); builds
#               only what the tests need
#     -s SUITE  only that build; may be given more than once
#     -j JOBS   tests run at once in each build (default: the number of cores)
#
# The program plays without a dropout under a build load of twice the
# cores, so the plain build's timing tests may share the machine with one
# other job of the cores' width: the next sanitized build, or the sanitized
# suite before it. The load tests make that load themselves, so they run
# last and alone.
set -euo pipefail
cd "$(dirname "$0")/.."
cores=$(nproc)
jobs=$cores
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
want() { [[ " ${suites[*]} " == *" $1 "* ]]; }
for suite in "${suites[@]}"; do
  case "$suite" in plain | asan | tsan) ;; *) usage ;; esac
done

# Under CI a warning fails the build; a user's newer compiler may warn where
# ours does not, so elsewhere warnings stay warnings.
strict=()
[ "${CI:-}" != true ] || strict=(-DCMAKE_COMPILE_WARNING_AS_ERROR=ON)

dir_of() {
  case "$1" in plain) echo build ;; *) echo "build-$1" ;; esac
}

# No build type is given: a new folder gets the project's default
# (RelWithDebInfo), and the Quick start's Release folder stays Release.
configure() {  # configure SUITE
  local args=(-DTONMIRA_TESTS=ON)
  case "$1" in
    plain) args+=(-DTONMIRA_BENCH=ON) ;;  # the benchmarks built, so that none rots
    asan) args+=(-DTONMIRA_SANITIZE=address,undefined,float-cast-overflow -DTONMIRA_BENCH=OFF) ;;
    tsan) args+=(-DTONMIRA_SANITIZE=thread -DTONMIRA_BENCH=OFF) ;;
  esac
  cmake -S . -B "$(dir_of "$1")" "${args[@]}" ${strict[@]+"${strict[@]}"}
}

# One tier needs only the test programs; the whole suite builds everything.
build() {  # build SUITE
  local start=$SECONDS
  cmake --build "$(dir_of "$1")" -j"$cores" ${label:+--target tonmira_tests}
  echo "== $1 built: $((SECONDS - start)) s, at $SECONDS s"
}

failed=()
# run_ctest NAME SUITE [CTEST_ARGS...]: its output goes to a log of its own,
# printed once it ends, so that two suites at once do not mix their lines.
run_ctest() {
  local name=$1 dir
  dir=$(dir_of "$2")
  shift 2
  local log=$dir/run-tests-$name.log
  local start=$SECONDS status=0
  ctest --test-dir "$dir" --output-on-failure -j"$jobs" ${label:+-L "$label"} "$@" >"$log" 2>&1 ||
    status=$?
  echo "== $name tests: $((SECONDS - start)) s, status $status, at $SECONDS s"
  cat "$log"
  return "$status"
}
# Joins a suite started in the background: its status and its name if it failed.
join() {  # join PID NAME
  wait "$1" || failed+=("$2")
  pending=
}

LOAD_TESTS='^e2e\.load_test\.'
for suite in "${suites[@]}"; do configure "$suite"; done

pending= pending_name=
# A build that fails still lets the suite beside it end and print.
trap '[ -z "$pending" ] || wait "$pending"' EXIT
if want plain; then
  build plain
  run_ctest plain plain -E "$LOAD_TESTS" &
  pending=$! pending_name=plain
fi
for suite in asan tsan; do
  want "$suite" || continue
  build "$suite"  # beside the suite before it
  [ -z "$pending" ] || join "$pending" "$pending_name"
  run_ctest "$suite" "$suite" &
  pending=$! pending_name=$suite
done
[ -z "$pending" ] || join "$pending" "$pending_name"
if want plain; then
  run_ctest plain-load plain -R "$LOAD_TESTS" || failed+=(plain-load)
fi

if [ ${#failed[@]} -gt 0 ]; then
  echo "run-tests: failed: ${failed[*]}" >&2
  exit 1
fi
