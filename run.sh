#!/usr/bin/env bash
# Installs what is missing, builds varnu in Release if needed, and runs it
# from the repository root (where it finds its theory files):
#   ./run.sh FILE [OPTIONS]
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
bash "$root/scripts/setup.sh" >&2
jobs=$(nproc 2>/dev/null || echo 2)
if [ ! -f "$root/build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=Release -DVARNU_TESTS=OFF >/dev/null
fi
if ! log=$(cmake --build "$root/build" --target varnu -j "$jobs" 2>&1); then
  printf '%s\n' "$log" >&2
  exit 1
fi
# Called from elsewhere, paths relative to where the user stands must still
# name the same files once we run from the root.
args=()
value_next=0
for a in "$@"; do
  if [ "$PWD" != "$root" ] && [ $value_next = 0 ] && [[ "$a" != -* && "$a" != /* && -e "$a" ]]; then
    a=$(realpath -s "$PWD/$a")
    # Inside the repository, keep the path short, as it would be typed at the root.
    case $a in "$root"/*) a=${a#"$root"/} ;; esac
  fi
  value_next=0
  case $a in -t|--timeout|-m|--method) value_next=1 ;; esac
  args+=("$a")
done
cd "$root"
exec "$root/build/varnu" "${args[@]}"
