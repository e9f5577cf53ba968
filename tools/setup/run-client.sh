#!/usr/bin/env bash
# Installs what is missing, builds Tavelo and the PBX simulator, starts the
# demo company's servers on 127.0.0.1 (the PBX simulator, its chat server
# prosody and its SIP registrar kamailio, through tools/setup/run-peers.sh)
# and then the client pointed at them. Log in as "demo@tavelo.test" with the
# password "demo". The servers stop when the client exits or on Ctrl-C.
#
# Usage: tools/setup/run-client.sh [--headless] [--first-start | --as NAME] [client arguments...]
# TAVELO_DEMO_PORT, TAVELO_DEMO_CHAT_PORT and TAVELO_DEMO_SIP_PORT choose the
# preferred ports (default 10005, 15222, 15060); a port in use is replaced by
# a free one.
#
# --as NAME starts one more client against the servers of the demo that is
# running, logged in as that colleague (for example --as zoe for
# zoe.obrien@tavelo.test), with settings and data of its own.
#
# The client needs a display (an X11 or Wayland session that answers).
# --headless runs it inside a virtual X server (xvfb-run) instead, where
# nobody can see it: for scripted checks only.
#
# Each demo run has a state folder of its own (build/demo-peers, then
# build/demo-peers-2 for a run started beside it, ...) and the demo client
# runs on settings and data of its own (build/demo-home, build/demo-home-2,
# build/demo-home-NAME for --as NAME), pointed at that run's servers; its
# passwords stay in memory. The user's own settings, login profiles and
# keyring are neither read nor changed. tools/setup/demo-client.sh does the
# running; this script prepares it.
#
# --first-start runs the client as on a computer where it never ran: on
# settings and data emptied at every run (build/first-start-home) that hold
# only this run's PBX port, so it shows the end-user agreement and then the
# profile wizard, whose test login goes to the demo PBX.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

# Options and display first: nothing is installed or built for a run that cannot show its client.
bash "$top/tools/setup/demo-client.sh" --check "$@"
"$top/tools/setup/install-deps.sh"
build="$top/build"
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVELO_SANITIZE=OFF >/dev/null
ninja -C "$build" tavelo QtDumploaderClient pbxsim
exec bash "$top/tools/setup/demo-client.sh" "$build" "$@"
