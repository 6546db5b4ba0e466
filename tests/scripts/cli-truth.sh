#!/usr/bin/env bash
# What orvanta-cli reports is what the printer holds, and every wait ends, through a private
# cupsd and emulated printers: job history off (a forgotten job is never a success), a job
# held by someone else, a printer that never closes the connection, cupsd stopped under an
# interruption, and interruptions at random moments over printers that hold a registered
# profile of the name being sent.
set -euo pipefail
src=$1
bin=$2
export ORVANTA_EMULATOR=$bin/emulator/printer-emulator
cli=$bin/orvanta-cli
. "$src/scripts/lib.sh"

dir=$(mktemp -d /tmp/orv-truth-XXXXXX)
pids=()
cleanup() {
    local p
    for p in "${pids[@]}"; do kill -KILL "$p" 2>/dev/null && wait "$p" 2>/dev/null || true; done
    [ -f "$dir/cupsd.pid" ] && kill -CONT "$(cat "$dir/cupsd.pid")" 2>/dev/null || true
    "$src/scripts/demo-env" stop "$dir" >/dev/null 2>&1 || true
    rm -rf "$dir"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*" >&2
    for f in "$dir"/out "$dir"/err; do [ -e "$f" ] && { echo "== $f"; cat "$f"; } >&2; done
    exit 1
}
field() { jq -r --arg q "$1" "select(.queue == \$q) | .$2" "$dir/out"; }
run() {
    rc=0
    "$cli" "$@" >"$dir/out" 2>"$dir/err" || rc=$?
}

# A printer that takes every byte and never closes the connection.
never_closing() {
    python3 -c '
import socket, sys, threading
s = socket.socket()
s.bind(("127.0.0.1", 0))
s.listen(16)
open(sys.argv[1], "w").write(str(s.getsockname()[1]))
while True:
    c, _ = s.accept()
    threading.Thread(target=lambda c=c: [None for _ in iter(lambda: c.recv(65536), b"")],
                     daemon=True).start()
' "$1" &
    pids+=($!)
    local until
    until=$(deadline 10)
    while [ ! -s "$1" ]; do before "$until" || fail "the listener did not start"; sleep 0.05; done
}

# --- 1. Job history off: a job CUPS forgets is never a success --------------------------------
line=$(CUPS_HARNESS_HISTORY=No "$src/scripts/demo-env" start "$dir" --printers 4)
eval "export $line"
printers=$dir/printers
"$src/scripts/cups-harness" add-queue "$dir" Dead "Alpha 1000 PS" "$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')" 1
lpadmin -p Dead -o printer-error-policy=abort-job
run download --printer Dead --timeout 20 --json /usr/share/color/icc/sRGB.icc
outcome=$(field Dead outcome)
case $outcome in downloaded | sent) fail "Dead: a job that never reached a printer: $outcome" ;; esac
[ "$rc" -eq 1 ] || fail "Dead: exit status $rc"
# A printer that takes the job: its end is known from the job's own events.
run download --printer Alpha_1000 --json /usr/share/color/icc/sRGB.icc
outcome=$(field Alpha_1000 outcome)
case $outcome in
downloaded)
    cmp -s /usr/share/color/icc/sRGB.icc "$printers/Alpha_1000/disk0/Downloaded_Profiles/sRGB.icc" ||
        fail "Alpha_1000: downloaded, but the printer does not hold the file" ;;
unknown) ;;  # the job ended before its events were asked for: honest, not a success
*) fail "Alpha_1000: $outcome" ;;
esac
"$src/scripts/demo-env" stop "$dir" >/dev/null
rm -rf "$dir"
mkdir -p "$dir"

# --- 2. A job held by someone else, 3. a printer that never closes ------------------------------
line=$("$src/scripts/demo-env" start "$dir" --printers 4)
eval "export $line"
never_closing "$dir/hang.port"
"$src/scripts/cups-harness" add-queue "$dir" Hang "Alpha 1000 PS" "$(cat "$dir/hang.port")" 2
echo blocker | lp -d Hang -o raw >/dev/null
until=$(deadline 20)
until lpstat -o Hang 2>/dev/null | grep -q .; do before "$until" || fail "no blocker"; sleep 0.05; done
"$cli" download --printer Hang --timeout 3 --json /usr/share/color/icc/sRGB.icc >"$dir/out" 2>"$dir/err" &
cli_pid=$!
pids+=("$cli_pid")
until=$(deadline 20)
while [ "$(lpstat -o Hang 2>/dev/null | wc -l)" -lt 2 ]; do
    before "$until" || fail "the download's job did not reach the queue"
    sleep 0.05
done
ours=$(lpstat -o Hang | sed -n '2s/^Hang-\([0-9]*\).*/\1/p')
lp -i "$ours" -H indefinite >/dev/null
start=$(now)
rc=0
wait "$cli_pid" || rc=$?
took=$(awk -v a="$(now)" -v b="$start" 'BEGIN { printf "%.1f", a - b }')
[ "$(field Hang outcome)" = held ] || fail "a held job: $(field Hang outcome)"
field Hang message | grep -q "job-hold-until-specified" || fail "the reason is not named"
awk -v t="$took" 'BEGIN { exit !(t < 10) }' || fail "the held job was waited for $took s"
[ "$rc" -eq 1 ] || fail "held: exit status $rc"
lpstat -W not-completed -o Hang | grep -q "^Hang-$ours " && fail "our held job was left in CUPS"
cancel -a Hang
start=$(now)
run download --printer Hang --timeout 3 --json /usr/share/color/icc/sRGB.icc
took=$(awk -v a="$(now)" -v b="$start" 'BEGIN { printf "%.1f", a - b }')
[ "$(field Hang outcome)" = timed-out ] || fail "a printer that never closes: $(field Hang outcome)"
awk -v t="$took" 'BEGIN { exit !(t < 12) }' || fail "--timeout 3 took $took s"
echo "held job given up and cancelled; never-closing printer: ended after $took s"
cancel -a Hang

