#!/usr/bin/env bash
# Installs what is missing, builds Tavelo and the PBX simulator, starts the
# simulator's demo company on 127.0.0.1 and then the client pointed at it.
# Log in as "demo@tavelo.test" with the password "demo". The simulator stops
# when the client exits.
#
# Usage: tools/setup/run-client.sh [client arguments...]
# TAVELO_DEMO_PORT chooses the simulator's port (default 10005).
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
"$top/tools/setup/install-deps.sh"
build="$top/build"
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVELO_SANITIZE=OFF >/dev/null
ninja -C "$build" tavelo QtDumploaderClient pbxsim

# Test certificates for the simulator (made once; never commit the keys).
certs="$build/demo-certs"
sh "$top/tools/pbxsim/make-test-certs.sh" "$certs"

port=${TAVELO_DEMO_PORT:-10005}
case "$port" in
  ''|*[!0-9]*) echo "run-client: TAVELO_DEMO_PORT must be a port number" >&2; exit 2 ;;
esac

# The client's settings: pointed at the simulator only when no login or
# profile has been set up yet, so an existing configuration is left alone.
config_dir="${XDG_CONFIG_HOME:-$HOME/.config}/Drevo Systems"
config="$config_dir/Tavelo.conf"
if [ ! -f "$config" ] || ! grep -qE '^(login_email=.+|\[profiles(/|%2F|\]))' "$config"; then
  mkdir -p "$config_dir"
  ca=${certs//\\/\\\\}
  ca=${ca//\"/\\\"}
  {
    echo
    echo "[General]"
    echo "login_email=demo@tavelo.test"
    echo "login_server=localhost"
    echo "qnproxy_port=$port"
    echo "extra_ca_certificates=\"$ca/ca.crt\""
    echo "eula_accepted=1"
  } >>"$config"
  echo "run-client: settings for the demo company written to $config"
fi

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

status=0
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run-client: no display found; starting the client in a virtual X server (xvfb-run)." >&2
  xvfb-run -a -s "-screen 0 1280x1024x24" "$build/app/tavelo" "$@" || status=$?
else
  "$build/app/tavelo" "$@" || status=$?
fi
exit "$status"
