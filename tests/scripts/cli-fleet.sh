#!/usr/bin/env bash
# orvanta-cli end to end, through demo-env's private cupsd and emulated printers (two more
# of the Alpha 1000 model): a deployment to every supported printer, one printer disabled,
# names the printer cannot take, profile checks and info, and an interruption in the middle.
set -euo pipefail
src=$1
bin=$2
# The program's words for an outcome, from its one table.
say() { "$bin/tools/orvanta-jobtext" text "$@"; }
export ORVANTA_EMULATOR=$bin/emulator/printer-emulator
cli=$bin/orvanta-cli

dir=$(mktemp -d /tmp/orv-cli-XXXXXX)
cli_pid=""
cleanup() {
    if [ -n "$cli_pid" ] && kill -0 "$cli_pid" 2>/dev/null; then kill -KILL "$cli_pid" || true; fi
    "$src/scripts/demo-env" stop "$dir" >/dev/null 2>&1 || true
    rm -rf "$dir"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*" >&2
    for f in "$dir"/out "$dir"/err "$dir"/log/error_log; do
        [ -e "$f" ] && { echo "== $f"; tail -n 30 "$f"; } >&2
    done
    exit 1
}

. "$src/scripts/lib.sh"

line=$("$src/scripts/demo-env" start "$dir" --printers 2)
eval "export $line"
supported=(Alpha_1000 Alpha_2000 Fleet_01 Fleet_02)
printers=$dir/printers

# Runs the command line; its status goes to $rc, its output to out and err.
run() {
    rc=0
    "$cli" "$@" >"$dir/out" 2>"$dir/err" || rc=$?
}
# The value of FIELD in the JSON line of QUEUE.
field() { jq -r --arg q "$1" "select(.queue == \$q) | .$2" "$dir/out"; }
jobs_of() { lpstat -W all -o "$1" 2>/dev/null | wc -l; }
stored() { echo "$printers/$1/disk0/Downloaded_Profiles/$2"; }
registered() { grep -qxF "register %disk0%Downloaded_Profiles/$2" "$printers/$1/cms.log" 2>/dev/null; }
# Waits until no job is queued and every PostScript job an emulated printer began has ended
# there: a job leaves the queue once the printer has its bytes, a moment before they are run.
settle() {
    local until q began ended
    until=$(deadline 60)
    for q in "${supported[@]}"; do
        while :; do
            began=$(grep -c "ENTER LANGUAGE" "$printers/$q/pjl.log" 2>/dev/null || true)
            ended=$(grep -cE '^[0-9-]+ [0-9:]+ job ' "$printers/$q/emulator.log" 2>/dev/null || true)
            [ -z "$(lpstat -W not-completed -o "$q" 2>/dev/null)" ] && [ "$ended" -ge "$began" ] &&
                break
            before "$until" || fail "$q: $began jobs began, $ended ended"
            sleep 0.05
        done
    done
}
# Waits until QUEUE has registered NAME: its transfer job has been run before that.
await_registered() {
    local until
    until=$(deadline 60)
    until registered "$1" "$2"; do
        before "$until" || fail "$1 did not register $2"
        sleep 0.05
    done
}

# The catalogue: the supported queues with their locations, the PCL queue left out.
run printers --json
[ "$rc" -eq 0 ] || fail "printers exited $rc"
[ "$(jq -r .queue "$dir/out" | sort | tr '\n' ' ')" = "Alpha_1000 Alpha_2000 Fleet_01 Fleet_02 " ] ||
    fail "printers listed $(jq -r .queue "$dir/out" | tr '\n' ' ')"
[ "$(field Alpha_2000 'locations | join(",")')" = disk ] || fail "Alpha_2000 allows more than disk"

