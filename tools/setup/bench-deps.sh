#!/usr/bin/env bash
# Installs what the benchmarks compare the client with and is not needed to
# build or test it: psi, a Qt XMPP client of Debian's, whose first window
# bm_startup times beside the client's login window and whose resident memory
# bm_resources reads beside the client's. Without root rights and without
# sudo it prints the apt-get command to run as root and stops.
set -euo pipefail
wanted=(psi)
missing=()
for p in "${wanted[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -eq 0 ]; then
  echo "bench-deps: all ${#wanted[@]} packages present"
  exit 0
fi
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null 2>&1; then
    {
      echo "bench-deps: ${#missing[@]} packages are missing: ${missing[*]}"
      echo "bench-deps: installing them needs root, and sudo is not installed. Run as root:"
      echo "  apt-get update && apt-get install -y --no-install-recommends ${missing[*]}"
    } >&2
    exit 1
  fi
  sudo_cmd=(sudo)
fi
"${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
"${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
echo "bench-deps: installed ${missing[*]}"
