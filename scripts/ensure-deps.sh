#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Orvanta need.
# Only what is missing is installed, so a second call costs a few milliseconds.
set -euo pipefail

packages=(
  cmake g++ make pkg-config ninja-build ccache
  qt6-base-dev libgl-dev libcups2-dev libgtest-dev qt6-translations-l10n
  cups-daemon cups-client cups-bsd ghostscript
  xvfb xauth fonts-dejavu-core
  fp-utils icc-profiles-free
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "Missing packages and no root: ${missing[*]}" >&2; exit 1; }
  SUDO=sudo
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
