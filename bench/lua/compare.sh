#!/usr/bin/env bash
# Runs each script benchmark with tblua and with Debian's lua5.1 and prints CPU times and ratios.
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

# Best CPU time (user + system) of $runs runs, in seconds: steadier than wall time on a
# shared machine. Fails when the script fails.
best_time() {
  local best="" t
  local TIMEFORMAT='%3U %3S'
  for _ in $(seq "$runs"); do
    t=$( { time "$@" >/dev/null 2>&1; } 2>&1 ) || { echo "compare: $* failed" >&2; exit 1; }
    t=$(awk -v u="${t% *}" -v s="${t#* }" 'BEGIN { printf "%.3f", u + s }')
    if [ -z "$best" ] || awk -v a="$t" -v b="$best" 'BEGIN { exit !(a < b) }'; then best=$t; fi
  done
  echo "$best"
}

printf "%-12s %10s %10s %8s\n" "benchmark" "tblua s" "lua5.1 s" "ratio"
logsum=0
count=0
worst=0
for b in "${benches[@]}"; do
  script="$here/$b.lua"
  ours=$(best_time "$tblua" "$script")
  theirs=$(best_time lua5.1 "$script")
  ratio=$(awk -v a="$ours" -v b="$theirs" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')
  printf "%-12s %10s %10s %8s\n" "$b" "$ours" "$theirs" "$ratio"
  logsum=$(awk -v s="$logsum" -v a="$ours" -v b="$theirs" 'BEGIN { printf "%.6f", s + log(a / b) }')
  count=$((count + 1))
  worst=$(awk -v w="$worst" -v r="$ratio" 'BEGIN { print (r > w ? r : w) }')
done
geomean=$(awk -v s="$logsum" -v n="$count" 'BEGIN { printf "%.2f", exp(s / n) }')
printf "%-12s %10s %10s %8s\n" "geomean" "" "" "$geomean"
echo "(ratio = tblua time / lua5.1 time; below 1.00 means tblua is faster)"
# Target: no benchmark more than 10% slower, geometric mean at least as fast.
if awk -v w="$worst" -v g="$geomean" 'BEGIN { exit !(w <= 1.10 && g <= 1.00) }'; then
  echo "target met (worst ratio $worst, geomean $geomean)"
else
  echo "target missed (worst ratio $worst, geomean $geomean)"
fi
