#!/usr/bin/env bash
# Wall time of varnu against z3 alone replaying the same command stream from
# a file (captured with --debug), on 20 corpus ARI files.
#   bench/cps_vs_z3.sh [-m N] [VARNU_BINARY] [CORPUS_ARI_DIR]
# Without -m it times `varnu --cps FILE`; with -m N it times the analysis
# `varnu --seq -m N -t 10 FILE`, each of whose solvers (two for -m 5) gets
# its own replay, the replays' times added up. Files the method does not
# finish within the limit are left out of the median.
set -euo pipefail
method=""
if [ "${1:-}" = "-m" ]; then method=$2; shift 2; fi
root=$(cd "$(dirname "$0")/.." && pwd)
bin=${1:-$root/build/varnu}
corpus=${2:-$root/../shared/corpus/ari}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
now() { date +%s%N; }
# Best of three runs, in microseconds.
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
# The replays of all captured streams one after another.
replay_all() {
  local stream
  for stream in "$tmp"/stream.*.smt2; do z3 -smt2 "$stream"; done
}
if [ -n "$method" ]; then
  mode=(--seq -m "$method")
  limit=(-t 10)
else
  mode=(--cps)
  limit=()
fi
cd "$root"
printf '%-60s %8s %10s %10s %6s\n' file outcome varnu_ms z3_ms ratio
ratios=()
for f in $(ls "$corpus"/*.ari | sort | awk 'NR % 7 == 1' | head -20); do
  rm -f "$tmp"/stream.*.smt2
  if [ -n "$method" ]; then
    outcome=$("$bin" "${mode[@]}" "${limit[@]}" --result "$f" 2>/dev/null | head -1 | cut -c1-8)
  else
    outcome=$("$bin" --cps "$f" 2>/dev/null | sed -n 's/^\([0-9]*\) critical pairs found.../\1/p;s/^1 critical pair found.../1/p;s/^No critical pairs$/0/p')
  fi
  case $outcome in Timeout*)
    printf '%-60s %8s\n' "$(basename "$f")" "timeout"
    continue ;;
  esac
  # The dialogue of the whole run: logging it is slow, so with a larger limit.
  "$bin" "${mode[@]}" $([ -n "$method" ] && echo -t 120) --debug "$f" 2>/dev/null | sed -n 's/^\[send->\] //p' >"$tmp/stream.all"
  # A solver's dialogue begins with its first start-up command.
  awk -v dir="$tmp" '/^\(set-option :print-success true\)$/ { n++ } { print > (dir "/stream." n ".smt2") }' "$tmp/stream.all"
  v=$(best "$bin" "${mode[@]}" "${limit[@]}" "$f")
  z=$(best replay_all)
  r=$(awk -v a="$v" -v b="$z" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')
  ratios+=("$r")
  awk -v n="$(basename "$f")" -v p="${outcome:-?}" -v a="$v" -v b="$z" -v r="$r" \
    'BEGIN { printf "%-60s %8s %10.1f %10.1f %6s\n", n, p, a / 1000, b / 1000, r }'
done
printf '%s\n' "${ratios[@]}" | sort -n | awk '{ a[NR] = $1 } END { if (NR) printf "median ratio %.2f over %d files\n", (NR % 2 ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2), NR }'
