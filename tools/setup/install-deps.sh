#!/usr/bin/env bash
# Installs the Debian packages listed in packages.txt that are not installed yet.
# With --list FILE it installs those of another list in the same format
# (bench-deps.sh does, for the benchmarks' comparison programs).
#
# prosody and kamailio are servers: their Debian packages come with system
# services that would start at once, on all interfaces, with the
# distribution's configuration. The project runs instances of its own
# (loopback only, configurations of its own), so while the packages are
# installed a policy-rc.d refuses every service start, and afterwards the
# services these packages brought are disabled and stopped. A service that
# was installed before (the user runs it) is left as it is.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
list="$here/packages.txt"
name=install-deps
if [ "${1:-}" = "--list" ] && [ -n "${2:-}" ]; then
  list=$2
  name=$(basename "$list" .txt)
fi
mapfile -t wanted < <(grep -v '^\s*#' "$list" | awk 'NF{print $1}')
missing=()
for p in "${wanted[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -eq 0 ]; then
  echo "$name: all ${#wanted[@]} packages present"
  exit 0
fi
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null 2>&1; then
    # Installing needs root; say what to run instead of failing inside apt-get.
    {
      echo "$name: ${#missing[@]} packages are missing: ${missing[*]}"
      echo "$name: installing them needs root, and sudo is not installed. Run as root:"
      echo "  apt-get update && apt-get install -y --no-install-recommends ${missing[*]}"
      echo "$name: then run this command again."
    } >&2
    exit 1
  fi
  sudo_cmd=(sudo)
fi

# The servers among the missing packages: their services must not start.
servers=()
for p in "${missing[@]}"; do
  case "$p" in prosody | kamailio) servers+=("$p") ;; esac
done
policy=${TAVELO_POLICY_RC_D:-/usr/sbin/policy-rc.d}
saved=""
restore_policy() {
  if [ ${#servers[@]} -eq 0 ]; then
    return
  fi
  "${sudo_cmd[@]}" rm -f "$policy"
  if [ -n "$saved" ]; then
    "${sudo_cmd[@]}" mv -f "$saved" "$policy"
  fi
}
if [ ${#servers[@]} -gt 0 ]; then
  if [ -e "$policy" ]; then
    saved="$policy.tavelo-saved"
    "${sudo_cmd[@]}" mv -f "$policy" "$saved"
  fi
  printf '#!/bin/sh\n# Written by Tavelo'"'"'s install-deps.sh for the time of its install: no service starts.\nexit 101\n' |
    "${sudo_cmd[@]}" tee "$policy" >/dev/null
  "${sudo_cmd[@]}" chmod 755 "$policy"
  trap restore_policy EXIT
fi

echo "$name: installing ${#missing[@]} packages: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"

# The services these packages installed stay off: the project starts its own instances.
for service in "${servers[@]}"; do
  if [ -d /run/systemd/system ] && command -v systemctl >/dev/null 2>&1; then
    "${sudo_cmd[@]}" systemctl disable --now "$service" >/dev/null 2>&1 || true
    hint="systemctl enable --now $service"
  else
    if command -v update-rc.d >/dev/null 2>&1; then
      "${sudo_cmd[@]}" update-rc.d "$service" disable >/dev/null 2>&1 || true
    fi
    if command -v service >/dev/null 2>&1; then
      "${sudo_cmd[@]}" service "$service" stop >/dev/null 2>&1 || true
    fi
    hint="update-rc.d $service enable && service $service start"
  fi
  echo "$name: $service was installed for the project's own servers; its system service is disabled and not running (to use it: $hint)"
done
