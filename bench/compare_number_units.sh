#!/usr/bin/env bash
# A whole headless run on the x87 unit and on the software extended type, side by side: the
# two benchmark binaries take turns, five rounds each, and the fastest round of each counts
# (the least disturbed by whatever else the machine runs). Prints both and their ratio.
# Usage: bench/compare_number_units.sh X87_BUILD_DIR SOFT_BUILD_DIR
set -euo pipefail
x87=${1:-build}/intro_bench
soft=${2:-build-soft-extended}/intro_bench
for binary in "$x87" "$soft"; do
  [ -x "$binary" ] || { echo "no benchmark at $binary (build the intro_bench target)" >&2; exit 1; }
done

# CPU milliseconds of one whole run, as the benchmark measures it.
whole_run() {
  "$1" --benchmark_filter='^WholeRun$' --benchmark_format=csv 2>/dev/null |
    awk -F, '$1 == "\"WholeRun\"" { print $4 }'
}

best_x87=""
best_soft=""
for round in 1 2 3 4 5; do
  t=$(whole_run "$x87")
  best_x87=$(awk -v a="$t" -v b="$best_x87" 'BEGIN { print (b == "" || a < b) ? a : b }')
  t=$(whole_run "$soft")
  best_soft=$(awk -v a="$t" -v b="$best_soft" 'BEGIN { print (b == "" || a < b) ? a : b }')
done
awk -v x="$best_x87" -v s="$best_soft" 'BEGIN {
  printf "whole run: x87 unit %.1f ms, software extended %.1f ms, ratio %.2f\n", x, s, s / x }'
