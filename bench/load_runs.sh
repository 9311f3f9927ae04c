#!/usr/bin/env bash
# The load test (tests/e2e/load_test.sh) RUNS times for each server and user,
# and a line per run and a table of the outcomes from ctest's log of the
# runs (bench/report.py load): bursts that reached the sink whole, the
# host's steal time and the load average.
#   BUILD=build RUNS=10 KEEP=DIR bash bench/load_runs.sh [VARIANT...]
# VARIANT is pulse, pipewire, pulse.unprivileged or pipewire.unprivileged.
# KEEP keeps a failed run's ctest log and work folder (recordings, logs).
#
# ctest does the repeating, but each of its --repeat modes ends a series at
# the first failure (until-fail) or pass (until-pass), while the table counts
# the failures among RUNS. So a series that failed is started anew for the
# runs left. ctest repeats each test on its own, so variants take turns by
# series, not by run.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build}
RUNS=${RUNS:-10}
variants=("$@")
[ ${#variants[@]} -gt 0 ] || variants=(pulse pipewire pulse.unprivileged pipewire.unprivileged)

LOGS=$(mktemp -d)
# A series can take an hour: an interrupted or failed script keeps its logs.
trap 'status=$?; if [ "$status" = 0 ]; then rm -rf "$LOGS"; else echo "ctest logs kept in $LOGS" >&2; fi' EXIT
# The unprivileged runs write there too.
[ -z "${KEEP:-}" ] || { mkdir -p "$KEEP" && chmod 1777 "$KEEP"; }
logs=()
for v in "${variants[@]}"; do
  made=0 series=0
  while [ "$made" -lt "$RUNS" ]; do
    series=$((series + 1))
    log=$LOGS/$v.$series.log
    logs+=("$log")
    # The test's cleanup copies its work folder there after every run of
    # the series, over what the runs before left: the failed run's files
    # are its last ones, beside files only earlier runs made.
    keep=${KEEP:+$KEEP/$v.$series}
    passed=1
    E2E_KEEP=$keep ctest --test-dir "$BUILD" -R "^e2e\.load_test\.${v//./\\.}\$" -V \
      --repeat until-fail:$((RUNS - made)) >"$log" 2>&1 || passed=0
    ran=$(grep -c '^ *\([0-9]*/[0-9]* \)\?Test *#[0-9]*: ' "$log" || true)
    [ "$ran" -gt 0 ] || { cat "$log" >&2; echo "FAIL: no run of e2e.load_test.$v" >&2; exit 1; }
    made=$((made + ran))
    echo "$v: series $series, $ran runs, $([ "$passed" = 1 ] && echo "all passed" || echo "ended by a failure"); $made of $RUNS done"
    if [ -n "$keep" ]; then
      if [ "$passed" = 1 ]; then rm -rf "$keep"; else mkdir -p "$keep" && cp "$log" "$keep/ctest.txt"; fi
    fi
  done
done
python3 bench/report.py load "${logs[@]}"
