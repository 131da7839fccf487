#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Quorrix need, when they are
# missing. Runs apt-get directly as root (as CI does) and through sudo otherwise.
set -euo pipefail

packages=(build-essential cmake pkg-config qt6-base-dev libgl-dev libsodium-dev fonts-liberation)
packages+=("$@")

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
