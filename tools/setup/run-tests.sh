#!/usr/bin/env bash
# Installs what is missing, builds Tavelo with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs every test (and the benchmarks once).
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
"$top/tools/setup/install-deps.sh"
# The engines never include the windows (also checked at configure time and by CTest).
cmake -DTAVELO_SOURCE_DIR="$top" -P "$top/cmake/checklayers.cmake"
build="$top/build-test"
jobs=$(nproc)
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTAVELO_SANITIZE=ON >/dev/null
ninja -C "$build" -j "$jobs"
cd "$build"
ctest --output-on-failure -j "$jobs" "$@"
