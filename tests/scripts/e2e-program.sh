#!/usr/bin/env bash
# The program (its test build, which takes a window script and logs its modal windows),
# driven by scripts, against the demo printers (scripts/demo-env): what
# lands on the emulated printers' disks and colour-management logs after downloads and
# deletes to Disk, Flash and Memory, which boxes the user sees (an error box when the printer,
# asked afterwards, does not hold what was sent), the About texts, and a second start while a
# copy runs. One demo-env for all runs.
set -euo pipefail
src=$1
bin=$2
# The program's words for an outcome, from its one table (the exact texts are pinned once, in
# tests/unit/OutcomeTest.cpp).
say() { "$bin/tools/orvanta-jobtext" text "$@"; }
downloaded=$(say downloaded)
export ORVANTA_EMULATOR=$bin/emulator/printer-emulator
export QT_QPA_PLATFORM=offscreen

work=$(mktemp -d /tmp/orv-e2e-XXXXXX)
# The backends run as lp when cupsd runs as root: they must reach the spool folder below.
chmod 755 "$work"
demo=$work/d
printers=$demo/printers
pids=()
passed=false
cleanup() {
    local p
    for p in "${pids[@]}"; do kill -KILL "$p" 2>/dev/null || true; done
    "$src/scripts/demo-env" stop "$demo" >/dev/null 2>&1 || true
    if $passed; then rm -rf "$work"; else echo "kept for inspection: $work" >&2; fi
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    local f
    for f in "$demo"/log/error_log "$printers"/*/emulator.log "$work"/*.log; do
        [ -e "$f" ] && { echo "== $f"; tail -n 15 "$f"; } >&2
    done
    exit 1
}

. "$src/scripts/lib.sh"

# wait_until SECONDS DESCRIPTION COMMAND...: polls COMMAND until it succeeds.
wait_until() {
    local until
    until=$(deadline "$1")
    local what=$2
    shift 2
    until "$@"; do
        before "$until" || fail "$what"
        sleep 0.05
    done
}

# run NAME PROGRAM: runs PROGRAM with the driver script $work/NAME.script; the modal windows
# go to $work/NAME.log. The program must end by itself, with status 0.
run() {
    local name=$1 program=$2 status=0
    : >"$work/$name.log"
    ORVANTA_MODAL_LOG=$work/$name.log ORVANTA_TEST_SCRIPT=$work/$name.script \
        XDG_RUNTIME_DIR=$work/runtime timeout 60 "$program" 2>>"$work/program.err" || status=$?
    [ "$status" -eq 0 ] || fail "run $name ended with status $status"
}

# expect_log NAME: the run's modal log is exactly standard input.
expect_log() {
    diff -u - "$work/$1.log" >&2 || fail "run $1 showed other windows (diff above)"
}

# tree PRINTER: every file on the printer's disks with its checksum.
tree() {
    (cd "$printers/$1" && find disk0 disk2 -type f -exec md5sum {} + 2>/dev/null | sort -k2)
}

# expect_tree PRINTER: the printer's disks hold exactly the files named on standard input
# ("PATH SOURCE" lines), each byte-identical to its source.
expect_tree() {
    local path source expected=""
    while read -r path source; do
        expected+="$(md5sum <"$source" | cut -d' ' -f1)  $path"$'\n'
    done
    diff -u <(printf '%s' "$expected") <(tree "$1") >&2 || fail "disks of $1 differ (diff above)"
}

# expect_cms PRINTER FROM: lines FROM.. of the printer's cms.log are exactly standard input.
expect_cms() {
    diff -u - <(tail -n "+$2" "$printers/$1/cms.log" 2>/dev/null) >&2 ||
        fail "cms.log of $1 differs (diff above)"
}

cms_lines() { cat "$printers/$1/cms.log" 2>/dev/null | wc -l; }

# The emulator logs "job exit N" when a PostScript job has run; a download makes two jobs,
# a delete one. The window then asks the printer for the stored file's size with a query job
# of its own, which answers ("job exit 0; answered N bytes"): those are counted apart.
jobs_run() {
    grep -E '^[^ ]+ [^ ]+ job ' "$printers/$1/emulator.log" | grep -vcE 'job exit 0; answered [0-9]+ bytes$' || true
}
queries_run() { grep -cE '^[^ ]+ [^ ]+ job exit 0; answered [0-9]+ bytes$' "$printers/$1/emulator.log" || true; }
jobs_reached() { [ "$(jobs_run "$1")" -ge "$2" ]; }

# expect_jobs PRINTER N: waits until the printer has run N jobs in all, each without error.
expect_jobs() {
    wait_until 30 "$1 did not run $2 jobs" jobs_reached "$1" "$2"
    [ "$(jobs_run "$1")" -eq "$2" ] || fail "$1 ran $(jobs_run "$1") jobs, not $2"
    [ "$(grep -cE '^[^ ]+ [^ ]+ job exit 0$' "$printers/$1/emulator.log")" -eq "$2" ] ||
        fail "a job failed on $1"
}

# A copy of the test build, named as the program, with a settings file of its own beside it.
program_with_ini() {
    local folder=$work/$1
    mkdir -p "$folder"
    cp "$bin/tests/orvanta-testbuild" "$folder/orvanta"
    cat >"$folder/orvanta.ini"
    echo "$folder/orvanta"
}

mkdir -m 700 "$work/runtime"
line=$("$src/scripts/demo-env" start "$demo") || fail "demo-env did not start"
eval "export $line"

# Real profiles, some under names of their own.
icc=/usr/share/color/icc
p=$work/profiles
mkdir "$p"
cp "$icc/sRGB.icc" "$icc/Gray.icc" "$icc/ITULab.icc" "$p/"
cp "$icc/LStar-RGB.icc" "$p/a)b.icc"
long=Perfil_de_color_con_un_nombre_demasiado_largo.icc  # 49 bytes: needs the prompt
cp "$icc/Gray-CIE_L.icc" "$p/$long"

# --- 1. Disk, with the sample settings file beside the built program -------------------
# About texts; two files; a file whose prompt is cancelled followed by one that is sent;
# a delete of a name never stored, then of a stored profile.
cat >"$work/disk.script" <<EOF
tab 1
dump 1009
dump 1094
dump 1095
dump 1098
tab 0
select 1001 Alpha_1000
files $p/sRGB.icc|$p/a)b.icc
click 3
click 1004
files $p/$long|$p/Gray.icc
click 3
prompt cancel
click 1004
click 1029
set 1017 ghost.icc
click 1004
set 1017 Gray.icc
click 1004
ok
EOF
run disk "$(program_with_ini disk <"$src/dist/orvanta.ini")"
filter="0|128|rgbSource / Simulation (*.icm; *.icc)|*.icm; *.icc||"
expect_log disk <<EOF
text 1009|Orvanta  v1.0.0
text 1094|Copyright © 2024-2026
text 1095|Velmora Sistemas de Impresión, S.L.
text 1098|All rights reserved.
$filter
40|128|$downloaded
40|128|$downloaded
$filter
40|128|$downloaded
40|128|$(say delete-sent ghost.icc)
40|128|$(say delete-sent Gray.icc)
EOF
# Deletes are confirmed when handed over, not when done. The long name's file sends nothing.
expect_jobs Alpha_1000 8
# Each of the three downloads was verified by a size query after its jobs; choosing Eliminar
# (and each delete) asks for the names the printer holds besides.
[ "$(queries_run Alpha_1000)" -ge 3 ] || fail "Alpha_1000 was asked $(queries_run Alpha_1000) times, not 3 or more"
expect_cms Alpha_1000 1 <<'EOF'
register %disk0%Downloaded_Profiles/sRGB.icc
register %disk0%Downloaded_Profiles/a)b.icc
register %disk0%Downloaded_Profiles/Gray.icc
unregister %disk0%Downloaded_Profiles/ghost.icc
unregister %disk0%Downloaded_Profiles/Gray.icc
EOF
expect_tree Alpha_1000 <<EOF
disk0/Downloaded_Profiles/a)b.icc $p/a)b.icc
disk0/Downloaded_Profiles/sRGB.icc $p/sRGB.icc
EOF
expect_tree Alpha_2000 </dev/null

# --- 2. Flash: registered at %disk2%, stored on %disk0%; %disk0% where disk2 is missing --
flash=$(program_with_ini flash <<'EOF'
[Printer]
PrinterNum=2
Printer1=Alpha 1000
Printer2=Alpha 2000
[LOCATION]
Printer1=F
Printer2=F
EOF
)
cat >"$work/flash.script" <<EOF
select 1001 Alpha_1000
files $p/sRGB.icc|$p/Gray.icc
click 3
click 1004
click 1029
set 1017 Gray.icc
click 1004
click 1021
select 1001 Alpha_2000
files $p/sRGB.icc
click 3
click 1004
ok
EOF
from1000=$(($(cms_lines Alpha_1000) + 1))
run flash "$flash"
expect_log flash <<EOF
$filter
40|128|$downloaded
40|128|$downloaded
40|128|$(say delete-sent Gray.icc)
$filter
40|128|$downloaded
EOF
expect_jobs Alpha_1000 13
expect_jobs Alpha_2000 2
expect_cms Alpha_1000 "$from1000" <<'EOF'
register %disk2%Profiles/sRGB.icc
register %disk2%Profiles/Gray.icc
unregister %disk2%Profiles/Gray.icc
EOF
expect_tree Alpha_1000 <<EOF
disk0/Downloaded_Profiles/a)b.icc $p/a)b.icc
disk0/Downloaded_Profiles/sRGB.icc $p/sRGB.icc
disk0/Profiles/sRGB.icc $p/sRGB.icc
EOF
expect_cms Alpha_2000 1 <<'EOF'
register %disk0%Profiles/sRGB.icc
EOF
expect_tree Alpha_2000 <<EOF
disk0/Profiles/sRGB.icc $p/sRGB.icc
EOF

# --- 3. Memory, and a second start while this copy runs ----------------------------------
# A printer that offers neither disk nor flash: the location goes Disk -> Memory at the
# first update and then alternates Flash, Memory at every further one. The page updates
# three times when the sheet opens, which leaves Memory; picking the printer in the list
# would update once more (Flash), so the preselected only printer is used as it is.
memory=$(program_with_ini memory <<'EOF'
[Printer]
PrinterNum=1
Printer1=Alpha 1000
[LOCATION]
Printer1=M
EOF
)
cat >"$work/memory.script" <<EOF
files $p/ITULab.icc
click 3
click 1004
EOF
from1000=$(($(cms_lines Alpha_1000) + 1))
: >"$work/memory.log"
ORVANTA_MODAL_LOG=$work/memory.log ORVANTA_TEST_SCRIPT=$work/memory.script \
    XDG_RUNTIME_DIR=$work/runtime "$memory" 2>>"$work/program.err" &
first=$!
pids+=("$first")
success="40|128|$downloaded"
wait_until 30 "the memory download did not finish" grep -qxF "$success" "$work/memory.log"
expect_log memory <<EOF
$filter
$success
EOF

echo ok >"$work/second.script"
run second "$memory"
expect_log second <<'EOF'
30||La aplicación ya se está ejecutando...
EOF
kill -0 "$first" 2>/dev/null || fail "the first copy ended when the second started"
kill -TERM "$first"
wait "$first" 2>/dev/null || true
pids=()

# The registration job of a Memory download carries no registration text.
expect_jobs Alpha_1000 15
expect_cms Alpha_1000 "$from1000" </dev/null
expect_tree Alpha_1000 <<EOF
disk0/Downloaded_Profiles/a)b.icc $p/a)b.icc
disk0/Downloaded_Profiles/sRGB.icc $p/sRGB.icc
disk0/Profiles/ITULab.icc $p/ITULab.icc
disk0/Profiles/sRGB.icc $p/sRGB.icc
EOF
expect_tree Office_Laser </dev/null

# --- 4. Cancelar during the transfer of a large profile ----------------------------------
# The progress window is up from the start of the transfer; Cancelar throws the held job
# away: no box, nothing reaches the printer, no job is left in the queue. (The file is no
# ICC profile, so the user first says to send it anyway.)
truncate -s 200M "$p/Grande.icc"
cat >"$work/cancelar.script" <<EOF
select 1001 Alpha_1000
files $p/Grande.icc
click 3
answer yes
cancelar
click 1004
ok
EOF
run cancelar "$memory"
expect_log cancelar <<EOF
$filter
134|128|El archivo Grande.icc no es un perfil ICC válido. ¿Descargarlo de todos modos?
EOF
left=$(lpstat -o Alpha_1000)
[ -z "$left" ] || fail "a job was left in the queue: $left"
[ "$(jobs_run Alpha_1000)" -eq 15 ] || fail "the cancelled download reached the printer"
expect_tree Alpha_1000 <<EOF
disk0/Downloaded_Profiles/a)b.icc $p/a)b.icc
disk0/Downloaded_Profiles/sRGB.icc $p/sRGB.icc
disk0/Profiles/ITULab.icc $p/ITULab.icc
disk0/Profiles/sRGB.icc $p/sRGB.icc
EOF

# --- 5. A full disk: the printer keeps what fitted, and says so when asked -----------------
# The spooler calls both jobs complete; the window asks the printer for the stored file's
# size and shows an error box naming what it holds, not the success box.
"$src/scripts/demo-env" add "$demo" Full_Disk "Alpha 1000 PS" --file-limit 1000 ||
    fail "no Full_Disk printer"
cat >"$work/full.script" <<EOF
select 1001 Full_Disk
files $p/sRGB.icc
click 3
click 1004
ok
EOF
run full "$(program_with_ini full <"$src/dist/orvanta.ini")"
expect_log full <<EOF
$filter
10|128|$(say differs sRGB.icc 1000)
EOF
[ "$(stat -c %s "$printers/Full_Disk/disk0/Downloaded_Profiles/sRGB.icc")" -eq 1000 ] ||
    fail "Full_Disk kept other than 1000 bytes"

passed=true
echo "e2e-program: ok"
