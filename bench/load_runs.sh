#!/usr/bin/env bash
# The load test (tests/e2e/load_test.sh) RUNS times for each server and user,
# then a line per run and a table of the outcomes (bench/report.py load):
# bursts that reached the sink whole, the host's steal time and the load
# average, all from the runs' JSON verdict lines.
#   BUILD=build RUNS=10 KEEP=DIR bash bench/load_runs.sh [VARIANT...]
# VARIANT is pulse, pipewire, pulse.unprivileged or pipewire.unprivileged.
# KEEP keeps a failed run's ctest log and work folder (recordings, logs).
#
# Each run is a ctest of its own, so that a failure ends no series; the
# variants run one after another. A run that leaves no verdict (one killed
# by ctest's timeout, say) gets a failing line here, so that it is counted.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build}
RUNS=${RUNS:-10}
variants=("$@")
[ ${#variants[@]} -gt 0 ] || variants=(pulse pipewire pulse.unprivileged pipewire.unprivileged)

LOGS=$(mktemp -d)
# A series can take an hour: an interrupted or failed script keeps its logs.
trap 'status=$?; if [ "$status" = 0 ]; then rm -rf "$LOGS"; else echo "logs kept in $LOGS" >&2; fi' EXIT
# The unprivileged runs write their verdicts and kept folders as nobody.
chmod 755 "$LOGS"
VERDICTS=$LOGS/verdicts.jsonl
: >"$VERDICTS"
chmod 666 "$VERDICTS"
[ -z "${KEEP:-}" ] || { mkdir -p "$KEEP" && chmod 1777 "$KEEP"; }

for v in "${variants[@]}"; do
  for ((run = 1; run <= RUNS; run++)); do
    log=$LOGS/$v.$run.log
    keep=${KEEP:+$KEEP/$v.$run}
    before=$(wc -l <"$VERDICTS")
    status=0
    E2E_KEEP=$keep TONMIRA_VERDICTS=$VERDICTS ctest --test-dir "$BUILD" \
      -R "^e2e\.load_test\.${v//./\\.}\$" --no-tests=error --output-on-failure >"$log" 2>&1 || status=$?
    if [ "$(wc -l <"$VERDICTS")" = "$before" ]; then
      python3 -c 'import json, sys; print(json.dumps({"kind": "load", "variant": sys.argv[1],
        "verdict": "fail", "exit": None, "why": "the run left no verdict", "ctest_status": int(sys.argv[2])}))' \
        "$v" "$status" >>"$VERDICTS"
    fi
    echo "$v: run $run of $RUNS, ctest status $status"
    if [ -n "$keep" ]; then
      if [ "$status" = 0 ]; then rm -rf "$keep"; else mkdir -p "$keep" && cp "$log" "$keep/ctest.txt"; fi
    fi
  done
done
python3 bench/report.py load "$VERDICTS"
