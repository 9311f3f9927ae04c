#!/usr/bin/env bash
# Throughput of Tonmira's generator against SoX's sine synthesis, side by
# side in one hyperfine run: LENGTH_S seconds of mono F32 samples at RATE
# (below) with fades, written to stdout and thrown away. SoX's fade is not ours; it serves only
# as an anchor. Both outputs are checked to be the same length first.
#   BUILD=build RUNS=10 bash bench/generator_bench.sh
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
source "$ROOT/tests/support/build_dirs.sh"
build_dirs "${BUILD:-$ROOT/build}"
GEN="$BENCH_DIR/generator_stdout"
RUNS=${RUNS:-10}
for tool in hyperfine sox python3; do
  command -v "$tool" >/dev/null || { echo "needs $tool" >&2; exit 1; }
done
[ -x "$GEN" ] || { echo "missing $GEN: build first" >&2; exit 1; }

LENGTH_S=60 RATE=192000
OURS="$GEN $LENGTH_S $RATE 1000 0"
SOX="sox -n -r $RATE -c 1 -t f32 - synth $LENGTH_S sine 1000 fade l 0.5 $LENGTH_S 0.5"
samples=$((LENGTH_S * RATE))
expected=$((samples * 4))
for cmd in "$OURS" "$SOX"; do
  bytes=$($cmd | wc -c)
  [ "$bytes" -eq "$expected" ] || { echo "'$cmd' wrote $bytes bytes, not $expected" >&2; exit 1; }
done

JSON=$(mktemp)
trap 'rm -f "$JSON"' EXIT
hyperfine -N --style basic --warmup 1 --runs "$RUNS" --export-json "$JSON" \
  -n tonmira "$OURS" -n sox "$SOX"
python3 "$ROOT/bench/report.py" generator "$JSON" "$samples"
