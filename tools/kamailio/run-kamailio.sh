#!/bin/sh
# run-kamailio.sh DIR UDP_PORT TLS_PORT COMPANY_FILE CERT_DIR [PBX_EVENTS_PORT RPC_PORT [ROOMS_PORT]]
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
#
# With PBX_EVENTS_PORT and RPC_PORT it is the PBX's SIP server as a PBX
# runs one: the PBX carries every call between its users. For each INVITE of
# one user to another that it forwards, it reports the call to the PBX
# simulator (a SIP MESSAGE to 127.0.0.1:PBX_EVENTS_PORT whose text body holds
# "event=started|answered|ended|failed", the callee channel's "uid", "from",
# "to", "call" (the Call-ID in hex) and "cseq"), and the INVITE reaching the
# callee carries that channel's id in its "x-tavelo-id:" header. The caller's
# own "x-tavelo-id:" and "Call-Info:" headers never pass (nobody but the PBX
# names its channels or asks a phone to answer by itself); the company's
# access code for paging one phone ("cmd_speakerphone_page_single") before
# an extension calls that extension with "Call-Info: ...;answer-after=0",
# as the PBX pages a phone. The simulator can
# end a call through the JSON-RPC datagram socket on 127.0.0.1:RPC_PORT
# ("tm.reply_callid" while it rings, "dlg.end_dlg" once answered, for which
# the reports of an answered call carry "dialog=h_entry:h_id"). It tells the
# simulator of the users' phones the same way: "event=registered" and the
# "user" for every REGISTER it takes while the user has a contact, and
# "event=unregistered" once the user's last contact is removed (REGISTER
# with expiry 0) or has expired, as a PBX knows which phones are reachable.
#
# With ROOMS_PORT the company's conference rooms ("conferences" of the
# directory) answer as the PBX's rooms do: an INVITE to a room's number goes
# to the rooms' SIP end on 127.0.0.1:ROOMS_PORT (UDP; run-peers.sh runs one)
# and is reported like a call between users, with the room's number as "to",
# so that the simulator puts the caller into the room's conference once it
# answers. Without it a room's number is not found (404) like any number no
# phone is registered for.
set -eu

if [ "$#" -ne 5 ] && [ "$#" -ne 7 ] && [ "$#" -ne 8 ]; then
    echo "usage: $0 DIR UDP_PORT TLS_PORT COMPANY_FILE CERT_DIR [PBX_EVENTS_PORT RPC_PORT [ROOMS_PORT]]" >&2
    exit 2
fi
dir=$1 udp_port=$2 tls_port=$3 company=$4 certs=$5
events_port=${6:-} rpc_port=${7:-} rooms_port=${8:-}

for tool in kamailio jq; do
    command -v "$tool" >/dev/null 2>&1 || { echo "run-kamailio.sh: $tool not found" >&2; exit 1; }
done
case "$udp_port$tls_port$events_port$rpc_port$rooms_port" in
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

# The PBX's part: the calls it carries (see above); empty without it.
if [ -n "$events_port" ]; then
    cat >"$dir/pbx.cfg" <<PBX
loadmodule "dialog.so"
loadmodule "uac.so"
loadmodule "jsonrpcs.so"
modparam("jsonrpcs", "transport", 4)
modparam("jsonrpcs", "dgram_socket", "udp:127.0.0.1:$rpc_port")
modparam("dialog", "default_timeout", 43200)
modparam("uac", "restore_mode", "none")
# The CANCEL towards the callee of a call the PBX refuses carries no
# "Reason:" header (RFC 3326 leaves it optional): liblinphone keeps a copy
# of that header's protocol name it never frees, which the leak check of
# the tests that run these calls would report.
modparam("tm", "local_cancel_reason", 0)
PBX
    cat >"$dir/pbx-routes.cfg" <<'PBX'