# --- 4. cupsd stopped, then an interruption: the run ends within seconds ------------------------
cupsd=$(cat "$dir/cupsd.pid")
"$cli" download --printer Alpha_2000 /usr/share/color/icc/sRGB.icc >"$dir/out" 2>"$dir/err" &
cli_pid=$!
pids+=("$cli_pid")
kill -STOP "$cupsd"
sleep 0.5
start=$(now)
kill -INT "$cli_pid"
rc=0
wait "$cli_pid" || rc=$?
took=$(awk -v a="$(now)" -v b="$start" 'BEGIN { printf "%.1f", a - b }')
kill -CONT "$cupsd"
awk -v t="$took" 'BEGIN { exit !(t < 11) }' || fail "SIGINT with cupsd stopped took $took s"
[ "$rc" -ne 0 ] || fail "an interrupted run ended with 0"
echo "SIGINT with cupsd stopped: ended after $took s (status $rc)"

# --- 5. Interruptions at random moments never destroy what a printer held -----------------------
fleet=(Fleet_01 Fleet_02 Fleet_03 Fleet_04)
targets=()
for q in "${fleet[@]}"; do targets+=(--printer "$q"); done
old=$dir/old.icc
head -c 300000 /dev/urandom >"$old"
run download "${targets[@]}" --jobs 4 --force --as p.icc --json "$old"
[ "$rc" -eq 0 ] || fail "the old profile was not stored everywhere"
runs=${ORVANTA_SIGNAL_RUNS:-8}
for ((r = 1; r <= runs; r++)); do
    new=$dir/new-$r.icc
    head -c $((200000 + RANDOM * 10)) /dev/urandom >"$new"
    "$cli" download "${targets[@]}" --jobs 4 --force --as p.icc --json "$new" \
        >"$dir/out" 2>"$dir/err" &
    cli_pid=$!
    sleep "0.$((RANDOM % 10))$((RANDOM % 10))"
    kill -INT "$cli_pid" 2>/dev/null || true
    wait "$cli_pid" || true
    # Once CUPS has passed on whatever it kept, each printer holds one of the two, whole.
    until=$(deadline 60)
    while lpstat -W not-completed -o 2>/dev/null | grep -q .; do
        before "$until" || fail "run $r: jobs stayed in CUPS"
        sleep 0.1
    done
    for q in "${fleet[@]}"; do
        held=$printers/$q/disk0/Downloaded_Profiles/p.icc
        settled=$(deadline 20)
        until cmp -s "$held" "$old" || cmp -s "$held" "$new"; do
            before "$settled" || fail "run $r: $q holds neither profile whole ($(stat -c %s "$held" 2>/dev/null || echo none) bytes)"
            sleep 0.1
        done
        said=$(field "$q" outcome)
        if cmp -s "$held" "$new"; then
            case $said in downloaded | stored-not-registered | sending-not-registered) ;;
            *) fail "run $r: $q holds the new profile, the run said $said" ;; esac
        else
            case $said in interrupted | refused | "") ;;
            *) fail "run $r: $q holds the old profile, the run said $said" ;; esac
        fi
    done
    cp "$new" "$old" 2>/dev/null || true
    # The next run starts from what each printer holds now.
    for q in "${fleet[@]}"; do
        cmp -s "$printers/$q/disk0/Downloaded_Profiles/p.icc" "$new" || {
            run download --printer "$q" --force --as p.icc "$new" || true
        }
    done
done
echo "$runs interrupted runs over ${#fleet[@]} printers: each held its old or new profile, whole, as reported"
# --- 6. cupsd killed and started again while the transfer waits in the queue ------------------
# The job is forgotten (cupsd may even lose its queues) or its end unseen: never a success,
# and the registration never sent.
cupsdisable Alpha_2000
"$cli" download --printer Alpha_2000 --timeout 30 --json /usr/share/color/icc/sRGB.icc \
    >"$dir/out" 2>"$dir/err" &
cli_pid=$!
pids+=("$cli_pid")
until=$(deadline 20)
until lpstat -o Alpha_2000 2>/dev/null | grep -q .; do
    before "$until" || fail "the transfer did not reach the queue"
    sleep 0.05
done
kill -KILL "$(cat "$dir/cupsd.pid")"
"$src/scripts/cups-harness" start "$dir" >/dev/null
cupsenable Alpha_2000 2>/dev/null || true
rc=0
wait "$cli_pid" || rc=$?
case $(field Alpha_2000 outcome) in downloaded | sent) fail "cupsd restarted: $(field Alpha_2000 outcome)" ;; esac
[ "$rc" -eq 1 ] || fail "cupsd restarted: exit status $rc"
sleep 1
grep -q "sRGB.icc" "$printers/Alpha_2000/cms.log" 2>/dev/null &&
    fail "cupsd restarted: a registration was sent"
echo "cupsd killed and restarted under a queued transfer: $(field Alpha_2000 outcome), nothing registered"
cancel -a Alpha_2000 2>/dev/null || true

echo ok
