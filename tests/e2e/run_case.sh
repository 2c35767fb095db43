#!/usr/bin/env bash
# Runs the real binary on one end-to-end case and compares its standard
# output, standard error and exit status byte for byte.
#
# A case is a folder holding:
#   args      the command-line words after the program name (shell syntax)
#   stdout    expected standard output (missing: empty)
#   stderr    expected standard error (missing: empty)
#   status    expected exit status (missing: 0)
#   and the input files it names.
# Where a run may legitimately print one of several outputs (a concurrent
# analysis may pick any method that decides), the case holds stdout.alt1,
# stdout.alt2, ... instead of stdout and passes when the output equals any
# one of them.
# The case runs in a scratch copy of its folder, beside a link to the theory
# files, so paths in messages stay short. The number on the "Elapsed Time"
# line is masked.
set -u
bin=$1
case_dir=$2
root=$(cd "$(dirname "$0")/../.." && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cp -R "$case_dir"/. "$tmp"/
ln -s "$root/varnu-theories" "$tmp/varnu-theories"
cd "$tmp"
eval "set -- $(cat args)"
timeout 60 "$bin" "$@" >actual.stdout 2>actual.stderr </dev/null
status=$?
sed -i -E 's/^Elapsed Time: +[0-9]+\.[0-9]{2} ms$/Elapsed Time: <masked> ms/' actual.stdout
alts=$(ls stdout.alt* 2>/dev/null)
if [ ! -f stdout ] && [ -n "$alts" ]; then
  for alt in $alts; do
    if cmp -s "$alt" actual.stdout; then cp "$alt" stdout; break; fi
  done
  if [ ! -f stdout ]; then
    # No match: show the difference to the first alternative.
    echo "--- standard output matches none of:" $alts
    cp "$(echo "$alts" | head -1)" stdout
  fi
fi
[ -f stdout ] || : >stdout
[ -f stderr ] || : >stderr
expected_status=0
[ -f status ] && expected_status=$(cat status)
fail=0
if ! cmp -s stdout actual.stdout; then
  echo "--- standard output differs:"; diff stdout actual.stdout | head -40; fail=1
fi
if ! cmp -s stderr actual.stderr; then
  echo "--- standard error differs:"; diff stderr actual.stderr | head -40; fail=1
fi
if [ "$status" != "$expected_status" ]; then
  echo "--- exit status $status, expected $expected_status"; fail=1
fi
exit $fail
