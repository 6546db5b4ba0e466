#!/usr/bin/env bash
# Real processes: a second start while the first runs shows the message and ends; after the
# first is killed with SIGKILL, a new start runs.
set -euo pipefail
bin=$2/tests/orvanta-testbuild  # the program with its modal log
work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill -9 "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
export XDG_RUNTIME_DIR=$work QT_QPA_PLATFORM=offscreen ORVANTA_MODAL_LOG=$work/modal.log
export CUPS_SERVER=$work/no-cupsd.sock
lock=$work/'{{6E2B9C47-3D18-4F0A-A5E3-91C7D4B08F62}}.lock'

wait_locked() {  # until some process holds the lock, or 20 s
  for _ in $(seq 200); do
    if [ -e "$lock" ] && ! flock -n "$lock" true; then return 0; fi
    sleep 0.1
  done
  echo "the lock was never taken" >&2; return 1
}

"$bin" & first=$!; pids+=("$first")
wait_locked

rm -f "$work/modal.log"
timeout 20 "$bin"  # the second copy must end by itself
grep -qx '30||La aplicación ya se está ejecutando...' "$work/modal.log" \
  || { echo "second start did not show the message:"; cat "$work/modal.log"; exit 1; }
[ "$(wc -l < "$work/modal.log")" -eq 1 ] || { echo "more than one box"; exit 1; }
kill -0 "$first"  # the first copy still runs

kill -9 "$first"; wait "$first" 2>/dev/null || true
"$bin" & third=$!; pids+=("$third")
wait_locked
kill -0 "$third"
echo "ok"
