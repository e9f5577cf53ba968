#!/bin/sh
# make-test-certs.sh DIR
#
# Makes a throw-away certificate authority and a server certificate signed by
# it for the PBX simulator: DIR/ca.crt, DIR/ca.key, DIR/server.crt and
# DIR/server.key. The server certificate names DNS:localhost and IP:127.0.0.1
# and, like the CA, is valid for 30 days. A complete set that stays valid for
# at least another day is kept; a set that expires within a day (or already
# has), or whose server certificate the CA did not sign, is made anew. The
# keys are for local tests only: never commit them.
set -eu

if [ "$#" -ne 1 ] || [ -z "$1" ]; then
    echo "usage: $0 DIR" >&2
    exit 2
fi
dir=$1

command -v openssl >/dev/null 2>&1 || { echo "make-test-certs.sh: openssl not found" >&2; exit 1; }

# Seconds a kept set must still be valid for.
min_validity=86400
if [ -s "$dir/ca.crt" ] && [ -s "$dir/ca.key" ] && [ -s "$dir/server.crt" ] && [ -s "$dir/server.key" ]; then
    if openssl x509 -in "$dir/ca.crt" -noout -checkend "$min_validity" >/dev/null 2>&1 &&
        openssl x509 -in "$dir/server.crt" -noout -checkend "$min_validity" >/dev/null 2>&1 &&
        openssl verify -CAfile "$dir/ca.crt" "$dir/server.crt" >/dev/null 2>&1; then
        exit 0
    fi
    echo "make-test-certs.sh: the certificates in $dir expire within a day or do not belong together; making new ones" >&2
fi

umask 077
mkdir -p "$dir"
work=$(mktemp -d "$dir/.make-test-certs.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM

# Runs one openssl command quietly; shows its output only when it fails.
run() {
    if ! "$@" >"$work/log" 2>&1; then
        cat "$work/log" >&2
        echo "make-test-certs.sh: failed: $*" >&2
        exit 1
    fi
}

run openssl req -x509 -newkey rsa:2048 -nodes -keyout "$work/ca.key" -out "$work/ca.crt" -days 30 \
    -subj "/CN=Tavelo PBX Simulator Test CA" \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign"
run openssl req -newkey rsa:2048 -nodes -keyout "$work/server.key" -out "$work/server.csr" -subj "/CN=localhost"
printf 'subjectAltName=DNS:localhost,IP:127.0.0.1\nbasicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature,keyEncipherment\nextendedKeyUsage=serverAuth\n' \
    >"$work/server.ext"
run openssl x509 -req -in "$work/server.csr" -CA "$work/ca.crt" -CAkey "$work/ca.key" -CAcreateserial \
    -out "$work/server.crt" -days 30 -extfile "$work/server.ext"

# Move the finished set into place; the CA certificate goes last so that a
# half-made folder is never taken for a complete one.
mv -f "$work/ca.key" "$dir/ca.key"
mv -f "$work/server.key" "$dir/server.key"
mv -f "$work/server.crt" "$dir/server.crt"
mv -f "$work/ca.crt" "$dir/ca.crt"
