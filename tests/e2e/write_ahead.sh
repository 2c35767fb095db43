#!/usr/bin/env bash
# Queries written ahead of their answers (the default) and the strict
# dialogue of --debug must give the same output: the same critical pairs and
# the same verdicts and proofs, fresh-variable numbers included. Corpus files
# with many critical pairs; the debug run's dialogue lines are set aside.
set -u
bin=$1
root=$(cd "$(dirname "$0")/../.." && pwd)
corpus=$root/../shared/corpus/ari
cd "$root"
fail=0
strip() { grep -v -e '^\[send->\] ' -e '^\[<-recv\] ' -e '^\[stderr\] ' | sed -E 's/^Elapsed Time: +[0-9.]+ ms$/Elapsed Time/'; }
compare() {  # label, arguments...
  local label=$1
  shift
  local a b
  a=$("$bin" "$@" 2>&1 | strip)
  b=$("$bin" --debug "$@" 2>&1 | strip)
  if [ "$a" != "$b" ]; then
    echo "FAIL $label: output differs between the written-ahead and the strict dialogue"
    diff <(printf '%s\n' "$a") <(printf '%s\n' "$b") | head -20
    fail=1
  fi
}
for f in its-T2_minmax.t2_fixed.ari its-T2_array_init_assign.t2.ari its-T2_ex19.t2.ari; do
  # Without the shared corpus beside the repository there is nothing to compare.
  [ -f "$corpus/$f" ] || { echo "corpus file $f not found: skipped"; exit 77; }
done
compare "--cps minmax" --cps "$corpus/its-T2_minmax.t2_fixed.ari"
compare "--cps array_init_assign" --cps "$corpus/its-T2_array_init_assign.t2.ari"
compare "-m 4 array_init_assign" --seq -m 4 -t 60 "$corpus/its-T2_array_init_assign.t2.ari"
compare "-m 3 ex19" --seq -m 3 -t 60 "$corpus/its-T2_ex19.t2.ari"
exit $fail
