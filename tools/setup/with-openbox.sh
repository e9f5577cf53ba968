#!/usr/bin/env bash
# with-openbox.sh COMMAND [ARGUMENTS...]
#
# Runs the command with openbox managing the X server of $DISPLAY (started
# with a home of its own, so no user configuration is read) and stops the
# window manager afterwards; the command's exit status is kept. For tests of
# what a window manager does with the client's windows (stacking, focus).
set -euo pipefail
command -v openbox >/dev/null 2>&1 || { echo "with-openbox: openbox is not installed" >&2; exit 1; }
[ -n "${DISPLAY:-}" ] || { echo "with-openbox: no DISPLAY" >&2; exit 1; }
home=$(mktemp -d "${TMPDIR:-/tmp}/with-openbox.XXXXXX")
HOME="$home" XDG_CONFIG_HOME="$home/config" openbox --sm-disable >/dev/null 2>&1 &
pid=$!
trap 'kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; rm -rf "$home"' EXIT
for _ in $(seq 1 200); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  kill -0 "$pid" 2>/dev/null || { echo "with-openbox: openbox did not start" >&2; exit 1; }
  sleep 0.05
done
status=0
"$@" || status=$?
exit "$status"
