#!/bin/bash
# A stand-in for z3 that answers "unknown" to one chosen query and then never
# again as z3 would, run as:
#   bash z3-unknown-then-silent.sh Z3 PATTERN N MODE
# Every command goes to the real z3 (the program Z3) and its answer comes
# back, until the N-th query whose commands (those since "(push 1)") contain
# PATTERN reaches its "(check-sat)": that one is answered "unknown". Every
# query after it is never answered (MODE "hang": the stand-in stops reading
# and answering) or refused (MODE "error": each of its commands is answered
# with an error).
z3=$1 pattern=$2 n=$3 mode=$4
coproc Z3 { exec "$z3" -smt2 -in; }
query= seen=0 done=
while IFS= read -r cmd; do
  if [[ $cmd == "(push 1)" ]]; then query=; else query+="$cmd "; fi
  if [[ $done && $cmd == "(push 1)" || $done == silent ]]; then
    done=silent
    if [[ $mode == hang ]]; then exec sleep 600; fi
    printf '(error "the stand-in refuses this command")\n'
    continue
  fi
  printf '%s\n' "$cmd" >&"${Z3[1]}"
  IFS= read -r answer <&"${Z3[0]}" || exit 0
  if [[ $cmd == "(check-sat)" && $query == *"$pattern"* ]]; then
    seen=$((seen + 1))
    if [[ $seen == "$n" ]]; then
      answer=unknown
      done=1
    fi
  fi
  printf '%s\n' "$answer"
done