# An INVITE of one user to another: the PBX's channel of the callee names it.
route[PBX_CALL] {
  if (!($fU =~ "^[A-Za-z0-9._~+-]{1,64}$" && $var(callee) =~ "^[A-Za-z0-9._~+-]{1,64}$")) return;
  $var(tid) = "" + $TV(s) + "." + $TV(u);
  append_hf("x-tavelo-id: $var(tid)\r\n");
  dlg_manage();
  $dlg_var(tid) = $var(tid);
  $dlg_var(from) = $fU;
  $dlg_var(to) = $var(callee);
  $dlg_var(cseq) = $cs;
  $var(event) = "started";
  $var(from) = $fU;
  $var(to) = $var(callee);
  $var(cseq) = $cs;
  $var(call) = $(ci{s.encode.hexa});
  $var(dialog) = "";
  route(PBX_REPORT);
}
route[PBX_DIALOG] {
  $var(tid) = $dlg_var(tid);
  $var(from) = $dlg_var(from);
  $var(to) = $dlg_var(to);
  $var(cseq) = $dlg_var(cseq);
  $var(call) = $(dlg(callid){s.encode.hexa});
  $var(dialog) = "" + $dlg(h_entry) + ":" + $dlg(h_id);
  route(PBX_REPORT);
}
route[PBX_REPORT] {
  $uac_req(method) = "MESSAGE";
  $uac_req(ruri) = "sip:pbx@127.0.0.1:@EVENTS@";
  $uac_req(furi) = "sip:sip-server@127.0.0.1:@UDP@";
  $uac_req(turi) = "sip:pbx@127.0.0.1:@EVENTS@";
  $uac_req(hdrs) = "Content-Type: text/plain\r\n";
  $var(body) = "event=" + $var(event) + "\nuid=" + $var(tid) + "\nfrom=" + $var(from) + "\nto=" + $var(to)
               + "\ncall=" + $var(call) + "\ncseq=" + $var(cseq) + "\n";
  if ($var(dialog) != "") $var(body) = $var(body) + "dialog=" + $var(dialog) + "\n";
  $uac_req(body) = $var(body);
  uac_req_send();
}
# A REGISTER taken: whether the user has a phone registered now.
route[PBX_REGISTRATION] {
  if (!($tU =~ "^[A-Za-z0-9._~+-]{1,64}$")) return;
  $var(event) = "unregistered";
  if (reg_fetch_contacts("location", "$tu", "reg")) {
    if ($(ulc(reg=>count)) > 0) $var(event) = "registered";
    reg_free_contacts("reg");
  }
  $var(user) = $tU;
  route(PBX_PHONE);
}
route[PBX_PHONE] {
  $uac_req(method) = "MESSAGE";
  $uac_req(ruri) = "sip:pbx@127.0.0.1:@EVENTS@";
  $uac_req(furi) = "sip:sip-server@127.0.0.1:@UDP@";
  $uac_req(turi) = "sip:pbx@127.0.0.1:@EVENTS@";
  $uac_req(hdrs) = "Content-Type: text/plain\r\n";
  $uac_req(body) = "event=" + $var(event) + "\nuser=" + $var(user) + "\n";
  uac_req_send();
}
# A contact that was not refreshed in time: one contact per user is kept,
# so the user has none left.
event_route[usrloc:contact-expired] {
  $var(user) = $(ulc(exp=>aor){s.select,0,@});
  if (!($var(user) =~ "^[A-Za-z0-9._~+-]{1,64}$")) return;
  $var(event) = "unregistered";
  route(PBX_PHONE);
}
event_route[dialog:start] {
  $var(event) = "answered";
  route(PBX_DIALOG);
}
event_route[dialog:end] {
  $var(event) = "ended";
  route(PBX_DIALOG);
}
event_route[dialog:failed] {
  $var(event) = "failed";
  route(PBX_DIALOG);
}
PBX
    sed -i "s/@EVENTS@/$events_port/g; s/@UDP@/$udp_port/g" "$dir/pbx-routes.cfg"
    # The number dialled. The company's access code for paging one phone
    # (intercom, "cmd_speakerphone_page_single") followed by an extension
    # rings that extension, asking it to answer by itself, as the PBX does.
    page=$(jq -r '[.. | objects | select(.name? == "cmd_speakerphone_page_single") | .value | tostring][0] // ""' \
        "$company")
    case "$page" in *[!0-9]*) page="" ;; esac
    {
        echo 'route[PBX_TARGET] {'
        echo '  $var(callee) = $rU;'
        if [ -n "$page" ]; then
            echo "  if (\$rU =~ \"^$page[0-9]+\$\") {"
            echo "    \$var(callee) = \$(rU{s.substr,${#page},0});"
            echo '    $rU = $var(callee);'
            printf '%s\n' '    append_hf("Call-Info: <sip:127.0.0.1>;answer-after=0\r\n");'
            echo '  }'
        fi
        echo '}'
        # The conference rooms: their numbers go to the rooms' SIP end.
        echo 'route[PBX_ROOM] {'
        echo '  $var(room) = 0;'
        if [ -n "$rooms_port" ]; then
            jq -r '[.directory.conferences[]?.number | tostring] | unique | .[]' "$company" |
                while read -r room; do
                    case "$room" in '' | *[!0-9]*) continue ;; esac
                    echo "  if (\$rU == \"$room\") \$var(room) = 1;"
                done
            echo "  if (\$var(room) == 1) \$du = \"sip:127.0.0.1:$rooms_port\";"
        fi
        echo '}'
    } >>"$dir/pbx-routes.cfg"
    pbx_headers='  if (is_method("INVITE") && !has_totag()) { remove_hf("x-tavelo-id"); remove_hf("Call-Info"); route(PBX_TARGET); }'
    pbx_call='  if (is_method("INVITE") && !has_totag()) route(PBX_CALL);'
    pbx_register='    route(PBX_REGISTRATION);'
    pbx_room='  $var(room) = 0; if (is_method("INVITE")) route(PBX_ROOM);'
