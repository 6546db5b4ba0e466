#!/usr/bin/env bash
# Installs what is missing, builds, and starts Orvanta.
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
"$root/scripts/ensure-deps.sh"
"$root/scripts/build.sh"
build=${ORVANTA_BUILD_DIR:-$root/build}
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "run.sh: no display (DISPLAY is not set). Start it from a desktop session, or under Xvfb:" >&2
  echo "  Xvfb :99 & DISPLAY=:99 ./run.sh" >&2
  exit 2
fi
exec "$build/orvanta"