# 1. Deployment to every supported printer: each holds the file byte-identical, registered;
#    the PCL queue gets nothing.
cp /usr/share/color/icc/ghostscript/default_cmyk.icc "$dir/deploy1.icc"
run download --all --jobs 4 --json "$dir/deploy1.icc"
[ "$rc" -eq 0 ] || fail "deployment exited $rc"
[ "$(jq -s length "$dir/out")" -eq 4 ] || fail "not one JSON object per printer"
for q in "${supported[@]}"; do
    [ "$(field "$q" outcome)" = downloaded ] || fail "$q: $(field "$q" outcome)"
    await_registered "$q" deploy1.icc
    [ "$(field "$q" stored_name)" = deploy1.icc ] || fail "$q: stored as $(field "$q" stored_name)"
    [ "$(field "$q" location)" = disk ] || fail "$q: location $(field "$q" location)"
    jq -s -e --arg q "$q" 'map(select(.queue == $q))[0] | .seconds > 0 and .file != null' "$dir/out" \
        >/dev/null || fail "$q: no seconds or file"
    cmp -s "$dir/deploy1.icc" "$(stored "$q" deploy1.icc)" || fail "$q does not hold the file"
    registered "$q" deploy1.icc || fail "$q did not register the file"
    grep -qxF "$q: deploy1.icc: $(say downloaded)" "$dir/err" ||
        fail "$q: no success message"
done
[ "$(jobs_of Office_Laser)" -eq 0 ] || fail "the PCL queue got a job"

# 2. One printer disabled: waited for up to --timeout, its job cancelled, exit 1; the others
#    succeed, and nothing of it reaches that printer once it is enabled again.
cp "$dir/deploy1.icc" "$dir/deploy2.icc"
cupsdisable Fleet_02
run download --all --timeout 3 --json "$dir/deploy2.icc"
[ "$rc" -eq 1 ] || fail "a disabled printer: exit $rc"
[ "$(field Fleet_02 outcome)" = timed-out ] || fail "Fleet_02: $(field Fleet_02 outcome)"
grep -qxF "Fleet_02: deploy2.icc: $(say offline)" "$dir/err" ||
    fail "no off-line message for Fleet_02"
[ "$(grep -cF "$(say offline)" "$dir/err")" -eq 1 ] || fail "the off-line message repeats"
for q in Alpha_1000 Alpha_2000 Fleet_01; do
    [ "$(field "$q" outcome)" = downloaded ] || fail "$q: $(field "$q" outcome) beside a disabled one"
    await_registered "$q" deploy2.icc
    cmp -s "$dir/deploy2.icc" "$(stored "$q" deploy2.icc)" || fail "$q does not hold deploy2"
done
cupsenable Fleet_02
settle
[ ! -e "$(stored Fleet_02 deploy2.icc)" ] || fail "the cancelled job reached Fleet_02"
! registered Fleet_02 deploy2.icc || fail "the cancelled file was registered on Fleet_02"

# 2b. A location the settings file does not allow, and a queue it does not list, are refused
#     for that printer alone.
run download --printer Alpha_1000 --printer Alpha_2000 --printer Office_Laser --location flash \
    --json "$dir/deploy1.icc"
[ "$rc" -eq 1 ] || fail "refused printers: exit $rc"
[ "$(field Alpha_1000 outcome)" = downloaded ] || fail "Alpha_1000 in flash: $(field Alpha_1000 outcome)"
[ "$(field Alpha_2000 outcome)" = refused ] || fail "Alpha_2000 took flash: $(field Alpha_2000 outcome)"
[ "$(field Office_Laser outcome)" = refused ] || fail "the PCL queue was not refused"
until=$(deadline 60)
until grep -qx "register %disk2%Profiles/deploy1.icc" "$printers/Alpha_1000/cms.log"; do
    before "$until" || fail "Alpha_1000 did not register deploy1.icc in flash"
    sleep 0.05
done
cmp -s "$dir/deploy1.icc" "$printers/Alpha_1000/disk0/Profiles/deploy1.icc" ||
    fail "Alpha_1000 does not hold deploy1.icc in flash"
[ "$(jobs_of Office_Laser)" -eq 0 ] || fail "the PCL queue got a job"

