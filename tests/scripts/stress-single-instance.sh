#!/usr/bin/env bash
# Twenty starts at the same moment: exactly one copy runs; the other nineteen each show
# "La aplicación ya se está ejecutando..." once and end by themselves.
set -euo pipefail
bin=$2/tests/orvanta-testbuild  # the program with its modal log
work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill -9 "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
export XDG_RUNTIME_DIR=$work QT_QPA_PLATFORM=offscreen
export CUPS_SERVER=$work/no-cupsd.sock
lock=$work/'{{6E2B9C47-3D18-4F0A-A5E3-91C7D4B08F62}}.lock'
message='30||La aplicación ya se está ejecutando...'

# Held back by a pipe until all twenty are forked, then released together.
mkfifo "$work/go"
for i in $(seq 20); do
  ( read -r _ <"$work/go"; ORVANTA_MODAL_LOG=$work/modal.$i.log exec "$bin" ) &
  pids+=("$!")
done
exec 3<>"$work/go"
for _ in $(seq 20); do echo go >&3; done

running() {
  local n=0 p
  for p in "${pids[@]}"; do if kill -0 "$p" 2>/dev/null; then n=$((n + 1)); fi; done
  echo "$n"
}
for _ in $(seq 600); do  # up to 60 s for nineteen to give up
  [ "$(running)" -le 1 ] && break
  sleep 0.1
done

alive=$(running)
[ "$alive" -eq 1 ] || { echo "expected one running copy, found $alive"; exit 1; }
flock -n "$lock" true && { echo "the running copy does not hold the lock"; exit 1; }

shown=0
for i in $(seq 20); do
  if [ -s "$work/modal.$i.log" ] && grep -qxF "$message" "$work/modal.$i.log"; then
    [ "$(grep -cxF "$message" "$work/modal.$i.log")" -eq 1 ] \
      || { echo "copy $i showed the message more than once"; exit 1; }
    shown=$((shown + 1))
  fi
done
[ "$shown" -eq 19 ] || { echo "the message was shown by $shown copies, not 19"; exit 1; }

for i in $(seq 20); do
  p=${pids[$((i - 1))]}
  if kill -0 "$p" 2>/dev/null; then
    if grep -qxF "$message" "$work/modal.$i.log" 2>/dev/null; then
      echo "the running copy showed the message"; exit 1
    fi
    kill -9 "$p"
    wait "$p" 2>/dev/null || true
  else
    wait "$p" || { echo "copy $i ended with status $?"; exit 1; }
  fi
done
echo "ok"
