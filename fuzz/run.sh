#!/usr/bin/env bash
# Builds the fuzz targets with clang in their own build folder and runs each
# on its seed corpus for a fixed time (30 s unless TAVELO_FUZZ_SECONDS says
# otherwise). Fails when a target crashes, leaks, times out or finds an input
# that breaks one of its checks; the input is kept in <build>/artifacts.
#
#   fuzz/run.sh                      every target, 30 s each
#   TAVELO_FUZZ_SECONDS=3600 fuzz/run.sh json_roundtrip   one target, an hour
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="${TAVELO_FUZZ_BUILD_DIR:-$top/build-fuzz}"
seconds="${TAVELO_FUZZ_SECONDS:-30}"
jobs="${TAVELO_FUZZ_JOBS:-$(nproc)}"
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  targets=(line_dispatch directory json_roundtrip decode_password dragged_users format_time vcard ipc_request
           shared_config offered_file_name chat_page polycom_request sennheiser_message dialer_csv
           directory_line flat_json_line)
fi

cc=$(command -v clang-14 || command -v clang || true)
cxx=$(command -v clang++-14 || command -v clang++ || true)
if [ -z "$cc" ] || [ -z "$cxx" ]; then
  echo "fuzz/run.sh: clang is not installed (Debian packages clang-14 and libclang-rt-14-dev)" >&2
  exit 1
fi

CC="$cc" CXX="$cxx" cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTAVELO_SANITIZE=ON -DTAVELO_BUILD_FUZZERS=ON -DTAVELO_BUILD_BENCHMARKS=OFF >/dev/null
ninja -C "$build" -j "$jobs" fuzzers

export QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software
export ASAN_OPTIONS="abort_on_error=1:detect_odr_violation=0:${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}"

failed=()
for target in "${targets[@]}"; do
  program="$build/fuzz/fuzz_$target"
  seeds="$top/fuzz/corpus/$target"
  work="$build/corpus/$target"
  artifacts="$build/artifacts/$target"
  if [ ! -x "$program" ] || [ ! -d "$seeds" ]; then
    echo "fuzz/run.sh: no target or seed corpus named $target" >&2
    exit 1
  fi
  mkdir -p "$work" "$artifacts"
  leaks=1
  case "$target" in
    # The session keeps its singletons, and Qt and fontconfig their caches,
    # from one input to the next and until the process ends.
    line_dispatch|directory|ipc_request) leaks=0 ;;
  esac
  echo "== fuzz_$target for ${seconds} s"
  # New inputs go to the work corpus; the committed seeds are only read.
  if ! ASAN_OPTIONS="detect_leaks=$leaks:$ASAN_OPTIONS" "$program" -max_total_time="$seconds" -timeout=20 \
       -rss_limit_mb=4096 -detect_leaks="$leaks" -print_final_stats=1 -artifact_prefix="$artifacts/" \
       "$work" "$seeds"; then
    failed+=("$target")
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz/run.sh: failing targets: ${failed[*]} (inputs in $build/artifacts)" >&2
  exit 1
fi
echo "fuzz/run.sh: every target ran ${seconds} s without a fault"
