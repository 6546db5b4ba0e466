#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Orvanta need, starting from
# a minimal Debian 12 (debootstrap --variant=minbase), then checks the few things that a
# package name alone does not guarantee. Only what is missing is installed, so a second call
# costs a few milliseconds.
set -euo pipefail

packages=(
  # build
  cmake g++ make pkg-config ninja-build ccache
  qt6-base-dev libgl-dev libcups2-dev libgtest-dev liblcms2-dev
  # Qt's own Spanish texts for its dialogs (also a dependency of the package)
  qt6-translations-l10n
  # spooler: cupsd, its clients, and the backends (the socket backend comes with "cups")
  cups cups-daemon cups-client cups-bsd
  # the printer emulator, virtual display and fonts for the windows, help compiler, samples
  ghostscript xvfb xauth fonts-dejavu-core fp-utils icc-profiles-free
  # tests: X events for pressing buttons by hand, strings for the product check
  xdotool binutils
  # tests: mkfifo, setpriv and flock for hostile files and other users, pgrep
  coreutils util-linux procps
  # tests: reading the command line's JSON output; checking its manual page; a printer that
  # never closes its connection (cli-truth)
  jq mandoc python3
  # tests of the desktop: a window manager, the accessibility bus and its Python client
  openbox x11-utils dbus at-spi2-core python3-pyatspi
  # their screenshots on request (ORVANTA_SCREENSHOTS=DIR): xwd and convert
  x11-apps imagemagick
  # the Debian package's check on a fresh Debian root (scripts/package-check, which also
  # installs debhelper and lintian, the packaging tools only it needs)
  dpkg-dev debootstrap
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null || { echo "Missing packages and no root: ${missing[*]}" >&2; exit 1; }
    SUDO=sudo
  fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get -o DPkg::Lock::Timeout=600 update -qq
  $SUDO apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "${missing[@]}"
fi

# What the build, the tests and the demo call by path or by name. A package can be installed
# and still not provide it (an alternative not set, a backend removed by hand), and then
# dozens of tests would fail for one reason: say it once, here.
check() {  # check WHAT PACKAGE TEST...
  local what=$1 package=$2
  shift 2
  if ! "$@" >/dev/null 2>&1; then
    echo "ensure-deps: missing $what; it comes with the Debian package $package" >&2
    exit 1
  fi
}
cups_backends=$( (cups-config --serverbin 2>/dev/null || echo /usr/lib/cups) | tail -n 1)/backend
check "the CUPS socket backend ($cups_backends/socket)" cups test -x "$cups_backends/socket"
check "cupsd (/usr/sbin/cupsd)" cups-daemon test -x /usr/sbin/cupsd
check "lpadmin" cups-client command -v lpadmin
check "gs (Ghostscript, the printer emulator's interpreter)" ghostscript command -v gs
check "Xvfb (the virtual display of the window tests)" xvfb command -v Xvfb
check "chmcmd (the help compiler)" fp-utils command -v chmcmd
exit 0
