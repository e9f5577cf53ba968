#!/usr/bin/env bash
# Installs what is missing, builds Tavelo with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs every test (and the benchmarks once).
#
#   run-tests.sh [--release] [--repeat N] [--beside] [CTEST ARGUMENTS...]
#
# --release   runs the suite on an optimised Release build without the
#             sanitizers instead (in build-release/), as a packager builds it:
#             a fast build meets orders of events a slow one hides.
# --repeat N  runs each test up to N times and stops a test at its first
#             failure (a test that failed once is a fault to find).
# --beside    keeps the machine busy as CI machines are: a second, full
#             build and test run of the same commit (a clone in
#             build-beside/, without the compiler cache) runs beside this
#             one and is stopped when this one ends; its output goes to
#             build-beside/log.
# Further arguments go to CTest (for example -R chat to run some tests).
# On fewer cores: taskset -c 0-7 bash tools/setup/run-tests.sh (the build
# and CTest take as many jobs as the cores they may use).
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
ctest_args=()
beside=0
release=0
while [ "$#" -gt 0 ]; do
    case "$1" in
    --release)
        release=1
        shift
        ;;
    --repeat)
        case "${2:-}" in ''|*[!0-9]*|0) echo "run-tests.sh: --repeat needs a count" >&2; exit 2 ;; esac
        ctest_args+=(--repeat "until-fail:$2")
        shift 2
        ;;
    --beside)
        beside=1
        shift
        ;;
    *)
        ctest_args+=("$1")
        shift
        ;;
    esac
done

"$top/tools/setup/install-deps.sh"
# The engines never include the windows (also checked at configure time and by CTest).
cmake -DTAVELO_SOURCE_DIR="$top" -P "$top/cmake/checklayers.cmake"

if [ "$beside" = 1 ]; then
    second="$top/build-beside"
    rm -rf "$second"
    mkdir -p "$second"
    git -C "$top" rev-parse HEAD >/dev/null
    git clone --quiet --local --no-hardlinks "$top" "$second/src"
    git -C "$second/src" checkout --quiet "$(git -C "$top" rev-parse HEAD)"
    mode=()
    [ "$release" = 0 ] || mode=(--release)
    setsid env CCACHE_DISABLE=1 bash "$second/src/tools/setup/run-tests.sh" ${mode[@]+"${mode[@]}"} >"$second/log" 2>&1 </dev/null &
    beside_pid=$!
    trap 'kill -TERM -- -"$beside_pid" 2>/dev/null || true' EXIT
    echo "run-tests.sh: a second build and test run goes on beside this one (build-beside/log)"
fi

if [ "$release" = 1 ]; then
    build="$top/build-release"
    configuration=(-DCMAKE_BUILD_TYPE=Release -DTAVELO_SANITIZE=OFF)
else
    build="$top/build-test"
    configuration=(-DCMAKE_BUILD_TYPE=Debug -DTAVELO_SANITIZE=ON)
fi
jobs=$(nproc)
cmake -S "$top" -B "$build" -G Ninja "${configuration[@]}" >/dev/null
ninja -C "$build" -j "$jobs"
cd "$build"
ctest --output-on-failure -j "$jobs" ${ctest_args[@]+"${ctest_args[@]}"}
