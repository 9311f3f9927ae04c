#!/usr/bin/env bash
# Runs the load test RUNS times for each server and user, one run at a time,
# and prints a line per run and a table of the outcomes: bursts that reached
# the sink whole, the host's steal time and the load average.
#   BUILD=build RUNS=10 KEEP=DIR bash bench/load_runs.sh [VARIANT...]
# KEEP keeps a failed run's output and work folder (recordings, logs) there.
# VARIANT is pulse, pipewire, pulse.unprivileged or pipewire.unprivileged.
set -uo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build}
RUNS=${RUNS:-10}
variants=("$@")
[ ${#variants[@]} -gt 0 ] || variants=(pulse pipewire pulse.unprivileged pipewire.unprivileged)

# The unprivileged runs write there too.
[ -z "${KEEP:-}" ] || { mkdir -p "$KEEP" && chmod 1777 "$KEEP"; }
declare -A passed
for v in "${variants[@]}"; do passed[$v]=0; done
for run in $(seq "$RUNS"); do
  for v in "${variants[@]}"; do
    keep=${KEEP:+$KEEP/run$run-$v}
    out=$(E2E_KEEP=$keep ctest --test-dir "$BUILD" -R "^e2e\.load_test\.${v//./\\.}\$" -V 2>&1)
    line=$(grep -o 'load: .*' <<<"$out" | head -n1)
    worst=$(grep -o 'the most taken from one CPU.*' <<<"$out" | head -n1)
    gaps=$(grep -c 'FAIL: a gap' <<<"$out" || true)
    if grep -q 'tests passed, 0 tests failed' <<<"$out"; then
      verdict=ok
      passed[$v]=$((passed[$v] + 1))
      [ -z "$keep" ] || rm -rf "$keep"
    else
      [ -z "$keep" ] || { mkdir -p "$keep" && printf '%s\n' "$out" >"$keep/ctest.txt"; }
      verdict="FAIL ($gaps gaps: $(grep -o 'FAIL: .*' <<<"$out" | sort -u | tr '\n' ';'))"
    fi
    echo "run $run $v: $verdict | $line | $worst"
    grep 'before the gap at' <<<"$out" || true
  done
done
echo
echo "| variant | runs without a dropout |"
echo "|---|---|"
for v in "${variants[@]}"; do echo "| $v | ${passed[$v]} of $RUNS |"; done
