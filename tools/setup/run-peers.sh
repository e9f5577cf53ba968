#!/usr/bin/env bash
# run-peers.sh BUILD_DIR STATE_DIR [COMPANY_FILE]
#
# Starts the servers a Tavelo client talks to, for one company file of the
# PBX simulator, all on 127.0.0.1 only:
#   - the PBX simulator (BUILD_DIR/tools/pbxsim/pbxsim), the PBX proxy service
#     and its Online Self Care portal (HTTPS, on a free port the system picks);
#   - prosody, the company's chat server (tools/prosody/run-prosody.sh), with
#     one account per login account of the company (extension, SIP secret);
#   - kamailio, the company's SIP registrar and proxy
#     (tools/kamailio/run-kamailio.sh), with the same accounts; as the PBX's
#     SIP server it reports each call between two users to the simulator,
#     which announces the call's channels and the users' states as for any
#     call, and names the callee's channel in the INVITE ("x-tavelo-id:");
#     it tells the simulator which users' phones are registered too, so the
#     directory shows those colleagues free and the others unavailable;
#   - the conference rooms' SIP end (sipp answering every call and sending
#     its sound back, tools/kamailio/room-uas.xml), where kamailio sends the
#     calls to the company's room
#     numbers, as a PBX answers its rooms; the simulator puts the caller into
#     the room's conference.
# The simulator serves the company with its SIP server pointed at this run's
# kamailio. COMPANY_FILE defaults to tools/pbxsim/companies/demo.json.
#
# Ports: TAVELO_DEMO_PORT (PBX, default 10005), TAVELO_DEMO_CHAT_PORT (chat,
# default 15222) and TAVELO_DEMO_SIP_PORT (SIP over UDP and TCP, default
# 15060; TLS on the next free port) are taken when free; a port that is in
# use is replaced by the next free one, so a second run or another program
# on the default port does not stop it. A server counts as up only once it
# holds its ports itself (another program may take a port found free before
# the server binds it); one that finds a port taken is started again on the
# next free ports.
#
# Once every server is up, STATE_DIR/peers.env holds the ports and files of
# this run (PBX_PORT, PBX_CONTROL_PORT, CHAT_PORT, CHAT_DOMAIN, SIP_PORT,
# SIP_TLS_PORT, CA_FILE, COMPANY_FILE, PORTAL_PORT) and the line "PEERS READY"
# is printed.
# The script then waits; SIGTERM, SIGINT (Ctrl-C) or the end of any one
# server stops them all, and the script ends once none of their processes is
# left. The test certificates (STATE_DIR/certs) are made
# again when they expire within a day.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

if [ "$#" -lt 2 ] || [ "$#" -gt 3 ]; then
  echo "usage: $0 BUILD_DIR STATE_DIR [COMPANY_FILE]" >&2
  exit 2
fi
build=$1
state=$2
company=${3:-$top/tools/pbxsim/companies/demo.json}
say() { echo "run-peers: $*" >&2; }

for tool in jq prosody kamailio sipp; do
  command -v "$tool" >/dev/null 2>&1 || { say "$tool is not installed (run tools/setup/install-deps.sh)"; exit 1; }
done
[ -x "$build/tools/pbxsim/pbxsim" ] || { say "no PBX simulator in $build (ninja -C $build pbxsim)"; exit 1; }
[ -f "$company" ] || { say "no company file $company"; exit 1; }
jq -e '.accounts | length > 0' "$company" >/dev/null 2>&1 || { say "$company has no accounts"; exit 1; }

check_port() {
  case "$2" in
    '' | *[!0-9]*) say "$1 must be a port number, not '$2'"; exit 2 ;;
  esac
  if [ "$2" -lt 1 ] || [ "$2" -gt 65535 ]; then
    say "$1 must be between 1 and 65535"
    exit 2
  fi
}
pbx_wanted=${TAVELO_DEMO_PORT:-10005}
chat_wanted=${TAVELO_DEMO_CHAT_PORT:-15222}
sip_wanted=${TAVELO_DEMO_SIP_PORT:-15060}
check_port TAVELO_DEMO_PORT "$pbx_wanted"
check_port TAVELO_DEMO_CHAT_PORT "$chat_wanted"
check_port TAVELO_DEMO_SIP_PORT "$sip_wanted"

# A port is in use when this run's servers could not listen on it: a TCP
# listener with SO_REUSEADDR (as every server here binds) or a UDP socket
# cannot bind to 127.0.0.1 on it. A port held only by TIME_WAIT rows of an
# earlier run's connections is free (the kernel lets such a listener in);
# one held by a TIME_WAIT row of a client connection is not. Without python3
# the kernel's tables decide, and any row counts. Ports handed out by this
# run count as used.
taken=" "
in_use() {
  local hex
  case "$taken" in *" $1 "*) return 0 ;; esac
  if command -v python3 >/dev/null 2>&1; then
    ! python3 -c '
