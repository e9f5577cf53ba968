#!/usr/bin/env bash
# Installs what the benchmarks compare the client with (bench-packages.txt),
# the same way install-deps.sh installs what the client needs. Without root
# rights and without sudo it prints the apt-get command to run as root.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
exec "$here/install-deps.sh" --list "$here/bench-packages.txt"
