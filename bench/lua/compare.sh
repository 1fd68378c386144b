#!/usr/bin/env bash
# Runs each script benchmark with tblua and with Debian's lua5.1 and prints times and ratios.
# Usage: bench/lua/compare.sh [path/to/tblua] [runs]   (default build/bin/tblua, best of 3)
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
tblua="${1:-${TBLUA:-$root/build/bin/tblua}}"
runs="${2:-3}"
benches=(fib loops tables strings closures methods coroutines)

if [ ! -x "$tblua" ]; then
  echo "compare: $tblua not found; build the project first or pass the path of tblua" >&2
  exit 1
fi

if ! command -v lua5.1 >/dev/null 2>&1; then
  echo "compare: installing lua5.1 (Debian package)" >&2
  run() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }
  export DEBIAN_FRONTEND=noninteractive
  run apt-get update -q >&2
  run apt-get install -y -q --no-install-recommends lua5.1 >&2
fi

# Best wall time of $runs runs, in seconds; fails when the script fails.
best_time() {
  local best="" t0 t1 dt
  for _ in $(seq "$runs"); do
    t0=$(date +%s%N)
    "$@" >/dev/null
    t1=$(date +%s%N)
    dt=$(( t1 - t0 ))
    if [ -z "$best" ] || [ "$dt" -lt "$best" ]; then best=$dt; fi
  done
  awk -v ns="$best" 'BEGIN { printf "%.3f", ns / 1e9 }'
}

printf "%-12s %10s %10s %8s\n" "benchmark" "tblua s" "lua5.1 s" "ratio"
logsum=0
count=0
for b in "${benches[@]}"; do
  script="$here/$b.lua"
  ours=$(best_time "$tblua" "$script")
  theirs=$(best_time lua5.1 "$script")
  ratio=$(awk -v a="$ours" -v b="$theirs" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')
  printf "%-12s %10s %10s %8s\n" "$b" "$ours" "$theirs" "$ratio"
  logsum=$(awk -v s="$logsum" -v a="$ours" -v b="$theirs" 'BEGIN { printf "%.6f", s + log(a / b) }')
  count=$((count + 1))
done
awk -v s="$logsum" -v n="$count" 'BEGIN { printf "%-12s %10s %10s %8.2f\n", "geomean", "", "", exp(s / n) }'
echo "(ratio = tblua time / lua5.1 time; below 1.00 means tblua is faster)"
