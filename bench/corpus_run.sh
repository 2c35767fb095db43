#!/usr/bin/env bash
# Runs varnu with its defaults (all methods concurrently, 5 s limit) on every
# file of the shared corpus and reports, per file, the verdict line, the exit
# status, the wall time and varnu's peak resident set size; then the totals,
# the slowest files, and whether any solver process outlived its run.
# Usage: bench/corpus_run.sh [VARNU_BINARY] [CORPUS_DIR] [PARALLEL_RUNS]
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bin=${1:-$root/build/varnu}
corpus=${2:-$root/../shared/corpus}
jobs=${3:-2}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
cd "$root"
one() {  # file, flag
  local f=$1 flag=$2 name
  name=$(basename "$f")
  local s e
  s=$(date +%s%N)
  /usr/bin/time -f "%M" -o "$out/$name.rss" "$bin" $flag "$f" >"$out/$name.out" 2>"$out/$name.err"
  local status=$?
  e=$(date +%s%N)
  printf '%s %s %d %d %s\n' "$name" "$(head -1 "$out/$name.out" | tr ' ' '_')" "$status" \
    $(( (e - s) / 1000000 )) "$(tail -1 "$out/$name.rss")" >"$out/$name.row"
}
export -f one
export bin out
{
  for f in "$corpus"/ari/*.ari; do echo "$f ''"; done
  for f in "$corpus"/its/*; do echo "$f --its"; done
} | xargs -P "$jobs" -L 1 bash -c 'one "$0" "$1"'
cat "$out"/*.row | sort >"$out/all"
printf '%-64s %-24s %6s %8s %8s\n' file first_line status ms rss_kb
awk '{ printf "%-64s %-24s %6s %8s %8s\n", $1, $2, $3, $4, $5 }' "$out/all"
echo
echo "files: $(wc -l <"$out/all")"
echo "YES: $(awk '$2 == "YES"' "$out/all" | wc -l)   MAYBE: $(awk '$2 == "MAYBE"' "$out/all" | wc -l)   timeout: $(grep -c '^.* Timeout_after' "$out/all")   other: $(awk '$2 != "YES" && $2 != "MAYBE" && $2 !~ /^Timeout/' "$out/all" | wc -l)"
echo "nonzero exit: $(awk '$3 != 0' "$out/all" | wc -l)"
echo "largest peak RSS: $(sort -k5 -n "$out/all" | tail -1 | awk '{ print $5 " kB (" $1 ")" }')"
echo "slowest:"
sort -k4 -n "$out/all" | tail -5 | awk '{ printf "  %s %s ms %s\n", $1, $4, $2 }'
left=$(pgrep -x z3 | wc -l)
echo "solver processes alive afterwards: $left"
