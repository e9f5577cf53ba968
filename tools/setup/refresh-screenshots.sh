#!/usr/bin/env bash
# refresh-screenshots.sh [BUILD_DIR]
#
# Makes the README's pictures again: runs the main road end-to-end test
# (tests/e2e/tst_mainroad.cpp, one day against the demo company's servers)
# on a virtual X server of its own and copies its pictures of the main
# window, a connected call window and the chat window to docs/screenshots/.
# BUILD_DIR is a configured test build (default: build-test, as
# tools/setup/run-tests.sh makes it); the test program is built first.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=${1:-$root/build-test}
case "$build" in /*) ;; *) build="$PWD/$build" ;; esac

if [ ! -f "$build/CTestTestfile.cmake" ]; then
  echo "refresh-screenshots: $build is no configured test build; make one with: bash tools/setup/run-tests.sh" >&2
  exit 1
fi
for tool in Xvfb ninja ctest; do
  command -v "$tool" >/dev/null 2>&1 || { echo "refresh-screenshots: $tool is missing (tools/setup/install-deps.sh installs it)" >&2; exit 1; }
done

ninja -C "$build" tst_e2e_mainroad
pictures=(main-window call-window chat-window)
# Pictures of an earlier run must not pass for this run's.
for name in "${pictures[@]}"; do
  rm -f "$build/screenshots/$name-xcb.png"
done
(cd "$build" && ctest -R '^e2e_mainroad_xvfb$' --output-on-failure)

mkdir -p "$root/docs/screenshots"
for name in "${pictures[@]}"; do
  picture="$build/screenshots/$name-xcb.png"
  [ -s "$picture" ] || { echo "refresh-screenshots: the run left no $name picture" >&2; exit 1; }
  cp "$picture" "$root/docs/screenshots/$name.png"
  echo "docs/screenshots/$name.png"
done
