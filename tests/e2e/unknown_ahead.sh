#!/usr/bin/env bash
# An "unknown" ends a computation at once, whatever it wrote ahead: with a
# stand-in z3 that answers "unknown" to one query and never answers (or
# refuses) any query after it, the default run, --seq and --cps give exactly
# what the strict dialogue of --debug gives, and about as fast.
set -u
bin=$1
root=$(cd "$(dirname "$0")/../.." && pwd)
real_z3=$(command -v z3) || { echo "z3 not installed"; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir "$tmp/bin"
ln -s "$root/varnu-theories" "$tmp/varnu-theories"
# Three overlapping rules: the critical-pair checks come in a known order.
cat >"$tmp/pairs.ari" <<'ARI'
(format LCTRS :logic QF_LIA)
(fun f 1 :sort (Int Int))
(rule (f x) 1 :guard (> x 1111))
(rule (f x) 2 :guard (> x 2222))
(rule (f x) 3 :guard (> x 3333))
ARI
# Critical pairs joined only by rewriting: the validity queries of the rule
# steps come after every critical-pair check, and a term has two redexes.
cat >"$tmp/steps.ari" <<'ARI'
(format LCTRS :logic QF_LIA)
(fun f 2 :sort (Int Int Int))
(fun g 1 :sort (Int Int))
(fun h 2 :sort (Int Int Int))
(rule (f x y) (h (g x) (g y)) :guard (and (> x 0) (> y 0)))
(rule (f x y) (h (g x) y) :guard (and (> x 0) (> y 0)))
(rule (g x) x :guard (> x 0))
ARI
cd "$tmp"
fail=0
strip() { grep -v -e '^\[send->\] ' -e '^\[<-recv\] ' -e '^\[stderr\] ' | sed -E 's/^Elapsed Time: +[0-9.]+ ms$/Elapsed Time/'; }
now_ms() { echo $(($(date +%s%N) / 1000000)); }
# label, pattern, n, file, varnu arguments...
compare() {
  local label=$1 pattern=$2 n=$3 file=$4
  shift 4
  for mode in hang error; do
    cat >bin/z3 <<STUB
#!/bin/sh
exec bash "$root/tests/e2e/z3-unknown-then-silent.sh" "$real_z3" "$pattern" "$n" "$mode"
STUB
    chmod +x bin/z3
    local t0 t1 t2
    t0=$(now_ms)
    PATH="$tmp/bin:$PATH" timeout 20 "$bin" --debug "$@" "$file" >strict.out 2>strict.err
    local strict_status=$?
    t1=$(now_ms)
    PATH="$tmp/bin:$PATH" timeout 20 "$bin" "$@" "$file" >ahead.out 2>ahead.err
    local ahead_status=$?
    t2=$(now_ms)
    local what="$label ($mode)"
    if [ "$(strip <ahead.out)" != "$(strip <strict.out)" ]; then
      echo "FAIL $what: standard output differs from the strict dialogue's"
      diff <(strip <strict.out) <(strip <ahead.out) | head -20
      fail=1
    fi
    if ! cmp -s strict.err ahead.err; then
      echo "FAIL $what: standard error differs from the strict dialogue's"
      diff strict.err ahead.err | head -10
      fail=1
    fi
    [ "$ahead_status" = "$strict_status" ] ||
      { echo "FAIL $what: exit status $ahead_status, strict $strict_status"; fail=1; }
    [ $((t2 - t1)) -le $((t1 - t0 + 1000)) ] ||
      { echo "FAIL $what: took $((t2 - t1)) ms, the strict dialogue $((t1 - t0)) ms"; fail=1; }
    # The stand-in must have been met, or the case shows nothing.
    grep -qx 'MAYBE' strict.out || grep -q 'Could not deduce' strict.err ||
      { echo "FAIL $what: the strict run was not undecided"; cat strict.out strict.err | strip | head; fail=1; }
  done
}
# The first critical-pair check is answered "unknown", the ones after it never.
compare "critical pairs, default" "" 1 pairs.ari -t 10
compare "critical pairs, --seq" "" 1 pairs.ari --seq -t 10
compare "critical pairs, --cps" "" 1 pairs.ari --cps
# A later check, so that checks before it were written ahead as well.
compare "second critical pair, --cps" "2222" 1 pairs.ari --cps
# The second validity query of a rule step, written together with a third.
compare "rule steps, -m 3" "(not (=>" 2 steps.ari --seq -m 3 -t 10
compare "rule steps, default" "(not (=>" 2 steps.ari -t 10
exit $fail
