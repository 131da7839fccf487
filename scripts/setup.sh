#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Quorrix need, when they are
# missing. Runs apt-get directly as root (as CI does) and through sudo otherwise.
set -euo pipefail

packages=(build-essential cmake pkg-config qt6-base-dev libgl-dev fonts-liberation libsodium-dev libzxcvbn-dev)
# The strong format's recovery tool and its test (python3-nacl); the strong format's bench compares
# against age.
packages+=(python3 python3-nacl age)
# The file cipher's tests set and read extended attributes and ACLs.
packages+=(attr acl)
# The icon tool writes the scalable icon with Qt SVG; the package test builds the .deb and checks it.
packages+=(qt6-svg-dev dpkg-dev file desktop-file-utils appstream lintian shared-mime-info libxml2-utils
    libglib2.0-bin bash-completion)
# The window's German and French texts are built with Qt's translation tools (qt_add_translations
# comes with qt6-tools-dev); Qt's own button texts come from qt6-translations-l10n.
packages+=(qt6-tools-dev qt6-l10n-tools qt6-translations-l10n)
# The package test runs the fish and zsh completions.
packages+=(zsh fish)
# A test traces the command line's real file calls.
packages+=(strace)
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
