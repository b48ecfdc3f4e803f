#!/usr/bin/env bash
# Installs the Debian packages the project builds with (tools/packages.txt), when any is missing.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t packages < <(grep -v -E '^\s*(#|$)' tools/packages.txt)
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
sudo=""
if [ "$(id -u)" -ne 0 ]; then
  sudo="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
$sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
