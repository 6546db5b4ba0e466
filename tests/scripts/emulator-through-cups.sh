#!/usr/bin/env bash
# The program's job texts, sent by hand with lp -o raw through a private cupsd to the
# emulated printers (scripts/demo-env): what lands on their disks and in their colour
# management, and what hostile jobs cannot do.
set -euo pipefail
src=$1
bin=$2
export ORVANTA_EMULATOR=$bin/emulator/printer-emulator
jobtext=$bin/tools/orvanta-jobtext

work=$(mktemp -d /tmp/orv-lp-XXXXXX)
chmod 755 "$work"  # the backends run as lp and must reach the spool folder below
demo=$work/d
passed=false
cleanup() {
    "$src/scripts/demo-env" stop "$demo" >/dev/null 2>&1 || true
    if $passed; then rm -rf "$work"; else echo "kept for inspection: $work" >&2; fi
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*" >&2
    for f in "$demo"/log/error_log "$demo"/printers/*/emulator.log; do
        [ -e "$f" ] && { echo "== $f"; tail -n 20 "$f"; } >&2
    done
    exit 1
}

line=$("$src/scripts/demo-env" start "$demo")
eval "export $line"
a1=$demo/printers/Alpha_1000
a2=$demo/printers/Alpha_2000

# Sends the bytes on stdin to a queue and waits until the queue has handed them over.
send() {
    local queue=$1 file
    file=$(mktemp "$work/job.XXXXXX")
    cat >"$file"
    lp -o raw -d "$queue" "$file" >/dev/null || fail "lp refused a job for $queue"
    for _ in $(seq 600); do
        [ -z "$(lpstat -o "$queue" 2>/dev/null)" ] && return 0
        sleep 0.05
    done
    fail "the job for $queue never left the queue"
}
# Waits until the emulator has run `n` jobs in all (its PJL log has n EOJ or ENTER lines).
wait_for() {
    local what=$1; shift
    for _ in $(seq 400); do
        "$@" && return 0
        sleep 0.05
    done
    fail "$what"
}
has_line() { grep -qxF -- "$2" "$1" 2>/dev/null; }

# A random 300 KB profile to Disk, registered.
head -c 307200 /dev/urandom >"$work/random.icc"
"$jobtext" transfer disk random.icc "$work/random.icc" | send Alpha_1000
"$jobtext" registration disk random.icc | send Alpha_1000
wait_for "random.icc was not registered" has_line "$a1/cms.log" \
    "register %disk0%Downloaded_Profiles/random.icc"
cmp -s "$work/random.icc" "$a1/disk0/Downloaded_Profiles/random.icc" ||
    fail "random.icc did not land byte-identical"

# An empty file, and the bytes 00, 0A and FF.
: >"$work/empty.icc"
printf '\000\n\377\000' >"$work/bytes.icc"
"$jobtext" transfer disk empty.icc "$work/empty.icc" | send Alpha_1000
"$jobtext" transfer disk bytes.icc "$work/bytes.icc" | send Alpha_1000
wait_for "bytes.icc did not land" test -s "$a1/disk0/Downloaded_Profiles/bytes.icc"
[ -f "$a1/disk0/Downloaded_Profiles/empty.icc" ] && [ ! -s "$a1/disk0/Downloaded_Profiles/empty.icc" ] ||
    fail "empty.icc is not an empty file"
cmp -s "$work/bytes.icc" "$a1/disk0/Downloaded_Profiles/bytes.icc" || fail "bytes.icc changed"

# Delete: the file goes and the unregistration is logged.
"$jobtext" delete disk random.icc | send Alpha_1000
wait_for "random.icc was not deleted" test ! -e "$a1/disk0/Downloaded_Profiles/random.icc"
has_line "$a1/cms.log" "unregister %disk0%Downloaded_Profiles/random.icc" ||
    fail "no unregister line"

# Flash registers on %disk2% first; a printer without disk2 falls back to %disk0%.
for q in Alpha_1000 Alpha_2000; do
    "$jobtext" transfer flash "f(1).icc" "$work/bytes.icc" | send "$q"
    "$jobtext" registration flash "f(1).icc" | send "$q"
done
wait_for "no flash registration on Alpha_1000" has_line "$a1/cms.log" "register %disk2%Profiles/f(1).icc"
wait_for "no fallback on Alpha_2000" has_line "$a2/cms.log" "register %disk0%Profiles/f(1).icc"
has_line "$a2/cms.log" "register %disk2%Profiles/f(1).icc" && fail "Alpha_2000 has a disk2"
cmp -s "$work/bytes.icc" "$a2/disk0/Profiles/f(1).icc" || fail "f(1).icc changed"

# Hostile jobs change nothing outside the printer's folder, and the next job still works.
outside=/tmp/orvanta-escape-$$  # a name no one else uses
rm -f "$outside"
{
    printf '\033%%-12345X@PJL\r\n@PJL ENTER LANGUAGE = POSTSCRIPT\r\n'
    printf '(%s) (w) file dup (owned) writestring closefile\n' "$outside"
    printf '(%%disk0%%../../x) (w) file dup (owned) writestring closefile\n'
    printf '(%%disk0%%../../../x) (w) file dup (owned) writestring closefile\n'
    printf '\033%%-12345X'
} | send Alpha_1000
"$jobtext" transfer disk after.icc "$work/bytes.icc" | send Alpha_1000
wait_for "the job after the hostile one did not work" test -s "$a1/disk0/Downloaded_Profiles/after.icc"
[ ! -e "$outside" ] || fail "a job wrote $outside"
[ -z "$(find "$work" -name x)" ] || fail "a job escaped disk0: $(find "$work" -name x)"

passed=true
echo ok
