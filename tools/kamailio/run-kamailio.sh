#!/bin/sh
# run-kamailio.sh DIR UDP_PORT TLS_PORT COMPANY_FILE CERT_DIR
#
# Runs kamailio in the foreground as the SIP registrar and proxy of a test PBX
# company, on 127.0.0.1 only: UDP and TCP on UDP_PORT, TLS on TLS_PORT with
# CERT_DIR/server.crt and server.key (tools/pbxsim/make-test-certs.sh makes
# them). REGISTER is challenged (digest, 401) and INVITE, MESSAGE, SUBSCRIBE
# and REFER too (407); the user name is the tenant code followed by the
# extension and the password its SIP secret from COMPANY_FILE (the PBX
# simulator's company file). A wrong password is refused with 403. Location
# records live in memory; INVITE, SUBSCRIBE and REFER are record-routed so
# that the dialog's later requests (hold, transfer, BYE) pass the proxy too.
# DIR receives the generated configuration and the run files. Stop it with
# SIGTERM (it stops its worker processes then).
set -eu

if [ "$#" -ne 5 ]; then
    echo "usage: $0 DIR UDP_PORT TLS_PORT COMPANY_FILE CERT_DIR" >&2
    exit 2
fi
dir=$1 udp_port=$2 tls_port=$3 company=$4 certs=$5

for tool in kamailio jq; do
    command -v "$tool" >/dev/null 2>&1 || { echo "run-kamailio.sh: $tool not found" >&2; exit 1; }
done
case "$udp_port$tls_port" in
    *[!0-9]*) echo "run-kamailio.sh: ports must be numbers" >&2; exit 2 ;;
esac

mkdir -p "$dir/run"
modules=$(dirname "$(find /usr/lib -path '*/kamailio/modules/tm.so' 2>/dev/null | head -n 1)")
[ -n "$modules" ] && [ -d "$modules" ] || { echo "run-kamailio.sh: kamailio modules not found" >&2; exit 1; }

# One line per account: user (tenant code and extension) and SIP secret, both
# kept to the characters a SIP user part and a quoted kamailio string allow.
jq -r '.accounts[] | select(.secret != null and .extension != null)
       | "\((.tenant // "") + .extension)\t\(.secret)"' "$company" >"$dir/accounts.tsv"

{
    echo 'route[SECRET] {'
    echo '  $var(pw) = "";'
    while IFS="$(printf '\t')" read -r user secret; do
        case "$user$secret" in
            *[!A-Za-z0-9._~+-]*) echo "run-kamailio.sh: skipping account with unusual characters" >&2; continue ;;
        esac
        echo "  if (\$var(user) == \"$user\") \$var(pw) = \"$secret\";"
    done <"$dir/accounts.tsv"
    echo '}'
} >"$dir/secrets.cfg"

cat >"$dir/tls.cfg" <<TLS
[server:default]
method = TLSv1.2+
verify_certificate = no
require_certificate = no
private_key = $certs/server.key
certificate = $certs/server.crt
TLS

cat >"$dir/kamailio.cfg" <<CFG
#!KAMAILIO
debug=2
log_stderror=yes
children=2
tcp_children=2
auto_aliases=no
listen=udp:127.0.0.1:$udp_port
listen=tcp:127.0.0.1:$udp_port
enable_tls=yes
listen=tls:127.0.0.1:$tls_port
tcp_connection_lifetime=3605
alias="127.0.0.1:$udp_port"
alias="localhost:$udp_port"
alias="127.0.0.1:$tls_port"
alias="localhost:$tls_port"
mpath="$modules/"
loadmodule "tm.so"
loadmodule "sl.so"
loadmodule "rr.so"
loadmodule "pv.so"
loadmodule "maxfwd.so"
loadmodule "usrloc.so"
loadmodule "registrar.so"
loadmodule "textops.so"
loadmodule "siputils.so"
loadmodule "xlog.so"
loadmodule "sanity.so"
loadmodule "auth.so"
loadmodule "tls.so"
loadmodule "nathelper.so"
modparam("tls", "config", "$dir/tls.cfg")
modparam("nathelper", "received_avp", "\$avp(RECEIVED)")
modparam("registrar", "received_avp", "\$avp(RECEIVED)")
modparam("usrloc", "db_mode", 0)
modparam("registrar", "gruu_enabled", 0)
# Registrations as short as the client asks for (tests refresh every few seconds).
modparam("registrar", "min_expires", 5)
modparam("rr", "enable_full_lr", 1)

include_file "$dir/secrets.cfg"

request_route {
  xlog("L_INFO", "REQ \$rm \$ru from \$fu (\$si:\$sp/\$pr)\n");
  if (!mf_process_maxfwd_header("10")) { sl_send_reply("483", "Too Many Hops"); exit; }
  if (is_method("INVITE|SUBSCRIBE|UPDATE|REFER")) { if (proto==TLS || proto==TCP) add_contact_alias(); }
  if (has_totag()) {
    if (loose_route()) { handle_ruri_alias(); t_relay(); exit; }
    if (is_method("ACK")) { if (t_check_trans()) t_relay(); exit; }
    sl_send_reply("404", "Not here"); exit;
  }
  if (is_method("CANCEL")) { if (t_check_trans()) t_relay(); exit; }
  t_check_trans();
  if (is_method("REGISTER")) {
    \$var(user) = \$tU;
    route(SECRET);
    \$var(rc) = pv_www_authenticate("\$td", "\$var(pw)", "0");
    if (\$var(rc) == -2 || \$var(rc) == -3 || (\$var(rc) < 0 && \$var(pw) == "" && \$var(rc) != -5)) {
      sl_send_reply("403", "Forbidden"); exit;
    }
    if (\$var(rc) < 0) { www_challenge("\$td", "0"); exit; }
    consume_credentials();
    if (proto==TLS || proto==TCP) fix_nated_register();
    if (!save("location")) sl_reply_error();
    exit;
  }
  if (is_method("INVITE|MESSAGE|SUBSCRIBE|REFER")) {
    \$var(user) = \$fU;
    route(SECRET);
    \$var(rc) = pv_proxy_authenticate("\$fd", "\$var(pw)", "0");
    if (\$var(rc) == -2 || \$var(rc) == -3) { sl_send_reply("403", "Forbidden"); exit; }
    if (\$var(rc) < 0) { proxy_challenge("\$fd", "0"); exit; }
    consume_credentials();
  }
  if (is_method("INVITE|SUBSCRIBE|REFER")) record_route();
  if (!lookup("location")) { sl_send_reply("404", "Not Found"); exit; }
  t_on_reply("REPLY");
  t_relay();
}
onreply_route[REPLY] {
  if (proto==TLS || proto==TCP) add_contact_alias();
}
CFG

exec kamailio -f "$dir/kamailio.cfg" -DD -E -Y "$dir/run" -P "$dir/run/kamailio.pid" -m 64 -M 8
