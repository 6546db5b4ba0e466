#!/usr/bin/env bash
# The single-instance guard against another local user, with the real program run as a user
# of its own (setpriv): another user who prepares the lock files first and holds them
# neither stops the program nor lets two copies run; a runtime folder where no file can be
# made (like a read-only disk) is passed over; and when no folder of the user's own is left
# the program says so in a box and ends instead of running unguarded.
set -euo pipefail
bin=$2/tests/orvanta-testbuild  # the program with its modal log and driver
if [ "$(id -u)" -ne 0 ]; then
  echo "skipped: acting as other users needs root"
  exit 0
fi
# Users that exist nowhere else on the machine: no home folder, no /run/user folder.
me=$((61000 + RANDOM % 3000))
other=$((me + 3001))
guid='{{6E2B9C47-3D18-4F0A-A5E3-91C7D4B08F62}}'
work=$(mktemp -d)
chmod 755 "$work"
pids=()
cleanup() {
  for p in "${pids[@]}"; do { kill -9 "$p" && wait "$p"; } 2>/dev/null || true; done
  rm -rf "$work" "/tmp/orvanta-$me" "/tmp/$guid-$me.lock"
  # Qt's own runtime folder for a user without a name.
  [ "$(stat -c %u /tmp/runtime- 2>/dev/null)" != "$me" ] || rm -rf /tmp/runtime-
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
as=(setpriv --clear-groups)  # then --reuid=U --regid=U COMMAND: runs COMMAND as user U

mkdir -m 700 "$work/me" && chown "$me:$me" "$work/me"
export QT_QPA_PLATFORM=offscreen CUPS_SERVER=$work/no-cupsd.sock HOME=$work/me
running='30||La aplicación ya se está ejecutando...'
no_guard='10||No se ha podido comprobar si la aplicación ya se está ejecutando: no hay ninguna carpeta propia del usuario donde crear su marca (por ejemplo, el disco está lleno o es de solo lectura). La aplicación se cerrará.'

# The other user prepares a runtime folder for everyone and the lock file the program used to
# fall back to in /tmp, both writable by all, and holds the locks of both.
mkdir -m 777 "$work/shared" && chown "$other:$other" "$work/shared"
rm -f "/tmp/$guid-$me.lock"
# One process holds both locks, so it can be ended by its id.
"${as[@]}" --reuid="$other" --regid="$other" sh -c "umask 0; : >'$work/shared/$guid.lock'
  : >'/tmp/$guid-$me.lock'; exec 8<'$work/shared/$guid.lock' 9<'/tmp/$guid-$me.lock'
  flock 8 && flock 9 && exec sleep 600" &
pids+=("$!")
for _ in $(seq 100); do ! flock -n "/tmp/$guid-$me.lock" true && break; sleep 0.1; done

# 1. With that runtime folder the program still starts: it holds a lock of its own.
XDG_RUNTIME_DIR=$work/shared ORVANTA_MODAL_LOG=$work/me/first.log \
  "${as[@]}" --reuid="$me" --regid="$me" "$bin" &
first=$!
pids+=("$first")
mine=/tmp/orvanta-$me/$guid.lock
for _ in $(seq 200); do
  [ -e "$mine" ] && ! flock -n "$mine" true && break
  kill -0 "$first" 2>/dev/null || fail "the program did not start: $(cat "$work/me/first.log")"
  sleep 0.1
done
! flock -n "$mine" true || fail "the program holds no lock"
[ "$(stat -c '%u %a' "/tmp/orvanta-$me")" = "$me 700" ] || fail "its folder is not private"
! grep -q ejecutando "$work/me/first.log" || fail "first copy: $(cat "$work/me/first.log")"

# 2. A second copy, whose runtime folder refuses new files, finds the first one.
XDG_RUNTIME_DIR=/proc/self ORVANTA_MODAL_LOG=$work/me/second.log timeout 20 "${as[@]}" --reuid="$me" --regid="$me" "$bin" \
  || fail "the second copy ended with status $?"
[ "$(cat "$work/me/second.log")" = "$running" ] || fail "second copy: $(cat "$work/me/second.log")"
kill -0 "$first" || fail "the first copy ended"
kill -9 "$first"
wait "$first" 2>/dev/null || true

# 3. The other user has taken the program's /tmp folder too: nothing of the user's own is
#    left, and the program says so and ends.
rm -rf "/tmp/orvanta-$me"
mkdir -m 777 "/tmp/orvanta-$me" && chown "$other:$other" "/tmp/orvanta-$me"
XDG_RUNTIME_DIR=$work/shared ORVANTA_MODAL_LOG=$work/me/third.log timeout 20 "${as[@]}" --reuid="$me" --regid="$me" "$bin" \
  || fail "without a guard the program ended with status $?"
[ "$(cat "$work/me/third.log")" = "$no_guard" ] || fail "no guard: $(cat "$work/me/third.log")"
echo ok
