#!/usr/bin/env bash
# demo-client.sh BUILD_DIR [--headless] [--first-start | --as NAME] [client arguments...]
# demo-client.sh --check [--headless] [--first-start | --as NAME] [client arguments...]
#
# Runs the demo with a built client (BUILD_DIR/app/tavelo and
# BUILD_DIR/tools/pbxsim/pbxsim; tools/setup/run-client.sh builds them and
# calls this). Two ways:
#
#   - Without --as: starts the demo company's servers on 127.0.0.1
#     (tools/setup/run-peers.sh) and a client logged in as the demo user. Each
#     run has a state folder of its own: the first BUILD_DIR/demo-peers with
#     the client's settings and data in BUILD_DIR/demo-home, a run started
#     while that one runs BUILD_DIR/demo-peers-2 and BUILD_DIR/demo-home-2,
#     and so on. A run never touches the files of another run that is still
#     running (each run holds a lock on its state folder). The servers stop
#     when the client exits or on Ctrl-C.
#   - With --as NAME: starts one more client against the servers of the
#     running demo (the first run that is up), logged in as the colleague whose
#     e-mail begins with NAME (for example "zoe" for zoe.obrien@tavelo.test),
#     on settings and data of its own (BUILD_DIR/demo-home-NAME). Its servers
#     keep running when it exits.
#   - With --first-start: as without --as, but the client runs as on a
#     computer where it never ran, on settings and data emptied at every run
#     (BUILD_DIR/first-start-home, -2 and so on beside another run) that hold
#     only this run's PBX, chat and portal ports and its download folder (in that
#     home, as every demo client's received files are): it shows the end-user
#     agreement and then the profile wizard, whose test login goes to the
#     demo PBX.
#
# The client needs a display: DISPLAY (an X server that answers) or
# WAYLAND_DISPLAY. --headless runs it in a virtual X server (xvfb-run)
# instead, where nobody can see it. --check only checks the options and the
# display (run-client.sh does so before it installs or builds anything). The exit status is the client's; Ctrl-C
# ends the run with 130, SIGTERM with 143.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
say() { echo "run-client: $*" >&2; }

if [ "$#" -lt 1 ]; then
  echo "usage: $0 BUILD_DIR [--headless] [--first-start | --as NAME] [client arguments...]" >&2
  exit 2
fi
build=$1
shift
check_only=0
[ "$build" = --check ] && check_only=1
# The servers and the client run from other folders: the build folder is
# named by its full path.
if [ "$check_only" -eq 0 ] && [ -d "$build" ]; then
  build=$(cd "$build" && pwd)
fi
headless=0
first_start=0
as=""
while [ "$#" -gt 0 ]; do
  case "$1" in
    --headless) headless=1; shift ;;
    --first-start) first_start=1; shift ;;
    --as)
      [ "$#" -ge 2 ] || { say "--as needs a colleague's name (for example --as zoe)"; exit 2; }
      as=$2
      shift 2
      ;;
    *) break ;;
  esac
done
if [ -n "$as" ] && [ "$first_start" -eq 1 ]; then
  say "--first-start starts the demo itself; --as joins a running one: pass one of them"
  exit 2
fi
case "$as" in
  *[!A-Za-z0-9._-]*) say "--as takes a name of letters, digits, '.', '_' and '-'"; exit 2 ;;
esac

