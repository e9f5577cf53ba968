#!/usr/bin/env bash
# Installs what is missing, builds Tavelo and the PBX simulator, starts the
# simulator's demo company on 127.0.0.1 and then the client pointed at it.
# Log in as "demo@tavelo.test" with the password "demo". The simulator stops
# when the client exits.
#
# Usage: tools/setup/run-client.sh [--headless] [client arguments...]
# TAVELO_DEMO_PORT chooses the simulator's port (default 10005).
#
# The client needs a display (an X11 or Wayland session). --headless runs it
# inside a virtual X server (xvfb-run) instead, where nobody can see it: for
# scripted checks only.
#
# The demo client runs on settings and data of its own, in build/demo-home,
# pointed at this run's port on every run; its passwords stay in memory. The
# user's own settings, login profiles and keyring are neither read nor changed.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

headless=0
if [ "${1:-}" = "--headless" ]; then
  headless=1
  shift
fi
if [ "$headless" -eq 0 ] && [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  {
    echo "run-client: no display: neither DISPLAY nor WAYLAND_DISPLAY is set."
    echo "run-client: the client is a desktop program and needs one; run this from a desktop session"
    echo "run-client: (or over ssh -X), or pass --headless to run it unseen in a virtual X server."
  } >&2
  exit 1
fi

port=${TAVELO_DEMO_PORT:-10005}
case "$port" in
  ''|*[!0-9]*) echo "run-client: TAVELO_DEMO_PORT must be a port number" >&2; exit 2 ;;
esac

"$top/tools/setup/install-deps.sh"
build="$top/build"
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVELO_SANITIZE=OFF >/dev/null
ninja -C "$build" tavelo QtDumploaderClient pbxsim

# Test certificates for the simulator (made again when they expire within a
# day; never commit the keys).
certs="$build/demo-certs"
sh "$top/tools/pbxsim/make-test-certs.sh" "$certs"

# The demo's own settings, pointed at this run's port.
demo_home="$build/demo-home"
sh "$top/tools/setup/demo-settings.sh" "$demo_home/config/Drevo Systems/Tavelo.conf" "$port"

# The simulator, on 127.0.0.1 only; it prints a READY line once it listens.
sim_log=$(mktemp "${TMPDIR:-/tmp}/tavelo-pbxsim.XXXXXX")
"$build/tools/pbxsim/pbxsim" --port "$port" --cert "$certs/server.crt" --key "$certs/server.key" \
  --company "$top/tools/pbxsim/companies/demo.json" >"$sim_log" 2>&1 &
sim_pid=$!
stop_simulator() {
  if kill -0 "$sim_pid" 2>/dev/null; then
    kill "$sim_pid" 2>/dev/null || true
    wait "$sim_pid" 2>/dev/null || true
  fi
  rm -f "$sim_log"
}
trap stop_simulator EXIT
trap 'exit 130' INT TERM

for _ in $(seq 1 100); do
  if grep -q '^PBXSIM READY' "$sim_log"; then
    break
  fi
  if ! kill -0 "$sim_pid" 2>/dev/null; then
    echo "run-client: the PBX simulator did not start:" >&2
    cat "$sim_log" >&2
    exit 1
  fi
  sleep 0.2
done
if ! grep -q '^PBXSIM READY' "$sim_log"; then
  echo "run-client: the PBX simulator did not report ready" >&2
  exit 1
fi
echo "run-client: PBX simulator (demo company) on 127.0.0.1:$port; log in as demo@tavelo.test / demo"

client=(env XDG_CONFIG_HOME="$demo_home/config" XDG_DATA_HOME="$demo_home/data" XDG_CACHE_HOME="$demo_home/cache"
  TAVELO_EXTRA_CA_FILE="$certs/ca.crt" TAVELO_SECRET_STORE=memory "$build/app/tavelo" "$@")
status=0
if [ "$headless" -eq 1 ]; then
  echo "run-client: --headless: the client runs in a virtual X server (xvfb-run) and cannot be seen." >&2
  xvfb-run -a -s "-screen 0 1280x1024x24" "${client[@]}" || status=$?
else
  "${client[@]}" || status=$?
fi
exit "$status"