import socket, sys
port = int(sys.argv[1])
for kind in (socket.SOCK_STREAM, socket.SOCK_DGRAM):
    probe = socket.socket(socket.AF_INET, kind)
    if kind == socket.SOCK_STREAM:
        probe.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    try:
        probe.bind(("127.0.0.1", port))
        if kind == socket.SOCK_STREAM:
            probe.listen(1)
    except OSError:
        sys.exit(1)
    finally:
        probe.close()
' "$1"
    return
  fi
  hex=$(printf ':%04X' "$1")
  # awk reads every table to its end (an early exit would break the pipe).
  cat /proc/net/tcp /proc/net/tcp6 /proc/net/udp /proc/net/udp6 2>/dev/null |
    awk -v port="$hex" 'substr($2, length($2) - 4) == port { found = 1 } END { exit !found }'
}
# free_port VAR PORT: sets VAR to PORT, or to the next port that is free.
free_port() {
  local port=$2
  while in_use "$port"; do
    port=$((port + 1))
    if [ "$port" -gt 65535 ]; then
      port=20000
    fi
  done
  taken="$taken$port "
  printf -v "$1" '%s' "$port"
}
free_port pbx_port "$pbx_wanted"
free_port chat_port "$chat_wanted"
free_port sip_port "$sip_wanted"
free_port sip_tls_port $((sip_port + 1))
# The SIP server takes the simulator's requests on a port of its own
# (loopback UDP); it reports the calls it carries to the simulator on a port
# the simulator has the system choose.
free_port sip_rpc_port $((sip_tls_port + 1))
# The conference rooms' SIP end and its sound.
free_port rooms_port $((sip_rpc_port + 1))
free_port rooms_media_port $((rooms_port + 1))
for pair in "PBX:$pbx_wanted:$pbx_port" "chat:$chat_wanted:$chat_port" "SIP:$sip_wanted:$sip_port"; do
  IFS=: read -r what wanted got <<<"$pair"
  [ "$wanted" = "$got" ] || say "the $what port $wanted is in use; this run takes $got"
done

mkdir -p "$state"
rm -f "$state/peers.env"
certs="$state/certs"
sh "$top/tools/pbxsim/make-test-certs.sh" "$certs" >/dev/null

run_company="$state/company.json"
# This run's copy of the company: its SIP server is this run's kamailio.
write_company() {
  jq --argjson udp "$sip_port" --argjson tls "$sip_tls_port" \
    '.directory.config.sip_config = ((.directory.config.sip_config // {}) +
       {server: "127.0.0.1", udp_port: $udp, tcp_port: $udp, tls_port: $tls, external: 0})' \
    "$company" >"$run_company"
}
write_company
domain=$(jq -r '[.. | objects | select(.name? == "jabberid") | .value][0] // empty' "$run_company")
[ -n "$domain" ] || domain=tavelo.test
mapfile -t chat_accounts < <(jq -r '.accounts[] | select(.extension != null and .secret != null)
                                    | "\(.tenant // "")\(.extension)=\(.secret)"' "$run_company")

# The live processes of a process group (a zombie has ended already).
group_members() {
  # /proc/PID/stat is "PID (NAME) STATE PPID PGRP ..."; the name may hold blanks.
  cat /proc/[0-9]*/stat 2>/dev/null |
    awk -v group="$1" '{ pid = $1; sub(/^.*\) /, ""); if ($3 == group && $1 != "Z") print pid }'
}
# holds PGID tcp|udp PORT...: whether processes of the group PGID hold each
# port themselves, a listening TCP socket or a UDP socket on it. A port that
# merely accepts or answers may be another program's: one found free may be
# taken by anybody before a server binds it.
holds() {
  local group=$1 proto=$2 tables sockets port inodes inode found pid
  shift 2
  case "$proto" in
    tcp) tables="/proc/net/tcp /proc/net/tcp6" ;;
    *) tables="/proc/net/udp /proc/net/udp6" ;;
  esac
  sockets=" "
  for pid in $(group_members "$group"); do
    sockets="$sockets$(ls -l "/proc/$pid/fd" 2>/dev/null | sed -n 's/.*socket:\[\([0-9]*\)\].*/\1/p' | tr '\n' ' ')"
  done
  [ "$sockets" != " " ] || return 1
  for port in "$@"; do
    # shellcheck disable=SC2086 # the tables are two file names
    inodes=$(cat $tables 2>/dev/null | awk -v port="$(printf ':%04X' "$port")" -v proto="$proto" \
      'substr($2, length($2) - 4) == port && (proto != "tcp" || $4 == "0A") { print $10 }')
    found=0
    for inode in $inodes; do
      case "$sockets" in *" $inode "*) found=1 ;; esac
    done
    [ "$found" = 1 ] || return 1
  done
}

