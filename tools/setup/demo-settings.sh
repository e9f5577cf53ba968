#!/bin/sh
# demo-settings.sh CONFIG_FILE PORT [CHAT_PORT [EMAIL [OSC_PORT]]]
#
# Points the demo client's own settings file (a QSettings INI file, not the
# user's) at the PBX simulator of this run: the root keys "login_server"
# (localhost), "qnproxy_port" (PORT) and "eula_accepted" (1) are written on
# every run, "chat_server_port" (CHAT_PORT, the demo's chat server) and
# "osc_port" (OSC_PORT, the demo's Online Self Care portal) when given; "login_email" (EMAIL, default the demo account),
# "phone_default_account" (0: calls go out on the softphone, the demo's
# phone) and "download_folder" (the folder "downloads" beside the demo's
# "config" folder: received files stay with the demo's data, out of the
# user's own) only while none is set. Every other key and
# group the client wrote is kept.
set -eu

if [ "$#" -lt 2 ] || [ "$#" -gt 5 ] || [ -z "$1" ]; then
    echo "usage: $0 CONFIG_FILE PORT [CHAT_PORT [EMAIL [OSC_PORT]]]" >&2
    exit 2
fi
config=$1
port=$2
chat_port=${3:-}
email=${4:-demo@tavelo.test}
osc_port=${5:-}
case "$email" in
    *[!A-Za-z0-9@._+-]* | '') echo "demo-settings.sh: EMAIL must be an e-mail address" >&2; exit 2 ;;
esac
case "$port" in
    '' | *[!0-9]*) echo "demo-settings.sh: PORT must be a port number" >&2; exit 2 ;;
esac
case "$chat_port" in
    *[!0-9]*) echo "demo-settings.sh: CHAT_PORT must be a port number" >&2; exit 2 ;;
esac
case "$osc_port" in
    *[!0-9]*) echo "demo-settings.sh: OSC_PORT must be a port number" >&2; exit 2 ;;
esac

mkdir -p "$(dirname "$config")"
[ -f "$config" ] || : >"$config"
# CONFIG_FILE is HOME/config/<organisation>/<application>.conf.
downloads="$(cd "$(dirname "$config")/../.." && pwd)/downloads"

keys=$(mktemp "${TMPDIR:-/tmp}/tavelo-demo-keys.XXXXXX")
out=$(mktemp "$config.XXXXXX")
trap 'rm -f "$keys" "$out"' EXIT INT TERM
{
    echo "login_server=localhost"
    echo "qnproxy_port=$port"
    echo "eula_accepted=1"
    if [ -n "$chat_port" ]; then
        echo "chat_server_port=$chat_port"
    fi
    if [ -n "$osc_port" ]; then
        echo "osc_port=$osc_port"
    fi
    if ! awk '/^\[/{s=$0; next} s=="[General]" && /^login_email=./{found=1} END{exit !found}' "$config"; then
        echo "login_email=$email"
    fi
    if ! awk '/^\[/{s=$0; next} s=="[General]" && /^phone_default_account=./{found=1} END{exit !found}' "$config"; then
        echo "phone_default_account=0"
    fi
    if ! awk '/^\[/{s=$0; next} s=="[General]" && /^download_folder=./{found=1} END{exit !found}' "$config"; then
        # Quoted, so that a comma or a space stays part of the path.
        printf 'download_folder="%s"\n' "$(printf '%s' "$downloads" | sed 's/[\\"]/\\&/g')"
    fi
} >"$keys"

# The [General] section holds the root keys: drop our keys from it and write
# them at its end (or in a new section at the top).
awk -v keysfile="$keys" '
    BEGIN {
        while ((getline line < keysfile) > 0) {
            n++; lines[n] = line
            key = line; sub(/=.*/, "", key); own[key] = 1
        }
    }
    function emit(   i) { for (i = 1; i <= n; i++) print lines[i]; done = 1 }
    # Blank lines at the end of [General] stay after our keys.
    function blanks() { while (pending > 0) { print ""; pending-- } }
    /^\[.*\][ \t\r]*$/ {
        if (section == "[General]" && !done) { emit(); blanks() }
        if (!started && $0 != "[General]") { print "[General]"; emit(); print "" }
        started = 1; section = $0; print; next
    }
    {
        if (!started && NF) { print "[General]"; started = 1; section = "[General]" }
        if (section == "[General]" && !done) {
            if (!NF) { pending++; next }
            blanks()
            key = $0; sub(/=.*/, "", key); if (key in own) next
        }
        print
    }
    END {
        if (!started) print "[General]"
        if (!done) { emit(); blanks() }
    }
' "$config" >"$out"
mv -f "$out" "$config"