# 2c. Delete, with the server given by -h alone: unregistered and gone on every printer.
rc=0
env -u CUPS_SERVER "$cli" -h "$CUPS_SERVER" delete --all --json deploy1.icc \
    >"$dir/out" 2>"$dir/err" || rc=$?
[ "$rc" -eq 0 ] || fail "delete exited $rc"
[ "$(jq -r .outcome "$dir/out" | sort -u)" = sent ] || fail "delete: $(jq -r .outcome "$dir/out")"
grep -qxF "Alpha_2000: $(say delete-sent deploy1.icc)" "$dir/err" ||
    fail "no delete confirmation"
for q in "${supported[@]}"; do
    until=$(deadline 60)
    until grep -qx "unregister %disk0%Downloaded_Profiles/deploy1.icc" "$printers/$q/cms.log"; do
        before "$until" || fail "$q did not unregister deploy1.icc"
        sleep 0.05
    done
done
settle
for q in "${supported[@]}"; do
    [ ! -e "$(stored "$q" deploy1.icc)" ] || fail "$q still holds deploy1.icc"
done

# 3. Names the printer cannot take are refused with the prompt's words, unless --as gives one.
long=a_profile_name_much_longer_than_the_printer_allows.icc
cp "$dir/deploy1.icc" "$dir/$long"
before_jobs=$(lpstat -W all -o | wc -l)
run download --all --json "$dir/$long"
[ "$rc" -eq 1 ] || fail "a long name: exit $rc"
grep -q "deberán poseer el formato 36.3" "$dir/err" || fail "no 36.3 message"
[ "$(jq -r .outcome "$dir/out" | sort -u)" = refused ] || fail "a long name was not refused"
cp "$dir/deploy1.icc" "$dir/bad:name.icc"
run download --printer Alpha_1000 "$dir/bad:name.icc"
[ "$rc" -eq 1 ] || fail "a forbidden character: exit $rc"
grep -q "no pueden tener los siguientes caracteres" "$dir/err" || fail "no character message"
run download --printer Alpha_1000 --as Short "$dir/$long"
[ "$(lpstat -W all -o | wc -l)" -eq "$((before_jobs + 2))" ] ||
    fail "refused names sent jobs, or --as sent other than two"
[ "$rc" -eq 0 ] || fail "--as: exit $rc"
await_registered Alpha_1000 Short.icc
cmp -s "$dir/deploy1.icc" "$(stored Alpha_1000 Short.icc)" || fail "--as Short did not store Short.icc"

# 4. Profile facts; a file that is no profile goes only with --force.
run info --json /usr/share/color/icc/ghostscript/default_cmyk.icc
[ "$rc" -eq 0 ] || fail "info on a profile: exit $rc"
[ "$(jq -r '.valid, .class, .colour_space' "$dir/out" | tr '\n' ' ')" = "true output CMYK " ] ||
    fail "info read $(cat "$dir/out")"
head -c 4000 /dev/urandom >"$dir/noise.icc"
run info --json "$dir/noise.icc"
[ "$rc" -eq 1 ] || fail "info on noise: exit $rc"
[ "$(jq -r .valid "$dir/out")" = false ] || fail "noise read as a profile"
run download --printer Alpha_1000 "$dir/noise.icc"
[ "$rc" -eq 1 ] || fail "noise sent without --force"
grep -q "no es un perfil ICC válido" "$dir/err" || fail "no not-a-profile message"
[ ! -e "$(stored Alpha_1000 noise.icc)" ] || fail "noise reached the printer without --force"
run download --printer Alpha_1000 --force "$dir/noise.icc"
[ "$rc" -eq 0 ] || fail "noise with --force: exit $rc"
await_registered Alpha_1000 noise.icc
cmp -s "$dir/noise.icc" "$(stored Alpha_1000 noise.icc)" || fail "noise with --force not stored"

# 5. Usage errors exit 2.
run download "$dir/deploy1.icc"
[ "$rc" -eq 2 ] || fail "no printer named: exit $rc"

