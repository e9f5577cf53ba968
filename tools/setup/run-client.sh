#!/usr/bin/env bash
# Installs what is missing, builds Tavelo and the PBX simulator, starts the
# simulator's demo company and its chat server (prosody) on 127.0.0.1 and
# then the client pointed at them. Log in as "demo@tavelo.test" with the
# password "demo". The simulator and the chat server stop when the client
# exits.
#
# Usage: tools/setup/run-client.sh [--headless] [client arguments...]
# TAVELO_DEMO_PORT chooses the simulator's port (default 10005),
# TAVELO_DEMO_CHAT_PORT the chat server's (default 15222).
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
chat_port=${TAVELO_DEMO_CHAT_PORT:-15222}
case "$chat_port" in
  ''|*[!0-9]*) echo "run-client: TAVELO_DEMO_CHAT_PORT must be a port number" >&2; exit 2 ;;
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
sh "$top/tools/setup/demo-settings.sh" "$demo_home/config/Drevo Systems/Tavelo.conf" "$port" "$chat_port"

# The demo company's chat server: the chat domain its configuration names
# ("jabberid"), one account per login account (extension, SIP secret),
# certificate from the same test CA, on 127.0.0.1 only.
company="$top/tools/pbxsim/companies/demo.json"
domain=$(jq -r '[.. | objects | select(.name? == "jabberid") | .value][0] // empty' "$company")
mapfile -t chat_accounts < <(jq -r '.accounts[] | "\(.tenant // "")\(.extension)=\(.secret)"' "$company")
bash "$top/tools/prosody/run-prosody.sh" "$build/demo-chat" "$chat_port" "$domain" "$certs" "${chat_accounts[@]}" \
  >/dev/null 2>&1 &
chat_pid=$!

# The simulator, on 127.0.0.1 only; it prints a READY line once it listens.
sim_log=$(mktemp "${TMPDIR:-/tmp}/tavelo-pbxsim.XXXXXX")
"$build/tools/pbxsim/pbxsim" --port "$port" --cert "$certs/server.crt" --key "$certs/server.key" \
  --company "$top/tools/pbxsim/companies/demo.json" >"$sim_log" 2>&1 &
sim_pid=$!
stop_simulator() {
  for pid in "$sim_pid" "$chat_pid"; do
    if kill -0 "$pid" 2>/dev/null; then
      kill "$pid" 2>/dev/null || true
      wait "$pid" 2>/dev/null || true
    fi
  done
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
for _ in $(seq 1 100); do
  if (exec 3<>"/dev/tcp/127.0.0.1/$chat_port") 2>/dev/null; then
    break
  fi
  if ! kill -0 "$chat_pid" 2>/dev/null; then
    echo "run-client: the chat server did not start (log in $build/demo-chat); the client runs without chat" >&2
    break
  fi
  sleep 0.1
done
echo "run-client: PBX simulator (demo company) on 127.0.0.1:$port, chat ($domain) on 127.0.0.1:$chat_port;"
echo "run-client: log in as demo@tavelo.test / demo"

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
