#!/usr/bin/env bash
# Configures (once) and builds Orvanta into build/ (or $ORVANTA_BUILD_DIR).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${ORVANTA_BUILD_DIR:-$root/build}
if [ ! -f "$build/CMakeCache.txt" ]; then
  gen=()
  command -v ninja >/dev/null && gen=(-G Ninja)
  launcher=()
  # ccache, when present, shares object files between checkouts of the same tree.
  command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  cmake -S "$root" -B "$build" "${gen[@]}" "${launcher[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo ${ORVANTA_CMAKE_ARGS:-}
fi
# Paths inside the tree are hashed relative to it, so two checkouts share the cache.
export CCACHE_BASEDIR=$root
cmake --build "$build" -j "$(nproc)"
