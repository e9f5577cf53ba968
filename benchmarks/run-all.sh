#!/usr/bin/env bash
# run-all.sh [BUILD_DIR] [PROGRAM...]
#
# Runs the benchmark programs of a Release build (default build-bench; see
# docs/benchmarks.md for how to make it), one after the other, and prints the
# tables of docs/benchmarks.md: one row per benchmark with a figure, its
# yardstick, their ratio, its goal and whether the goal holds, and beside
# each program's rows the machine's load (the one-minute load average) as it
# started and ended; then the counters the documents quote beside it
# (benchtable.py's QUOTED). The JSON of each program and its output are kept in
# BUILD_DIR/bench-results/, and how long each program took in
# BUILD_DIR/bench-results/durations.txt (also printed on stderr at the end).
#
# PROGRAM names pick programs (e.g. bm_startup bm_session); all by default.
# A program that is missing or fails is reported in the table and the run
# goes on; the command ends with 1 when any did.
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
top=$(cd "$here/.." && pwd)
build=${1:-$top/build-bench}
[ "$#" -gt 0 ] && shift
build=$(cd "$build" 2>/dev/null && pwd) || { echo "run-all.sh: no build folder ${1:-build-bench}" >&2; exit 2; }
if grep -q '^TAVELO_SANITIZE:BOOL=ON' "$build/CMakeCache.txt" 2>/dev/null; then
    echo "run-all.sh: $build is a sanitizer build; the figures need a Release build" >&2
    exit 2
fi
grep -q '^CMAKE_BUILD_TYPE:STRING=Release' "$build/CMakeCache.txt" 2>/dev/null \
    || echo "run-all.sh: warning: $build is not a Release build" >&2

programs=("$@")
if [ "${#programs[@]}" -eq 0 ]; then
    programs=(bm_startup bm_resources bm_session bm_softphone bm_directory bm_contactspanel bm_callcenter
              bm_contacts bm_chathistory bm_chatformat bm_grid bm_avatars bm_sms)
fi
results="$build/bench-results"
mkdir -p "$results"
load() { cut -d' ' -f1 /proc/loadavg; }

status=0
rows=()
counters=()
durations=()
run_started=$(date +%s)
for program in "${programs[@]}"; do
    binary="$build/benchmarks/$program"
    if [ ! -x "$binary" ]; then
        rows+=("| \`$program\` | not built | | | | |")
        status=1
        continue
    fi
    before=$(load)
    started=$(date +%s)
    echo "run-all.sh: $program (load $before)" >&2
    "$binary" --benchmark_out="$results/$program.json" --benchmark_out_format=json \
        >"$results/$program.out" 2>"$results/$program.err"
    code=$?
    after=$(load)
    took=$(( $(date +%s) - started ))
    durations+=("$program $took s")
    echo "run-all.sh: $program took $took s (exit $code)" >&2
    [ "$code" -eq 0 ] || status=1
    mapfile -t lines < <(python3 "$here/benchtable.py" "$program" "$results/$program.json" "$before" "$after" "$code")
    rows+=("${lines[@]}")
    mapfile -t lines < <(python3 "$here/benchtable.py" --counters "$program" "$results/$program.json")
    counters+=("${lines[@]}")
done

durations+=("all $(( $(date +%s) - run_started )) s")
printf '%s\n' "${durations[@]}" >"$results/durations.txt"
printf 'run-all.sh: %s\n' "${durations[@]}" >&2

echo "| Benchmark | Figure | Yardstick | Ratio | Goal | Holds | Load (start, end) |"
echo "|---|---|---|---|---|---|---|"
printf '%s\n' "${rows[@]}"
echo
echo "| Benchmark | Counter | Value |"
echo "|---|---|---|"
[ "${#counters[@]}" -eq 0 ] || printf '%s\n' "${counters[@]}"
exit "$status"
