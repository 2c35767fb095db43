#!/usr/bin/env bash
# Installs what is missing, builds varnu with its tests and runs the whole suite.
set -euo pipefail
cd "$(dirname "$0")"
VARNU_NEED_TESTS=1 bash scripts/setup.sh
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DVARNU_TESTS=ON >/dev/null
cmake --build build -j "$jobs"
cd build
ctest --output-on-failure -j "$jobs" "$@"
