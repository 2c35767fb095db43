#!/usr/bin/env bash
# No solver process may outlive varnu, however it ends: a normal end, a fatal
# error, the time limit, an interrupt. A stand-in "z3" first on the search
# path records its process id and then becomes the real z3 (or sleeps first,
# to keep the run busy while the time limit or the interrupt strikes), or the
# scripted solver of the unit tests following the replies in the file
# "script" (all but one solver when "first-real" exists).
set -u
bin=$1
root=$(cd "$(dirname "$0")/../.." && pwd)
real_z3=$(command -v z3) || { echo "z3 not installed"; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir "$tmp/bin"
scripted="$root/tests/unit/rewriting/fixtures/scripted-solver.sh"
cat >"$tmp/bin/z3" <<STUB
#!/bin/sh
echo \$\$ >>"$tmp/pids"
if [ -f "$tmp/slow" ]; then sleep 30; fi
if [ -f "$tmp/script" ]; then
  if [ ! -f "$tmp/first-real" ] || ! mkdir "$tmp/real-taken" 2>/dev/null; then
    exec sh "$scripted" "$tmp/script"
  fi
fi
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
  rm -rf pids slow script first-real real-taken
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

# The analysis stage itself, with the real orchestration: tasks blocked on
# their solvers' answers when the time limit or the interrupt strikes, or when
# a task fails.
hang_on_logic='success\nsuccess\n@hang\n'
for mode in "" "--seq"; do
  printf "$hang_on_logic" >script
  start=$(date +%s%N)
  PATH="$tmp/bin:$PATH" "$bin" $mode -t 1 ok.ari >out 2>&1
  status=$?
  took=$((($(date +%s%N) - start) / 1000000))
  check "time limit in the analysis $mode" 0 $status
  [ "$(cat out)" = "Timeout after 1 seconds." ] || { echo "FAIL time limit $mode: output"; cat out; fail=1; }
  [ $took -lt 4000 ] || { echo "FAIL time limit $mode: took $took ms"; fail=1; }

  printf "$hang_on_logic" >script
  PATH="$tmp/bin:$PATH" "$bin" $mode -t 60 ok.ari >/dev/null 2>&1 &
  pid=$!
  for _ in $(seq 50); do [ "$(wc -l 2>/dev/null <pids)" = 6 ] && break; sleep 0.1; done
  sleep 0.3
  kill -INT $pid
  wait $pid
  check "interrupt in the analysis $mode" 130 $?

  printf 'success\nsuccess\nno-such-logic\n' >script
  PATH="$tmp/bin:$PATH" "$bin" $mode ok.ari >out 2>err
  check "failing task $mode" 1 $?
  grep -q '^varnu: user error (Unexpected result from the SMT solver:$' err ||
    { echo "FAIL failing task $mode: message"; cat err; fail=1; }
  [ ! -s out ] || { echo "FAIL failing task $mode: output"; cat out; fail=1; }
done

# One real solver decides at once; the five others never answer "set-logic".
# Their tasks are cancelled through their solvers and the verdict comes
# without waiting for them.
printf "$hang_on_logic" >script
touch first-real
start=$(date +%s%N)
PATH="$tmp/bin:$PATH" "$bin" -t 60 ok.ari >out 2>&1
status=$?
took=$((($(date +%s%N) - start) / 1000000))
check "cancelled tasks" 0 $status
[ "$(head -n 1 out)" = YES ] || { echo "FAIL cancelled tasks: verdict"; cat out; fail=1; }
[ $took -lt 3000 ] || { echo "FAIL cancelled tasks: took $took ms"; fail=1; }

# Debug lines of six busy tasks may interleave line by line, never within a
# line, and nothing follows the timeout notice.
cat >busy.its <<'ITS'
(GOAL COMPLEXITY)
(STARTTERM (FUNCTIONSYMBOLS f))
(VAR x y)
(RULES
  f(x, y) -> g(x + 1, y) :|: x > 0 && y >= x
  g(x, y) -> f(x, y - 1)
  f(x, y) -> g(x, y) :|: x > 0
)
ITS
PATH="$tmp/bin:$PATH" "$bin" --its --debug -t 1 busy.its >out 2>&1
check "debug lines" 0 $?
[ "$(tail -n 1 out)" = "Timeout after 1 seconds." ] || { echo "FAIL debug lines: last line"; tail -n 3 out; fail=1; }
bad=$(head -n -1 out | grep -cvE '^\[(send->|<-recv)\] ([a-z]+|\(.*\))$|^\[stderr\] ')
[ "$bad" = 0 ] || { echo "FAIL debug lines: $bad broken lines"; head -n -1 out | grep -vE '^\[(send->|<-recv)\] ([a-z]+|\(.*\))$|^\[stderr\] ' | head -5; fail=1; }
[ "$(grep -c '^\[send->\] (set-logic QF_NIA)$' out)" = 6 ] || { echo "FAIL debug lines: set-logic count"; fail=1; }
exit $fail
