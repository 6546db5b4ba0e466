#!/usr/bin/env bash
# scripts/demo-env end to end: a transfer job sent with lp to the demo's Alpha_1000
# lands on its emulated disk, and stop leaves no process behind.
set -euo pipefail
src=$1
bin=$2
export ORVANTA_EMULATOR=$bin/emulator/printer-emulator

dir=$(mktemp -d /tmp/orv-demo-XXXXXX)
cleanup() {
    "$src/scripts/demo-env" stop "$dir" >/dev/null 2>&1 || true
    rm -rf "$dir"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*" >&2
    for f in "$dir"/log/error_log "$dir"/printers/*/emulator.log; do
        [ -e "$f" ] && { echo "== $f"; tail -n 20 "$f"; } >&2
    done
    exit 1
}

. "$src/scripts/lib.sh"

line=$("$src/scripts/demo-env" start "$dir")
[[ $line == CUPS_SERVER=* ]] || fail "start printed: $line"
eval "export $line"

for q in "Alpha_1000|Alpha 1000 PS" "Alpha_2000|Alpha 2000 PS" "Office_Laser|Office Laser PCL"; do
    lpoptions -p "${q%%|*}" | grep -q "printer-make-and-model='${q#*|}'" ||
        fail "queue ${q%%|*} is not '${q#*|}'"
done
[ -d "$dir/printers/Alpha_1000/disk2" ] || fail "Alpha_1000 has no disk2"
[ ! -e "$dir/printers/Alpha_2000/disk2" ] || fail "Alpha_2000 has a disk2"

# The transfer job as the program writes it.
head -c 5000 /dev/urandom >"$dir/profile.icc"
{
    printf '\033%%-12345X@PJL\r\n@PJL SET JOBNAME = "Download File"\r\n'
    printf '@PJL SET USERNAME = "Orvanta"\r\n@PJL ENTER LANGUAGE = POSTSCRIPT\r\n'
    printf '/df {\n  /destf exch (w) file def\n  /buf 512 string def\n'
    printf '  currentfile /ASCIIHexDecode filter\n  {\n    dup\n    buf readstring {\n'
    printf '      destf exch writestring\n    } {\n'
    printf '      dup length 0 gt {destf exch writestring} {pop} ifelse\n'
    printf '      destf closefile\n      exit\n    } ifelse\n  } loop\n} bind def\n'
    printf '(%%disk0%%Downloaded_Profiles/demo.icc) df\n'
    od -An -v -tx1 "$dir/profile.icc" | tr -d ' \n' | tr a-f A-F
    printf '>\r\n\033%%-12345X@PJL EOJ\n\033%%-12345X'
} >"$dir/job.prn"
lp -o raw -d Alpha_1000 "$dir/job.prn" >/dev/null || fail "lp refused the job"

stored=$dir/printers/Alpha_1000/disk0/Downloaded_Profiles/demo.icc
until=$(deadline 60)
until cmp -s "$dir/profile.icc" "$stored"; do
    before "$until" || fail "the profile did not land on the emulated disk"
    sleep 0.1
done

pids=$(cat "$dir/cupsd.pid" "$dir"/printers/*.pid)
"$src/scripts/demo-env" stop "$dir" || fail "stop failed"
until=$(deadline 15)
for pid in $pids; do
    while alive "$pid"; do
        before "$until" || fail "process $pid is still running after stop"
        sleep 0.05
    done
done
[ -z "$(ls "$dir"/printers/*.pid 2>/dev/null)" ] || fail "pid files left behind"
echo "demo-env: ok"
