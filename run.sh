#!/usr/bin/env bash
# Installs what is missing, builds, and starts Orvanta against a demo environment: a private
# CUPS with three emulated printers (see scripts/demo-env). The demo services stop when the
# program exits. To use Orvanta with this machine's own CUPS and real printers, see README.md.
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "run.sh: there is no display (DISPLAY is not set), so Orvanta's window cannot open." >&2
  echo "Run it from a desktop session, or under a virtual display:" >&2
  echo "  Xvfb :99 & DISPLAY=:99 ./run.sh" >&2
  exit 2
fi

"$root/scripts/ensure-deps.sh"
"$root/scripts/build.sh"
build=${ORVANTA_BUILD_DIR:-$root/build}
export ORVANTA_BUILD_DIR=$build

# The cupsd socket lives in the demo folder, and socket paths are short: keep it in /tmp.
demo=$(mktemp -d /tmp/orvanta-demo.XXXXXX)
stop_demo() {
  "$root/scripts/demo-env" stop "$demo" >/dev/null 2>&1 || true
  rm -rf "$demo"
}
trap stop_demo EXIT
eval "$("$root/scripts/demo-env" start "$demo")"
export CUPS_SERVER

cat <<MSG
Orvanta demo: a private CUPS ($CUPS_SERVER) with the printers
  Alpha_1000    (disk and flash)   its files: $demo/printers/Alpha_1000/disk0, disk2
  Alpha_2000    (disk only)        its files: $demo/printers/Alpha_2000/disk0
  Office_Laser  (PCL: not listed by Orvanta's settings file)
What the printers register is logged in $demo/printers/<queue>/cms.log.
The demo folder is removed when Orvanta closes.
Sample profiles to download: /usr/share/color/icc/
MSG

"$build/orvanta"