# Each server runs in a process group of its own (setsid), so the script can
# end a server together with the processes it forked (kamailio's workers),
# and a server that signals its own group as it shuts down reaches only
# itself. Each *_pid names a running server's group (empty when none runs).
chat_pid='' rooms_pid='' sim_pid='' sip_pid=''
# stop_groups PID...: ends these servers with the processes they forked:
# SIGTERM to each group, SIGKILL to what is left of a group after five
# seconds (a worker still starting up can miss the request); it returns once
# none of their processes is left, so that their ports are free and nothing
# of this run runs on after the script.
stop_groups() {
  local pid left round
  for pid in "$@"; do
    kill -TERM -- "-$pid" 2>/dev/null || kill -TERM "$pid" 2>/dev/null || true
  done
  for round in $(seq 1 100); do
    left=
    for pid in "$@"; do
      [ -z "$(group_members "$pid")" ] || left="$left $pid"
    done
    [ -n "$left" ] || break
    if [ "$round" = 25 ]; then
      for pid in $left; do
        kill -KILL -- "-$pid" 2>/dev/null || true
      done
    elif [ "$round" = 100 ]; then
      say "processes of the servers$left are still there 15 s after SIGKILL"
    fi
    sleep 0.2
  done
  for pid in "$@"; do
    wait "$pid" 2>/dev/null || true
  done
}
stop_all() {
  # While stopping, a second signal (Ctrl-C pressed again) must not cut the
  # clean-up short.
  trap - EXIT
  trap '' INT TERM
  # shellcheck disable=SC2086 # the servers that run, by their groups
  stop_groups $chat_pid $rooms_pid $sim_pid $sip_pid
  rm -f "$state/peers.env"
}
trap stop_all EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# await WHAT PID LOG UP LOST: waits until the UP function says the server
# holds its ports. Returns 1 when the LOST function says it found a port
# taken (another program took it after it was found free: the caller starts
# the server again on the next free ports); ends the script when the server
# ends for another reason or is not up within 30 s.
await() {
  local what=$1 pid=$2 log=$3 up=$4 lost=$5
  for _ in $(seq 1 150); do
    if "$up"; then
      return 0
    fi
    if "$lost"; then
      return 1
    fi
    if ! kill -0 "$pid" 2>/dev/null; then
      # What it wrote last, before it ended.
      if "$lost"; then
        return 1
      fi
      say "the $what did not start; the end of its log ($log):"
      tail -n 20 "$log" >&2 || true
      exit 1
    fi
    sleep 0.2
  done
  say "the $what did not answer within 30 s; its log: $log"
  exit 1
}
# gave_up WHAT LOG: after five servers that each found a port taken.
gave_up() {
  say "the $1 found its ports taken five times; the end of its log ($2):"
  tail -n 20 "$2" >&2 || true
  exit 1
}

# The chat server starts first and is awaited last. prosody goes on without
# a port it could not have ("this port is in use by another application").
start_chat() {
  rm -rf "$state/chat"
  setsid bash "$top/tools/prosody/run-prosody.sh" "$state/chat" "$chat_port" "$domain" "$certs" "${chat_accounts[@]}" \
    >"$state/prosody.log" 2>&1 &
  chat_pid=$!
}
chat_up() { holds "$chat_pid" tcp "$chat_port"; }
chat_lost() { grep -qs "in use" "$state/chat/prosody.log" "$state/prosody.log"; }
start_chat

# The rooms' SIP end next: the SIP server is told its port.
rooms_up() { holds "$rooms_pid" udp "$rooms_port" "$rooms_media_port"; }
rooms_lost() { grep -qs "in use" "$state/rooms.log"; }
for attempt in 1 2 3 4 5; do
  rm -f "$state/rooms.log"
  # Its screen is of no use in a log; its errors are.
  setsid sipp -sf "$top/tools/kamailio/room-uas.xml" -i 127.0.0.1 -p "$rooms_port" -mi 127.0.0.1 -mp "$rooms_media_port" -rtp_echo -nostdin \
    -trace_err -error_file "$state/rooms.log" >/dev/null 2>>"$state/rooms.log" &
  rooms_pid=$!
  if await "conference rooms' SIP end" "$rooms_pid" "$state/rooms.log" rooms_up rooms_lost; then
    break
  fi
  stop_groups "$rooms_pid"
  rooms_pid=
  [ "$attempt" != 5 ] || gave_up "conference rooms' SIP end" "$state/rooms.log"
  free_port rooms_port $((rooms_media_port + 1))
  free_port rooms_media_port $((rooms_port + 1))
