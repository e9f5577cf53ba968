#!/usr/bin/env bash
# Installs what is missing, builds Tavelo and the PBX simulator, starts the
# demo company's servers on 127.0.0.1 (the PBX simulator, its chat server
# prosody and its SIP registrar kamailio, through tools/setup/run-peers.sh)
# and then the client pointed at them. Log in as "demo@tavelo.test" with the
# password "demo". The servers stop when the client exits or on Ctrl-C.
#
# Usage: tools/setup/run-client.sh [--headless] [--first-start] [client arguments...]
# TAVELO_DEMO_PORT, TAVELO_DEMO_CHAT_PORT and TAVELO_DEMO_SIP_PORT choose the
# preferred ports (default 10005, 15222, 15060); a port in use is replaced by
# a free one.
#
# The client needs a display (an X11 or Wayland session). --headless runs it
# inside a virtual X server (xvfb-run) instead, where nobody can see it: for
# scripted checks only.
#
# The demo client runs on settings and data of its own, in build/demo-home,
# pointed at this run's port on every run; its passwords stay in memory. The
# user's own settings, login profiles and keyring are neither read nor changed.
#
# --first-start runs the client as on a computer where it never ran: on
# settings and data emptied at every run (build/first-start-home) that hold
# only this run's PBX port, so it shows the end-user agreement and then the
# profile wizard, whose test login goes to the demo PBX.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

headless=0
first_start=0
while [ "$#" -gt 0 ]; do
  case "$1" in
    --headless) headless=1 ;;
    --first-start) first_start=1 ;;
    *) break ;;
  esac
  shift
done
if [ "$headless" -eq 0 ] && [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  {
    echo "run-client: no display: neither DISPLAY nor WAYLAND_DISPLAY is set."
    echo "run-client: the client is a desktop program and needs one; run this from a desktop session"
    echo "run-client: (or over ssh -X), or pass --headless to run it unseen in a virtual X server."
  } >&2
  exit 1
fi

"$top/tools/setup/install-deps.sh"
build="$top/build"
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVELO_SANITIZE=OFF >/dev/null
ninja -C "$build" tavelo QtDumploaderClient pbxsim

# The demo company's three servers: the PBX simulator, its chat server and
# its SIP registrar, on free ports of 127.0.0.1 (tools/setup/run-peers.sh).
state="$build/demo-peers"
peers_log="$build/demo-peers.log"
rm -f "$state/peers.env"
bash "$top/tools/setup/run-peers.sh" "$build" "$state" >"$peers_log" 2>&1 &
peers_pid=$!
stop_peers() {
  if kill -0 "$peers_pid" 2>/dev/null; then
    kill "$peers_pid" 2>/dev/null || true
    wait "$peers_pid" 2>/dev/null || true
  fi
}
trap stop_peers EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
for _ in $(seq 1 300); do
  if [ -f "$state/peers.env" ]; then
    break
  fi
  if ! kill -0 "$peers_pid" 2>/dev/null; then
    echo "run-client: the demo servers did not start:" >&2
    cat "$peers_log" >&2
    exit 1
  fi
  sleep 0.2
done
if [ ! -f "$state/peers.env" ]; then
  echo "run-client: the demo servers did not report ready within 60 s ($peers_log)" >&2
  exit 1
fi
# shellcheck disable=SC1091
. "$state/peers.env"
grep '^run-peers:' "$peers_log" | sed 's/^run-peers/run-client/'

if [ "$first_start" -eq 1 ]; then
  # A first start: nothing but the port of this run's PBX.
  demo_home="$build/first-start-home"
  rm -rf "$demo_home"
  mkdir -p "$demo_home/config/Drevo Systems"
  printf '[General]\nqnproxy_port=%s\nchat_server_port=%s\n' "$PBX_PORT" "$CHAT_PORT" \
    >"$demo_home/config/Drevo Systems/Tavelo.conf"
  echo "run-client: first start: accept the agreement, then give the wizard demo@tavelo.test / demo"
  echo "run-client: and the login server localhost (its Advanced tab: the demo domain has no DNS record)"
else
  # The demo's own settings, pointed at this run's servers.
  demo_home="$build/demo-home"
  sh "$top/tools/setup/demo-settings.sh" "$demo_home/config/Drevo Systems/Tavelo.conf" "$PBX_PORT" "$CHAT_PORT"
  echo "run-client: log in as demo@tavelo.test / demo (colleagues: zoe.obrien@tavelo.test / zoe, emma.popescu@tavelo.test / emma)"
fi

client=(env XDG_CONFIG_HOME="$demo_home/config" XDG_DATA_HOME="$demo_home/data" XDG_CACHE_HOME="$demo_home/cache"
  TAVELO_EXTRA_CA_FILE="$CA_FILE" TAVELO_SECRET_STORE=memory "$build/app/tavelo" "$@")
status=0
if [ "$headless" -eq 1 ]; then
  echo "run-client: --headless: the client runs in a virtual X server (xvfb-run) and cannot be seen." >&2
  xvfb-run -a -s "-screen 0 1280x1024x24" "${client[@]}" || status=$?
else
  "${client[@]}" || status=$?
fi
exit "$status"
