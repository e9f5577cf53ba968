#!/usr/bin/env bash
# with-xvfb.sh COMMAND [ARGUMENTS...]
#
# Runs the command under a virtual X server of its own (Xvfb, 1280x1024, 24
# bits, no TCP). Xvfb picks a free display number itself and reports it
# (-displayfd), so any number of these can start at once without racing for a
# display. The command then takes this script's place (exec), so its exit
# status, or the signal it died of, is the script's own, and killing the
# script kills the command. Xvfb ends with it however it ends: the system
# kills it once its parent, this process, is gone (setpriv's parent-death
# signal). Its output goes nowhere, so it never holds the caller's output
# open (a test runner waits for that to end).
set -euo pipefail
command -v Xvfb >/dev/null 2>&1 || { echo "with-xvfb: Xvfb is not installed" >&2; exit 1; }
out=$(mktemp "${TMPDIR:-/tmp}/with-xvfb.XXXXXX")
setpriv --pdeathsig KILL -- Xvfb -displayfd 5 -screen 0 1280x1024x24 -nolisten tcp 5>"$out" </dev/null >/dev/null 2>&1 &
pid=$!
trap 'kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; rm -f "$out"' EXIT
for _ in $(seq 1 200); do
  [ -s "$out" ] && break
  kill -0 "$pid" 2>/dev/null || { echo "with-xvfb: Xvfb did not start" >&2; exit 1; }
  sleep 0.05
done
display=$(tr -d '[:space:]' <"$out")
[ -n "$display" ] || { echo "with-xvfb: Xvfb reported no display" >&2; exit 1; }
rm -f "$out"
trap - EXIT
DISPLAY=":$display" exec "$@"
