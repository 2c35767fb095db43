#!/usr/bin/env bash
# No solver process may outlive varnu, however it ends: a normal end, a fatal
# error, the time limit, an interrupt. A stand-in "z3" first on the search
# path records its process id and then becomes the real z3 (or sleeps first,
# to keep the run busy while the time limit or the interrupt strikes).
set -u
bin=$1
root=$(cd "$(dirname "$0")/../.." && pwd)
real_z3=$(command -v z3) || { echo "z3 not installed"; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir "$tmp/bin"
cat >"$tmp/bin/z3" <<STUB
#!/bin/sh
echo \$\$ >>"$tmp/pids"
if [ -f "$tmp/slow" ]; then sleep 30; fi
exec "$real_z3" "\$@"
STUB
chmod +x "$tmp/bin/z3"
ln -s "$root/varnu-theories" "$tmp/varnu-theories"
cat >"$tmp/ok.ari" <<'ARI'
(format LCTRS :logic QF_LIA)
(fun f 1 :sort (Int Int))
(rule (f x) x :guard (> x 0))
ARI
cat >"$tmp/bad.ari" <<'ARI'
(format LCTRS :logic QF_LIA)
(fun f 1 :sort (Int Int))
(rule (f x) (> x 0))
ARI
cd "$tmp"
fail=0
check() {  # name, expected status, actual status
  local alive=""
  if [ -f pids ]; then
    for p in $(cat pids); do
      kill -0 "$p" 2>/dev/null && alive="$alive $p"
    done
  fi
  [ -s pids ] || { echo "FAIL $1: no solver was started"; fail=1; }
  [ -z "$alive" ] || { echo "FAIL $1: solver processes still alive:$alive"; fail=1; }
  [ "$2" = "$3" ] || { echo "FAIL $1: exit status $3, expected $2"; fail=1; }
  rm -f pids slow
}

# Each method has a solver of its own: six without -m, two for -m 5, one
# otherwise (an invalid number included).
for m in "" "-m 5" "-m 2" "-m 7"; do
  case $m in "") want=6 ;; "-m 5") want=2 ;; *) want=1 ;; esac
  PATH="$tmp/bin:$PATH" "$bin" $m ok.ari >/dev/null 2>&1
  status=$?
  started=$(wc -l <pids)
  [ "$started" = "$want" ] || { echo "FAIL solver count for '$m': $started started, expected $want"; fail=1; }
  case $m in "-m 7") check "invalid method" 1 $status ;; *) check "normal end $m" 0 $status ;; esac
done
PATH="$tmp/bin:$PATH" "$bin" --cps ok.ari >/dev/null 2>&1
check "critical-pair mode" 0 $?
PATH="$tmp/bin:$PATH" "$bin" bad.ari >/dev/null 2>&1
check "fatal error" 1 $?
touch slow
PATH="$tmp/bin:$PATH" "$bin" -t 1 ok.ari >out 2>&1
check "time limit" 0 $?
grep -qx 'Timeout after 1 seconds.' out || { echo "FAIL time limit: no notice"; cat out; fail=1; }
touch slow
PATH="$tmp/bin:$PATH" "$bin" -t 60 ok.ari >/dev/null 2>&1 &
pid=$!
for _ in $(seq 50); do [ -s pids ] && break; sleep 0.1; done
sleep 0.3
kill -INT $pid
wait $pid
status=$?
check "interrupt" 130 $status
exit $fail
