#!/usr/bin/env bash
# The printer's own word, end to end through demo-env's cupsd and emulated printers: a
# verified download; a printer whose disk is full, or that cannot write the file, is a failure
# (differs, not-stored, exit 1) where the spooler calls it a success; a byte changed on the printer's disk is found by check and by
# --verify bytes (not by size); a one-way printer keeps the spooler's success, unverifiable;
# a verified delete; list.
set -euo pipefail
src=$1
bin=$2
# The program's words for an outcome, from its one table.
say() { "$bin/tools/orvanta-jobtext" text "$@"; }
export ORVANTA_EMULATOR=$bin/emulator/printer-emulator
cli=$bin/orvanta-cli

dir=$(mktemp -d /tmp/orv-ver-XXXXXX)
locked=""
cleanup() {
    if [ -n "$locked" ]; then chattr -i "$locked" 2>/dev/null || true; fi
    "$src/scripts/demo-env" stop "$dir" >/dev/null 2>&1 || true
    rm -rf "$dir"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*" >&2
    for f in "$dir"/out "$dir"/err; do
        [ -e "$f" ] && { echo "== $f"; tail -n 30 "$f"; } >&2
    done
    exit 1
}

. "$src/scripts/lib.sh"

line=$("$src/scripts/demo-env" start "$dir")
eval "export $line"
# A printer whose disk takes 1000 bytes of a file, one on a one-way link, and one whose link
# drops after 9000 bytes, once CUPS has handed it the whole job (the network's buffers hold it).
"$src/scripts/demo-env" add "$dir" Full_Disk "Alpha 1000 PS" --file-limit 1000
"$src/scripts/demo-env" add "$dir" One_Way "Alpha 1000 PS" --one-way
"$src/scripts/demo-env" add "$dir" Dropping "Alpha 1000 PS" --drop-after 9000
printers=$dir/printers
stored() { echo "$printers/$1/disk0/Downloaded_Profiles/$2"; }
queries() { grep -c 'JOBNAME = "Query"' "$printers/$1/pjl.log" || true; }

run() {
    rc=0
    "$cli" "$@" >"$dir/out" 2>"$dir/err" || rc=$?
}
field() { jq -r --arg q "$1" "select(.queue == \$q) | .$2" "$dir/out"; }

cp /usr/share/color/icc/ghostscript/default_cmyk.icc "$dir/cmyk.icc"
size=$(stat -c %s "$dir/cmyk.icc")
[ "$size" -gt 1000 ] || fail "the sample profile is too small for the full disk"

# 1. Verified by size (the default) where the printer holds the file; full disk: differs,
#    naming what the printer holds; one-way: the spooler's success, unverifiable with why.
run download --printer Alpha_1000 --printer Full_Disk --printer One_Way --json "$dir/cmyk.icc"
[ "$rc" -eq 1 ] || fail "a full disk: exit $rc"
[ "$(field Alpha_1000 outcome)/$(field Alpha_1000 verified)" = downloaded/size ] ||
    fail "Alpha_1000: $(field Alpha_1000 outcome)/$(field Alpha_1000 verified)"
[ "$(field Alpha_1000 verify_reason)" = null ] || fail "a reason for a verified download"
[ "$(field Full_Disk outcome)/$(field Full_Disk verified)" = differs/size ] ||
    fail "Full_Disk: $(field Full_Disk outcome)/$(field Full_Disk verified)"
[ "$(stat -c %s "$(stored Full_Disk cmyk.icc)")" -eq 1000 ] || fail "the full disk kept other than 1000 bytes"
grep -qxF "Full_Disk: cmyk.icc: $(say differs cmyk.icc 1000)" \
    "$dir/err" || fail "no differs message naming what the printer holds"
grep -q "^Full_Disk: cmyk.icc: El archivo seleccionado se ha descargado" "$dir/err" &&
    fail "the full disk was called a success"
[ "$(field One_Way outcome)/$(field One_Way verified)" = downloaded/unverifiable ] ||
    fail "One_Way: $(field One_Way outcome)/$(field One_Way verified)"
field One_Way verify_reason | grep -q "^no-answer: " || fail "One_Way's reason: $(field One_Way verify_reason)"
cmp -s "$dir/cmyk.icc" "$(stored One_Way cmyk.icc)" || fail "One_Way does not hold the file"

# The link dropped after CUPS finished: CUPS calls both jobs complete; the printer says not.
cp /usr/share/color/icc/sRGB.icc "$dir/small.icc"
run download --printer Dropping --verify none --json "$dir/small.icc"
[ "$(field Dropping outcome)" = downloaded ] || fail "Dropping without --verify: $(field Dropping outcome)"
run download --printer Dropping --json "$dir/small.icc"
[ "$rc" -eq 1 ] && [ "$(field Dropping outcome)" = differs ] ||
    fail "Dropping: exit $rc, $(field Dropping outcome)"

# Tab-separated lines and --verify none are as before: no query job reaches the printer.
before=$(queries Alpha_2000)
run download --printer Alpha_2000 --verify none --json "$dir/cmyk.icc"
[ "$rc" -eq 0 ] && [ "$(field Alpha_2000 verified)" = none ] || fail "--verify none: $rc $(cat "$dir/out")"
[ "$(queries Alpha_2000)" -eq "$before" ] || fail "--verify none asked the printer"

