#!/bin/bash
# run-prosody.sh DIR PORT DOMAIN CADIR [NODE=PASSWORD ...]
#
# Runs a throw-away prosody chat server in the foreground for tests and the
# demo: its configuration, certificate, accounts, data and log all live in
# DIR (emptied first), it listens on 127.0.0.1:PORT only (client connections,
# STARTTLS required; no server-to-server, no HTTP), serves the chat domain
# DOMAIN and the group-chat service "c1." + DOMAIN. The server certificate
# names DOMAIN, c1.DOMAIN, localhost and 127.0.0.1 and is signed by the test
# CA in CADIR (ca.crt and ca.key, as tools/pbxsim/make-test-certs.sh makes
# them); an empty CADIR makes a self-signed certificate nobody trusts. Each
# NODE=PASSWORD argument is an account of DOMAIN; NODE@HOST=PASSWORD makes
# an account of another chat domain HOST served beside it (for tests of
# addresses outside the company). The script becomes the
# server process (the caller waits until PORT accepts, and ends it with
# SIGTERM or SIGKILL). Test data only: never point it at a real domain.
#
# Storage: the accounts are prosody's plain files this script writes; every
# other store of the users (rosters, privacy lists ...) is an SQLite database
# in DIR through prosody's SQL storage, which writes a roster change as that
# one entry (prosody's file store writes the user's whole roster again on
# every change: a first login to a directory of thousands keeps it busy for
# many minutes). TAVELO_CHAT_STORAGE=internal keeps every store in prosody's
# files instead, as a server left at its defaults does.
set -eu

if [ "$#" -lt 4 ]; then
    echo "usage: $0 DIR PORT DOMAIN CADIR [NODE=PASSWORD ...]" >&2
    exit 2
fi
dir=$1; port=$2; domain=$3; cadir=$4
shift 4
command -v prosody >/dev/null 2>&1 || { echo "run-prosody.sh: prosody is not installed (tools/setup/install-deps.sh)" >&2; exit 1; }
case "$domain" in *[!A-Za-z0-9.-]*|'') echo "run-prosody.sh: bad domain: $domain" >&2; exit 2 ;; esac
case "$port" in *[!0-9]*|'') echo "run-prosody.sh: bad port: $port" >&2; exit 2 ;; esac
storage=${TAVELO_CHAT_STORAGE:-sql}
case "$storage" in
sql)
    # prosody's SQL storage reaches SQLite through LuaDBI (Debian's lua-dbi-sqlite3).
    lua=$(sed -n '1s/^#! *\/usr\/bin\/env *//p' "$(command -v prosody)")
    "${lua:-lua5.4}" -e 'require "DBI"; assert(require "dbd.sqlite3")' >/dev/null 2>&1 \
        || { echo "run-prosody.sh: LuaDBI for SQLite is not installed (lua-dbi-sqlite3, tools/setup/install-deps.sh)" >&2; exit 1; }
    storage_config='default_storage = "sql"
storage = { accounts = "internal" }
sql = { driver = "SQLite3", database = "prosody.sqlite" }'
    ;;
internal) storage_config='storage = "internal"' ;;
*) echo "run-prosody.sh: bad TAVELO_CHAT_STORAGE: $storage (sql or internal)" >&2; exit 2 ;;
esac

# The other chat domains the accounts name.
hosts=""
for account in "$@"; do
    name=${account%%=*}
    case "$name" in
    *@*)
        host=${name#*@}
        case "$host" in *[!A-Za-z0-9.-]*|'') echo "run-prosody.sh: bad domain: $host" >&2; exit 2 ;; esac
        case " $hosts " in *" $host "*) ;; *) hosts="$hosts $host" ;; esac
        ;;
    esac
done
san="DNS:$domain,DNS:c1.$domain,DNS:localhost,IP:127.0.0.1"
for host in $hosts; do san="$san,DNS:$host"; done

rm -rf "$dir"
mkdir -p "$dir/data" "$dir/certs"
dir=$(cd "$dir" && pwd)

# The server certificate.
(
    umask 077
    cd "$dir/certs"
    printf 'subjectAltName=%s\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' "$san" >server.ext
    if [ -n "$cadir" ]; then
        openssl req -newkey rsa:2048 -nodes -keyout server.key -out server.csr -subj "/CN=$domain" >log 2>&1
        openssl x509 -req -in server.csr -CA "$cadir/ca.crt" -CAkey "$cadir/ca.key" -CAcreateserial \
            -CAserial serial -out server.crt -days 2 -extfile server.ext >>log 2>&1
    else
        openssl req -x509 -newkey rsa:2048 -nodes -keyout server.key -out server.crt -days 2 -subj "/CN=$domain" \
            -addext "subjectAltName=$san" >log 2>&1
    fi
) || { cat "$dir/certs/log" >&2; echo "run-prosody.sh: certificate failed" >&2; exit 1; }

# Accounts: prosody's plain internal store, one file per account in the
# host's folder (the host name with "." written as "%2e").
for account in "$@"; do
    name=${account%%=*}
    password=${account#*=}
    node=${name%%@*}
    host=$domain
    case "$name" in *@*) host=${name#*@} ;; esac
    case "$node" in *[!A-Za-z0-9._-]*|'') echo "run-prosody.sh: bad account name: $node" >&2; exit 2 ;; esac
    # (Shell expansions, not a program per account: a company's thousands.)
    hostdir="$dir/data/${host//./%2e}/accounts"
    [ -d "$hostdir" ] || mkdir -p "$hostdir"
    # Lua long brackets keep any password text as it is.
    printf 'return {\n\t["password"] = [==[%s]==];\n};\n' "$password" >"$hostdir/${node,,}.dat"
done

# The SQLite database made beforehand in write-ahead-log mode (a setting the
# file keeps): a commit is one append to the log and one flush of it, where
# SQLite's default rollback journal flushes four times. prosody makes its
# table in it at start.
if [ "$storage" = sql ]; then
    python3 -c 'import sqlite3, sys; sqlite3.connect(sys.argv[1]).execute("PRAGMA journal_mode=WAL").fetchall()' \
        "$dir/data/prosody.sqlite" || { echo "run-prosody.sh: cannot make the SQLite database" >&2; exit 1; }
fi

cat >"$dir/prosody.cfg.lua" <<CFG
data_path = "$dir/data"
log = { { levels = { min = "info" }, to = "file", filename = "$dir/prosody.log" } }
interfaces = { "127.0.0.1" }
local_interfaces = { "127.0.0.1" }
c2s_ports = { $port }
c2s_direct_tls_ports = { }
s2s_ports = { }
component_ports = { }
http_ports = { }
https_ports = { }
modules_enabled = { "roster"; "saslauth"; "tls"; "disco"; "ping"; "presence"; "message"; "iq"; "privacy_lists"; "version" }
modules_disabled = { "s2s"; "offline"; "posix" }
daemonize = false
allow_registration = false
c2s_require_encryption = true
authentication = "internal_plain"
$storage_config
certificates = "$dir/certs"
ssl = { certificate = "$dir/certs/server.crt"; key = "$dir/certs/server.key" }
VirtualHost "$domain"
Component "c1.$domain" "muc"
    restrict_room_creation = false
CFG
for host in $hosts; do
    printf 'VirtualHost "%s"\n' "$host" >>"$dir/prosody.cfg.lua"
done

exec prosody --config "$dir/prosody.cfg.lua" -F >"$dir/stdout.log" 2>&1
