#!/usr/bin/env bash
# Does running the methods concurrently pay? For corpus files, the default run
# (all methods at once) against each method alone (-m 1 to 5): on files that
# some method proves, the default wall time over that of the fastest method
# that proves the file alone; on the others, over the slowest method alone
# (capped by the time limit). Median of three runs each, in milliseconds.
# Usage: bench/concurrency.sh [VARNU_BINARY] [FILES...]
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bin=${1:-$root/build/varnu}
shift || true
files=("$@")
if [ ${#files[@]} -eq 0 ]; then
  mapfile -t files < <(ls "$root"/../shared/corpus/ari/*.ari | sort | awk 'NR % 7 == 3' | head -20)
fi
cd "$root"
now() { date +%s%N; }
# Median wall time of three runs (ms), and the verdict word.
timed() {
  local ts=() verdict=""
  for _ in 1 2 3; do
    local s e
    s=$(now)
    verdict=$("$bin" --result "$@" 2>/dev/null | head -1)
    e=$(now)
    ts+=($(( (e - s) / 1000000 )))
  done
  printf '%s %s\n' "$(printf '%s\n' "${ts[@]}" | sort -n | sed -n 2p)" "${verdict:-error}"
}
printf '%-56s %8s %8s %8s %6s\n' file verdict default best ratio
for f in "${files[@]}"; do
  read -r dt dv < <(timed "$f")
  fastest="" slowest=0
  for m in 1 2 3 4 5; do
    read -r mt mv < <(timed -m "$m" "$f")
    if [ "$mv" = YES ] && { [ -z "$fastest" ] || [ "$mt" -lt "$fastest" ]; }; then fastest=$mt; fi
    [ "$mt" -gt "$slowest" ] && slowest=$mt
  done
  ref=${fastest:-$slowest}
  ratio=$(awk -v a="$dt" -v b="$ref" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')
  printf '%-56s %8s %8s %8s %6s\n' "$(basename "$f")" "${dv:0:8}" "$dt" "$ref" "$ratio"
done
