#!/usr/bin/env bash
# Installs what is missing, builds Tavelo and starts the client.
# Usage: tools/setup/run-client.sh [client arguments...]
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
"$top/tools/setup/install-deps.sh"
build="$top/build"
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVELO_SANITIZE=OFF >/dev/null
ninja -C "$build" tavelo QtDumploaderClient
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run-client: no display found; starting the client in a virtual X server (xvfb-run)." >&2
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$build/app/tavelo" "$@"
fi
exec "$build/app/tavelo" "$@"
