#!/usr/bin/env bash
# The window program without a display: --version and --help print and exit 0 (a package's
# build and a terminal without a desktop use them), and a plain start says why it cannot
# open its window on standard error and exits 2, instead of Qt's abort.
set -euo pipefail
bin=$2/orvanta
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$2/CMakeCache.txt")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# run ARGS...: the program with no display at all; its status, standard output and error.
run() {
  status=0
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM XDG_RUNTIME_DIR="$work" \
    timeout 10 "$bin" "$@" >"$work/out" 2>"$work/err" || status=$?
}

for arg in --version -v; do
  run "$arg"
  [ "$status" -eq 0 ] || fail "$arg: status $status ($(cat "$work/err"))"
  [ "$(cat "$work/out")" = "orvanta $version" ] || fail "$arg printed '$(cat "$work/out")'"
  [ ! -s "$work/err" ] || fail "$arg wrote to standard error: $(cat "$work/err")"
done

for arg in --help -h; do
  run "$arg"
  [ "$status" -eq 0 ] || fail "$arg: status $status ($(cat "$work/err"))"
  head -n 1 "$work/out" | grep -q '^Usage: orvanta ' || fail "$arg printed no usage: $(cat "$work/out")"
  grep -q -- '--version' "$work/out" || fail "$arg does not name --version"
  [ ! -s "$work/err" ] || fail "$arg wrote to standard error: $(cat "$work/err")"
done

# No display: a message on standard error, status 2, nothing on standard output.
run
[ "$status" -eq 2 ] || fail "without a display: status $status, not 2 ($(cat "$work/err"))"
grep -q 'no display' "$work/err" || fail "without a display the message is '$(cat "$work/err")'"
[ ! -s "$work/out" ] || fail "without a display it wrote to standard output: $(cat "$work/out")"
# An empty DISPLAY is no display either.
status=0
env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY= XDG_RUNTIME_DIR="$work" \
  timeout 10 "$bin" >"$work/out" 2>"$work/err" || status=$?
[ "$status" -eq 2 ] || fail "with an empty DISPLAY: status $status, not 2"
echo ok