# 2. list: every file with its size, JSON and tab-separated; a one-way printer fails.
run list --printer Alpha_1000 --printer Full_Disk --json
[ "$rc" -eq 0 ] || fail "list: exit $rc"
[ "$(jq -r '[.queue, .location, .name, .size] | join(" ")' "$dir/out" | sort | tr '\n' '|')" = \
    "Alpha_1000 disk cmyk.icc $size|Full_Disk disk cmyk.icc 1000|" ] || fail "list: $(cat "$dir/out")"
run list --printer Alpha_1000 --printer One_Way
[ "$rc" -eq 1 ] || fail "list of a one-way printer: exit $rc"
[ "$(cat "$dir/out")" = "$(printf 'Alpha_1000\tdisk\tcmyk.icc\t%s' "$size")" ] || fail "list lines: $(cat "$dir/out")"
grep -q "^One_Way: cannot list what the printer holds (no-answer: " "$dir/err" || fail "no reason for One_Way"

# 3. check: identical, differs (a byte changed on the printer's disk), missing, unverifiable.
run check --printer Alpha_1000 --json "$dir/cmyk.icc"
[ "$rc" -eq 0 ] && [ "$(field Alpha_1000 outcome)" = identical ] || fail "check identical: $rc $(cat "$dir/out")"
f=$(stored Alpha_1000 cmyk.icc)
printf 'X' | dd of="$f" bs=1 seek=200 conv=notrunc status=none
run check --all --printer One_Way --json "$dir/cmyk.icc"
[ "$rc" -eq 1 ] || fail "check of a changed byte: exit $rc"
[ "$(field Alpha_1000 outcome)/$(field Alpha_1000 printer_size)" = "differs/$size" ] ||
    fail "check Alpha_1000: $(field Alpha_1000 outcome)"
[ "$(field Alpha_2000 outcome)" = identical ] || fail "check Alpha_2000: $(field Alpha_2000 outcome)"
[ "$(field One_Way outcome)" = unverifiable ] || fail "check One_Way: $(field One_Way outcome)"
run check --printer Alpha_1000 "$dir/cmyk.icc" /usr/share/color/icc/sRGB.icc
[ "$(cut -f5 "$dir/out" | tr '\n' ' ')" = "differs missing " ] || fail "check lines: $(cat "$dir/out")"
# A printer that cannot be asked about one file is not asked again about the next.
before=$(queries One_Way)
run check --printer One_Way "$dir/cmyk.icc" /usr/share/color/icc/sRGB.icc
[ "$rc" -eq 1 ] && [ "$(cut -f5 "$dir/out" | tr '\n' ' ')" = "unverifiable unverifiable " ] ||
    fail "check One_Way: $rc $(cat "$dir/out")"
[ "$(queries One_Way)" -eq $((before + 1)) ] || fail "One_Way was asked $(($(queries One_Way) - before)) times"

# 4. A printer that cannot write the file (it is locked on its disk) keeps the changed copy:
#    the size agrees, every byte does not; one that cannot write in its folder holds nothing.
if chattr +i "$f" 2>/dev/null; then
    locked=$f
    run download --printer Alpha_1000 --json "$dir/cmyk.icc"
    [ "$(field Alpha_1000 outcome)/$(field Alpha_1000 verified)" = downloaded/size ] ||
        fail "--verify size on the locked file: $(field Alpha_1000 outcome)"
    run download --printer Alpha_1000 --verify bytes --json "$dir/cmyk.icc"
    [ "$rc" -eq 1 ] || fail "--verify bytes: exit $rc"
    [ "$(field Alpha_1000 outcome)/$(field Alpha_1000 verified)" = differs/bytes ] ||
        fail "--verify bytes: $(field Alpha_1000 outcome)/$(field Alpha_1000 verified)"
    chattr -i "$f"
    # A folder the printer cannot write in: nothing is stored under a new name.
    locked=$printers/Alpha_2000/disk0/Downloaded_Profiles
    chattr +i "$locked"
    cp "$dir/cmyk.icc" "$dir/new.icc"
    run download --printer Alpha_2000 --json "$dir/new.icc"
    [ "$rc" -eq 1 ] || fail "not stored: exit $rc"
    [ "$(field Alpha_2000 outcome)/$(field Alpha_2000 verified)" = not-stored/size ] ||
        fail "not stored: $(field Alpha_2000 outcome)/$(field Alpha_2000 verified)"
    grep -qxF "Alpha_2000: new.icc: $(say not-stored new.icc)" "$dir/err" ||
        fail "no not-stored message"
    chattr -i "$locked"
    locked=""
else
    echo "cli-verify: chattr +i is not available here; the locked-file case is skipped" >&2
fi
run download --printer Alpha_1000 --verify bytes --json "$dir/cmyk.icc"
[ "$rc" -eq 0 ] && [ "$(field Alpha_1000 verified)" = bytes ] || fail "--verify bytes: $(cat "$dir/out")"
cmp -s "$dir/cmyk.icc" "$f" || fail "the download did not mend the file"

# 5. A verified delete: the file is gone when it says so; a one-way printer: unverifiable.
run delete --printer Alpha_1000 --printer One_Way --json cmyk.icc
[ "$rc" -eq 0 ] || fail "verified delete: exit $rc"
[ "$(field Alpha_1000 outcome)/$(field Alpha_1000 verified)" = sent/size ] ||
    fail "delete Alpha_1000: $(field Alpha_1000 outcome)/$(field Alpha_1000 verified)"
[ ! -e "$f" ] || fail "Alpha_1000 still holds the file after a verified delete"
[ "$(field One_Way verified)" = unverifiable ] || fail "delete One_Way: $(field One_Way verified)"
echo "cli-verify: ok"
