#!/usr/bin/env bash
# Wall time of `varnu --cps FILE` against z3 alone running the same command
# stream from a file (captured with --debug), for 20 corpus ARI files.
# Usage: bench/cps_vs_z3.sh [VARNU_BINARY] [CORPUS_ARI_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bin=${1:-$root/build/varnu}
corpus=${2:-$root/../shared/corpus/ari}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
now() { date +%s%N; }
# Best of three runs, in milliseconds.
best() {
  local b=""
  for _ in 1 2 3; do
    local s e
    s=$(now); "$@" >/dev/null 2>&1 || true; e=$(now)
    local t=$(( (e - s) / 1000 ))
    if [ -z "$b" ] || [ "$t" -lt "$b" ]; then b=$t; fi
  done
  echo "$b"
}
cd "$root"
printf '%-60s %6s %10s %10s %6s\n' file pairs varnu_ms z3_ms ratio
ratios=()
for f in $(ls "$corpus"/*.ari | sort | awk 'NR % 7 == 1' | head -20); do
  "$bin" --cps --debug "$f" 2>/dev/null | sed -n 's/^\[send->\] //p' >"$tmp/stream.smt2"
  pairs=$("$bin" --cps "$f" 2>/dev/null | sed -n 's/^\([0-9]*\) critical pairs found.../\1/p;s/^1 critical pair found.../1/p;s/^No critical pairs$/0/p')
  v=$(best "$bin" --cps "$f")
  z=$(best z3 -smt2 "$tmp/stream.smt2")
  r=$(awk -v a="$v" -v b="$z" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')
  ratios+=("$r")
  awk -v n="$(basename "$f")" -v p="${pairs:-?}" -v a="$v" -v b="$z" -v r="$r" \
    'BEGIN { printf "%-60s %6s %10.1f %10.1f %6s\n", n, p, a / 1000, b / 1000, r }'
done
printf '%s\n' "${ratios[@]}" | sort -n | awk '{ a[NR] = $1 } END { printf "median ratio %.2f\n", (NR % 2 ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2) }'