# The display is checked before anything starts: a missing or stale one
# would end the client at once, after the servers had started.
display_answers() {
  if command -v xdpyinfo >/dev/null 2>&1; then
    xdpyinfo >/dev/null 2>&1
    return
  fi
  local address=${DISPLAY%.*} host number
  host=${address%%:*}
  number=${address##*:}
  case "$number" in '' | *[!0-9]*) return 1 ;; esac
  if [ -z "$host" ] || [ "$host" = unix ]; then
    [ -S "/tmp/.X11-unix/X$number" ]
  else
    (exec 3<>"/dev/tcp/$host/$((6000 + number))") 2>/dev/null
  fi
}
if [ "$headless" -eq 0 ]; then
  if [ -n "${WAYLAND_DISPLAY:-}" ]; then
    socket=$WAYLAND_DISPLAY
    case "$socket" in /*) ;; *) socket="${XDG_RUNTIME_DIR:-/run/user/$(id -u)}/$socket" ;; esac
    if [ ! -S "$socket" ] && [ -z "${DISPLAY:-}" ]; then
      say "WAYLAND_DISPLAY is '$WAYLAND_DISPLAY', but no Wayland compositor listens there ($socket)."
      say "run this from a running desktop session, or pass --headless to run the client unseen."
      exit 1
    fi
  elif [ -z "${DISPLAY:-}" ]; then
    {
      echo "run-client: no display: neither DISPLAY nor WAYLAND_DISPLAY is set."
      echo "run-client: the client is a desktop program and needs one; run this from a desktop session"
      echo "run-client: (or over ssh -X), or pass --headless to run it unseen in a virtual X server."
    } >&2
    exit 1
  elif ! display_answers; then
    say "DISPLAY is '$DISPLAY', but no X server answers there (a session that has ended?)."
    say "run this from a running desktop session, or pass --headless to run the client unseen."
    exit 1
  fi
fi

[ "$check_only" -eq 0 ] || exit 0

for program in app/tavelo tools/pbxsim/pbxsim; do
  [ -x "$build/$program" ] || { say "no $program in $build (build it first)"; exit 1; }
done
command -v flock >/dev/null 2>&1 || { say "flock is not installed (util-linux)"; exit 1; }

# A run's state folder is taken while its lock is held; the holder is the
# run's script, so a run that ended (or died) frees it.
state_of() { if [ "$1" -eq 1 ]; then echo "$build/demo-peers"; else echo "$build/demo-peers-$1"; fi; }
home_of() {
  local base=demo-home
  [ "$first_start" -eq 0 ] || base=first-start-home
  if [ "$1" -eq 1 ]; then echo "$build/$base"; else echo "$build/$base-$1"; fi
}
running() {
  [ -e "$1.lock" ] && [ -f "$1/peers.env" ] && ! flock -n "$1.lock" true 2>/dev/null
}

client_pid=""
peers_pid=""
finish() {
  local status=$?
  trap - EXIT INT TERM
  if [ -n "$client_pid" ] && kill -0 "$client_pid" 2>/dev/null; then
    # Headless, the background job is xvfb-run: its client and X server are
    # its children, and they would outlive it.
    if [ "$headless" -eq 1 ]; then
      pkill -TERM -P "$client_pid" 2>/dev/null || true
    fi
    kill -TERM "$client_pid" 2>/dev/null || true
    wait "$client_pid" 2>/dev/null || true
  fi
  if [ -n "$peers_pid" ] && kill -0 "$peers_pid" 2>/dev/null; then
    kill -TERM "$peers_pid" 2>/dev/null || true
    wait "$peers_pid" 2>/dev/null || true
  fi
  exit "$status"
}
trap finish EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

if [ -n "$as" ]; then
  # Another colleague's client against the servers of the running demo.
  state=""
  for n in $(seq 1 20); do
    if running "$(state_of "$n")"; then
      state=$(state_of "$n")
      break
    fi
  done
  if [ -z "$state" ]; then
    say "no demo servers are running; start the demo first (bash tools/setup/run-client.sh), then --as $as beside it"
    exit 1
  fi
  # shellcheck disable=SC1091
  . "$state/peers.env"
  email=$(jq -r --arg name "$as" '[.accounts[] | select((.email | ascii_downcase) == ($name | ascii_downcase)
                                       or (.email | ascii_downcase | startswith($name | ascii_downcase)))
                                   | .email][0] // empty' "$COMPANY_FILE")
  if [ -z "$email" ]; then
    say "the demo company has no login account for '$as'; its accounts are:"
    jq -r '.accounts[].email' "$COMPANY_FILE" | sed 's/^/run-client:   /' >&2
    exit 1
  fi
  password=$(jq -r --arg email "$email" '.accounts[] | select(.email == $email) | .password' "$COMPANY_FILE")
  home="$build/demo-home-$as"
  say "a second client as $email (password: $password) against the demo servers of $state"
else
  # This run's own state folder: the first one no other running run holds.
  state=""
  for n in $(seq 1 20); do
    candidate=$(state_of "$n")
    mkdir -p "$(dirname "$candidate")"
    exec 9>>"$candidate.lock"
    if flock -n 9; then
      state=$candidate
      home=$(home_of "$n")
      break
    fi
    exec 9>&-
    say "$candidate belongs to a demo run that is still running; this run takes another folder"
  done
  [ -n "$state" ] || { say "20 demo runs are running already"; exit 1; }
  mkdir -p "$state"
  rm -f "$state/peers.env"
  peers_log="$state.log"
  # The servers do not hold this run's lock (it goes with this script).
  bash "$top/tools/setup/run-peers.sh" "$build" "$state" >"$peers_log" 2>&1 9>&- &
  peers_pid=$!
  for _ in $(seq 1 300); do
    [ -f "$state/peers.env" ] && break
    if ! kill -0 "$peers_pid" 2>/dev/null; then
      say "the demo servers did not start:"
      cat "$peers_log" >&2
      exit 1
    fi
    sleep 0.2
  done
  if [ ! -f "$state/peers.env" ]; then
    say "the demo servers did not report ready within 60 s ($peers_log)"
    exit 1
  fi
  # shellcheck disable=SC1091
  . "$state/peers.env"
  grep '^run-peers:' "$peers_log" | sed 's/^run-peers/run-client/' >&2 || true
  email="demo@tavelo.test"
  if [ "$first_start" -eq 1 ]; then
    say "first start: accept the agreement, then give the wizard demo@tavelo.test / demo"
    say "and the login server localhost (its Advanced tab: the demo domain has no DNS record)"
  else
    say "log in as demo@tavelo.test / demo; a colleague's client beside it: bash tools/setup/run-client.sh --as zoe"
  fi
  say "this run's servers, logs and data: $state"
fi

# The client's own settings and data, pointed at these servers; its local
# socket and runtime files stay in its own folder, so it never hands over to
# another copy (the user's own or another demo client).
if [ "$first_start" -eq 1 ]; then
  # A first start: nothing but the ports of this run's servers and the demo's download folder.
  rm -rf "$home"
  mkdir -p "$home/config/Drevo Systems"
  printf '[General]\nqnproxy_port=%s\nchat_server_port=%s\nosc_port=%s\ndownload_folder="%s"\n' "$PBX_PORT" \
    "$CHAT_PORT" "${PORTAL_PORT:-}" "$(printf '%s' "$home/downloads" | sed 's/[\\"]/\\&/g')" \
    >"$home/config/Drevo Systems/Tavelo.conf"
else
  sh "$top/tools/setup/demo-settings.sh" "$home/config/Drevo Systems/Tavelo.conf" "$PBX_PORT" "$CHAT_PORT" "$email" \
    "${PORTAL_PORT:-}"
fi
mkdir -p "$home/run"
chmod 700 "$home/run"
# A colleague's client opens beside the demo's (which starts in the middle
# of the screen): at the left edge, until it has a place of its own (the
# client keeps its window's place when it quits). The place is the main
# window's "geometry" setting in the form the client stores it (Qt's saved
# geometry, format 3, each byte written as \xNN in the INI file).
geometry_value() {
  local x=$1 y=$2 w=$3 h=$4 hex="" byte
  word16() { printf '%04x' "$1"; }
  word32() { printf '%08x' $(($1 & 0xFFFFFFFF)); }
  hex+=$(word32 $((0x01D9D0CB)))$(word16 3)$(word16 0)
  # Frame and normal geometry (left, top, right, bottom), screen 0, not
  # maximised, not full screen, the screen's width not known, the geometry.
  local rect
  rect=$(word32 "$x")$(word32 "$y")$(word32 $((x + w - 1)))$(word32 $((y + h - 1)))
  hex+=$rect$rect$(word32 0)0000$(word32 0)$rect
  printf '@ByteArray('
  while [ -n "$hex" ]; do
    byte=${hex:0:2}
    hex=${hex:2}
    printf '\\x%x' "$((16#$byte))"
  done
  printf ')'
}
config_file="$home/config/Drevo Systems/Tavelo.conf"
if [ -n "$as" ] && ! grep -q '^geometry=' "$config_file"; then
  # demo-settings.sh made [General] the first section.
  GEOMETRY=$(geometry_value 0 40 430 730) \
    awk '{ print } !done && $0 == "[General]" { print "geometry=" ENVIRON["GEOMETRY"]; done = 1 }' "$config_file" \
    >"$config_file.new"
  mv -f "$config_file.new" "$config_file"
fi
client=(env XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache"
  XDG_RUNTIME_DIR="$home/run" TAVELO_EXTRA_CA_FILE="$CA_FILE" TAVELO_SECRET_STORE=memory "$build/app/tavelo" "$@")
if [ "$headless" -eq 1 ]; then
  say "--headless: the client runs in a virtual X server (xvfb-run) and cannot be seen."
  client=(xvfb-run -a -s "-screen 0 1280x1024x24" "${client[@]}")
fi
# In the background, so that Ctrl-C reaches this script's trap (bash would
# take the client's own clean exit for a handled interrupt otherwise).
"${client[@]}" 9>&- &
client_pid=$!
status=0
wait "$client_pid" || status=$?
client_pid=""
exit "$status"