done

# The simulator serves the company with this run's SIP server, and the SIP
# server reports to the simulator: the simulator first (its report port is
# the one the system gives it), then kamailio. A SIP server that finds a port
# taken takes the next ones, and the simulator starts again with them.
sim_up() { grep -q '^PBXSIM READY' "$state/pbxsim.out"; }
sim_lost() { grep -qs "in use" "$state/pbxsim.log"; }
sip_up() { holds "$sip_pid" udp "$sip_port" "$sip_rpc_port" && holds "$sip_pid" tcp "$sip_port" "$sip_tls_port"; }
sip_lost() { grep -qs "in use" "$state/kamailio.log"; }
for sip_attempt in 1 2 3 4 5; do
  write_company
  for attempt in 1 2 3 4 5; do
    setsid "$build/tools/pbxsim/pbxsim" --port "$pbx_port" --cert "$certs/server.crt" --key "$certs/server.key" \
      --company "$run_company" --sip-events-port 0 --sip-rpc-port "$sip_rpc_port" --sip-registrations \
      --portal-port 0 \
      >"$state/pbxsim.out" 2>"$state/pbxsim.log" &
    sim_pid=$!
    if await "PBX simulator" "$sim_pid" "$state/pbxsim.log" sim_up sim_lost; then
      break
    fi
    stop_groups "$sim_pid"
    sim_pid=
    [ "$attempt" != 5 ] || gave_up "PBX simulator" "$state/pbxsim.log"
    taken_port=$pbx_port
    free_port pbx_port $((pbx_port + 1))
    say "the PBX port $taken_port was taken meanwhile; this run takes $pbx_port"
  done
  sip_events_port=$(sed -n 's/^PBXSIM READY .* sip_events=\([0-9]*\).*/\1/p' "$state/pbxsim.out")
  setsid bash "$top/tools/kamailio/run-kamailio.sh" "$state/sip" "$sip_port" "$sip_tls_port" "$run_company" "$certs" \
    "$sip_events_port" "$sip_rpc_port" "$rooms_port" >"$state/kamailio.log" 2>&1 &
  sip_pid=$!
  if await "SIP registrar" "$sip_pid" "$state/kamailio.log" sip_up sip_lost; then
    break
  fi
  stop_groups "$sip_pid" "$sim_pid"
  sip_pid='' sim_pid=''
  [ "$sip_attempt" != 5 ] || gave_up "SIP registrar" "$state/kamailio.log"
  taken_port=$sip_port
  free_port sip_port $((sip_rpc_port + 1))
  free_port sip_tls_port $((sip_port + 1))
  free_port sip_rpc_port $((sip_tls_port + 1))
  say "a SIP port from $taken_port was taken meanwhile; this run takes $sip_port"
done

for attempt in 1 2 3 4 5; do
  if await "chat server" "$chat_pid" "$state/prosody.log" chat_up chat_lost; then
    break
  fi
  stop_groups "$chat_pid"
  chat_pid=
  [ "$attempt" != 5 ] || gave_up "chat server" "$state/chat/prosody.log"
  taken_port=$chat_port
  free_port chat_port $((chat_port + 1))
  say "the chat port $taken_port was taken meanwhile; this run takes $chat_port"
  start_chat
done
control_port=$(sed -n 's/^PBXSIM READY port=[0-9]* control=\([0-9]*\).*/\1/p' "$state/pbxsim.out")
# The portal listens on a port the system chose (none to race for with another run).
portal_port=$(sed -n 's/^PBXSIM READY .* portal=\([0-9]*\).*/\1/p' "$state/pbxsim.out")

cat >"$state/peers.env.new" <<ENV
PBX_PORT=$pbx_port
PBX_CONTROL_PORT=$control_port
CHAT_PORT=$chat_port
CHAT_DOMAIN=$domain
SIP_PORT=$sip_port
SIP_TLS_PORT=$sip_tls_port
CA_FILE=$certs/ca.crt
COMPANY_FILE=$run_company
PORTAL_PORT=$portal_port
ENV
mv -f "$state/peers.env.new" "$state/peers.env"
say "PBX simulator on 127.0.0.1:$pbx_port, chat ($domain) on 127.0.0.1:$chat_port, SIP on 127.0.0.1:$sip_port (TLS $sip_tls_port), self-care portal https://localhost:$portal_port/"
echo "PEERS READY"

# Until one server ends or the caller stops the run.
set +e
wait -n "$chat_pid" "$rooms_pid" "$sim_pid" "$sip_pid"
say "a server ended; stopping the others"
exit 1