# 5b. Another run of this user holds the name on a printer (here the test, with flock(1) on
#     the lock file the runs share): a download of that name to that printer waits for it up
#     to --timeout, then is busy (exit 1) and sends nothing; the other printer, and the same
#     name in flash, are not held up; once the lock is free the name goes.
had_runtime=${XDG_RUNTIME_DIR+set}
old_runtime=${XDG_RUNTIME_DIR-}
export XDG_RUNTIME_DIR=$dir/run
mkdir -p -m 700 "$XDG_RUNTIME_DIR/orvanta-names"
key=$(printf 'Alpha_1000\0Downloaded_Profiles\0deploy1.icc' | sha256sum | cut -d' ' -f1)
exec {held}>"$XDG_RUNTIME_DIR/orvanta-names/$key.lock"
flock -n "$held" || fail "the test could not take the lock"
before_jobs=$(lpstat -W all -o | wc -l)
run download --printer Alpha_1000 --printer Alpha_2000 --timeout 1 --json "$dir/deploy1.icc"
[ "$rc" -eq 1 ] || fail "a held name: exit $rc"
[ "$(field Alpha_1000 outcome)" = busy ] || fail "a held name: $(field Alpha_1000 outcome)"
[ "$(field Alpha_2000 outcome)" = downloaded ] || fail "Alpha_2000 beside a held name: $(field Alpha_2000 outcome)"
jq -e -r 'select(.queue == "Alpha_1000") | .seconds >= 1' "$dir/out" >/dev/null ||
    fail "the held name was not waited for"
grep -q "^Alpha_1000: deploy1.icc: another run of this user was storing or deleting deploy1.icc" \
    "$dir/err" || fail "no busy message"
[ "$(lpstat -W all -o | wc -l)" -eq "$((before_jobs + 2))" ] || fail "the held name sent a job"
run download --printer Alpha_1000 --location flash --timeout 1 --json "$dir/deploy1.icc"
[ "$(field Alpha_1000 outcome)" = downloaded ] || fail "flash was held up by disk's lock"
exec {held}>&-
run download --printer Alpha_1000 --timeout 1 --json "$dir/deploy1.icc"
[ "$(field Alpha_1000 outcome)" = downloaded ] || fail "after the lock: $(field Alpha_1000 outcome)"
if [ -n "$had_runtime" ]; then XDG_RUNTIME_DIR=$old_runtime; else unset XDG_RUNTIME_DIR; fi

# 6. Interrupted in the middle: every job not yet with a printer is cancelled and reported,
#    exit 1, and no printer holds a part of the file.
head -c $((24 << 20)) /dev/urandom >"$dir/big.icc"
"$cli" download --all --force --jobs 4 --json "$dir/big.icc" >"$dir/out" 2>"$dir/err" &
cli_pid=$!
until=$(deadline 60)
until [ -n "$(lpstat -W not-completed -o 2>/dev/null)" ]; do
    before "$until" || fail "no job appeared"
    alive "$cli_pid" || fail "the command line ended before any job"
    sleep 0.02
done
kill -INT "$cli_pid"
rc=0
wait "$cli_pid" || rc=$?
cli_pid=""
[ "$rc" -eq 1 ] || fail "interrupted: exit $rc"
grep -q "interrupted" "$dir/err" || fail "the interruption was not reported"
[ "$(jq -s length "$dir/out")" -eq 4 ] || fail "not every printer reported"
jq -r .outcome "$dir/out" | grep -qx interrupted || fail "nothing was interrupted"
jq -r .outcome "$dir/out" | grep -qvxE "interrupted|downloaded" && fail "unexpected outcome"
settle
for q in "${supported[@]}"; do
    f=$(stored "$q" big.icc)
    if [ -e "$f" ]; then
        cmp -s "$dir/big.icc" "$f" || fail "$q holds a part of the file"
    fi
    if registered "$q" big.icc; then
        [ "$(field "$q" outcome)" = downloaded ] || fail "$q registered an interrupted file"
    fi
done
echo "cli-fleet: ok"