else
    : >"$dir/pbx.cfg"
    : >"$dir/pbx-routes.cfg"
    pbx_headers=''
    pbx_call=''
    pbx_register=''
    pbx_room=''
fi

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
# Expired contacts are looked for every 5 seconds (the PBX hears of a phone
# that went away without unregistering that soon).
modparam("usrloc", "timer_interval", 5)
modparam("registrar", "gruu_enabled", 0)
# Registrations as short as the client asks for (tests refresh every few seconds).
modparam("registrar", "min_expires", 5)
modparam("rr", "enable_full_lr", 1)
include_file "$dir/pbx.cfg"

include_file "$dir/secrets.cfg"
include_file "$dir/pbx-routes.cfg"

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
    if (!save("location", "0x04")) { sl_reply_error(); exit; }
@PBX_REGISTER@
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
@PBX_HEADERS@
  if (is_method("INVITE|SUBSCRIBE|REFER")) record_route();
@PBX_ROOM@
  if (\$var(room) != 1 && !lookup("location")) { sl_send_reply("404", "Not Found"); exit; }
@PBX_CALL@
  t_on_reply("REPLY");
  t_relay();
}
onreply_route[REPLY] {
  xlog("L_INFO", "REPLY \$rs \$rm from \$si:\$sp\n");
  if (proto==TLS || proto==TCP) add_contact_alias();
}
CFG

# The PBX's lines of the request route (none without the PBX's part).
awk -v headers="$pbx_headers" -v call="$pbx_call" -v reg="$pbx_register" -v room="$pbx_room" '
    $0 == "@PBX_HEADERS@" { if (headers != "") print headers; next }
    $0 == "@PBX_REGISTER@" { if (reg != "") print reg; next }
    $0 == "@PBX_ROOM@" { print "  $var(room) = 0;"; if (room != "") print room; next }
    $0 == "@PBX_CALL@" { if (call != "") print call; next }
    { print }' "$dir/kamailio.cfg" >"$dir/kamailio.cfg.new"
mv -f "$dir/kamailio.cfg.new" "$dir/kamailio.cfg"

# Each process's private memory holds the configuration, the accounts' route
# among it: 8 MB, and 10 MB more for each further 1,000 accounts (a company of
# thousands).
pkg_mb=$(( 8 + $(wc -l <"$dir/accounts.tsv") / 1000 * 10 ))
exec kamailio -f "$dir/kamailio.cfg" -DD -E -Y "$dir/run" -P "$dir/run/kamailio.pid" -m 64 -M "$pkg_mb"
