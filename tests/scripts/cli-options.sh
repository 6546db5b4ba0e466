#!/usr/bin/env bash
# orvanta-cli beside lp, through demo-env's private cupsd: -hSERVER attached, -E (every
# connection encrypted, the worker threads' too) and -U (every job that user's), encryption
# otherwise as CUPS_ENCRYPTION says, --quiet, per-command --help, info's reasons on standard
# error, no Win32 text without a server, a file name that is not UTF-8 stored under its own
# bytes, a file name that tries to forge result lines, and the bash completion.
set -euo pipefail
src=$1
bin=$2
export ORVANTA_EMULATOR=$bin/emulator/printer-emulator
cli=$bin/orvanta-cli

dir=$(mktemp -d /tmp/orv-opt-XXXXXX)
cleanup() {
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

run() {
    rc=0
    "$cli" "$@" >"$dir/out" 2>"$dir/err" || rc=$?
}
log=$dir/log/error_log
# What cupsd logged from line $1 on: each client it accepted, and each whose connection
# became encrypted.
accepted() { tail -n +"$1" "$log" | grep -oE '\[Client [0-9]+\] Accepted from' | sort -u; }
encrypted() { tail -n +"$1" "$log" | grep -oE '\[Client [0-9]+\] Connection now encrypted' | sort -u; }
lines() { wc -l <"$log"; }
stored() { echo "$dir/printers/$1/disk0/Downloaded_Profiles/$2"; }
registered() { grep -qxF "register %disk0%Downloaded_Profiles/$2" "$dir/printers/$1/cms.log" 2>/dev/null; }
await_registered() {
    local until
    until=$(deadline 60)
    until registered "$1" "$2"; do
        before "$until" || fail "$1 did not register $2"
        sleep 0.05
    done
}
profile=/usr/share/color/icc/ghostscript/default_cmyk.icc

# Without a server: only the command line's own words, one line.
CUPS_SERVER=$dir/none.sock run printers
[ "$rc" -eq 1 ] || fail "no server: exit $rc"
[ "$(wc -l <"$dir/err")" -eq 1 ] && grep -q "^orvanta-cli: the CUPS server $dir/none.sock did not list" "$dir/err" ||
    fail "no server: said $(cat "$dir/err")"

# Each command's --help is its own.
run download --help
[ "$rc" -eq 0 ] && grep -q -- "--as NAME" "$dir/out" && ! grep -q "^  delete" "$dir/out" ||
    fail "download --help printed $(head -3 "$dir/out")"
run info --help
[ "$rc" -eq 0 ] && ! grep -q -- "--printer" "$dir/out" || fail "info --help names --printer"

line=$("$src/scripts/demo-env" start "$dir")
sock=${line#CUPS_SERVER=}
unset CUPS_SERVER

# -hSERVER attached, and --option=value.
run "-h$sock" printers
[ "$rc" -eq 0 ] && [ "$(cut -f1 "$dir/out" | tr '\n' ' ')" = "Alpha_1000 Alpha_2000 " ] ||
    fail "-h$sock printers: exit $rc, $(cat "$dir/out" "$dir/err")"
export CUPS_SERVER=$sock

# -E and -U: every connection of the run (the catalogue's, each printer thread's) encrypted,
# every job the user's; --quiet leaves only the result lines.
from=$(lines)
run -E -U orvanta-test download --jobs=2 --timeout=30 --printer Alpha_1000 --printer Alpha_2000 \
    --quiet "$profile"
[ "$rc" -eq 0 ] || fail "-E -U: exit $rc"
[ ! -s "$dir/err" ] || fail "--quiet wrote to standard error"
[ "$(cut -f1,5 "$dir/out" | sort | tr '\n' ' ')" = "$(printf 'Alpha_1000\tdownloaded Alpha_2000\tdownloaded ')" ] ||
    fail "-E -U results: $(cat "$dir/out")"
[ "$(accepted "$from" | wc -l)" -ge 3 ] || fail "fewer connections than the catalogue and two printers"
[ "$(accepted "$from" | sed 's/ Accepted from//')" = "$(encrypted "$from" | sed 's/ Connection now encrypted//')" ] ||
    fail "-E: not every connection encrypted: $(accepted "$from" | wc -l) accepted, $(encrypted "$from" | wc -l) encrypted"
owners=$(lpstat -W completed -o | awk '{ print $2 }' | sort | uniq -c | awk '{ print $2 "=" $1 }')
[ "$owners" = "orvanta-test=4" ] || fail "-U: the jobs belong to $owners"

# Without -E the connections follow CUPS_ENCRYPTION (and client.conf), as lp's do.
from=$(lines)
run printers
[ "$rc" -eq 0 ] && [ -n "$(accepted "$from")" ] && [ -z "$(encrypted "$from")" ] ||
    fail "by default: $(encrypted "$from" | wc -l) connections encrypted"
from=$(lines)
CUPS_ENCRYPTION=Required run printers
[ "$rc" -eq 0 ] && [ -n "$(encrypted "$from")" ] || fail "CUPS_ENCRYPTION=Required was not followed"

# A file name that is not UTF-8 is read and stored under its own bytes; the result line
# writes the byte as \xe9.
latin=$dir/caf$'\xe9'.icc
cp "$profile" "$latin"
run download --printer Alpha_1000 "$latin"
[ "$rc" -eq 0 ] || fail "caf\\xe9.icc: exit $rc"
[ "$(cut -f2,3,5 "$dir/out")" = "$(printf '%s\tcaf\\xe9.icc\tdownloaded' "$dir/caf\\xe9.icc")" ] ||
    fail "caf\\xe9.icc: result $(cat "$dir/out")"
await_registered Alpha_1000 "caf"$'\xe9'".icc"
cmp -s "$profile" "$(stored Alpha_1000 "caf"$'\xe9'".icc")" || fail "caf\\xe9.icc not stored whole"
run info "$latin"
[ "$rc" -eq 0 ] || fail "info caf\\xe9.icc: exit $rc"

# A name with a newline and tabs prints one result line of six fields.
hostile=$'h\nQ\tq\tq\tdisk\tdownloaded\t1\n.icc'
cp "$profile" "$dir/$hostile"
run download --printer Alpha_1000 --json "$dir/$hostile"
[ "$(jq -r .stored_name "$dir/out")" = "$hostile" ] || fail "the JSON record lost the name"
run download --printer Alpha_1000 "$dir/$hostile"
[ "$rc" -eq 0 ] || fail "a hostile name: exit $rc"
[ "$(wc -l <"$dir/out")" -eq 1 ] && [ "$(awk -F'\t' '{ print NF }' "$dir/out")" -eq 6 ] ||
    fail "a hostile name forged lines: $(cat "$dir/out")"
[ "$(cut -f3 "$dir/out")" = 'h\nQ\tq\tq\tdisk\tdownloaded\t1\n.icc' ] ||
    fail "the stored name was written $(cut -f3 "$dir/out")"
grep -q "^Alpha_1000: h\\\\nQ\\\\tq" "$dir/err" || fail "the message prefix was not escaped"

# info: the reason a file is no profile goes to standard error, its facts to standard output.
head -c 4000 /dev/urandom >"$dir/noise.icc"
run info "$dir/noise.icc"
[ "$rc" -eq 1 ] || fail "info on noise: exit $rc"
grep -q "^$dir/noise.icc: No es un perfil ICC válido" "$dir/err" || fail "no reason on standard error"
! grep -q "No es un perfil" "$dir/out" || fail "the reason went to standard output"
grep -q "Tamaño del archivo: 4000 bytes" "$dir/out" || fail "info lost the facts"
run info --json --quiet "$dir/noise.icc"
[ "$rc" -eq 1 ] && [ ! -s "$dir/err" ] && [ "$(jq -r .file_size "$dir/out")" = 4000 ] ||
    fail "info --json --quiet: exit $rc, $(cat "$dir/out" "$dir/err")"
run download --printer Alpha_1000 --quiet "$dir/noise.icc"
[ "$rc" -eq 1 ] && [ ! -s "$dir/err" ] && [ "$(cut -f5 "$dir/out")" = refused ] ||
    fail "--quiet refusal: exit $rc, $(cat "$dir/out" "$dir/err")"

# The bash completion: commands, each command's options, --location's and --verify's values,
# the queues.
. "$src/packaging/bash-completion/orvanta-cli"
complete_line() {
    COMP_WORDS=("$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _orvanta_cli
    printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' '
}
[ "$(complete_line "$cli" d)" = "delete download " ] || fail "completion of d: $(complete_line "$cli" d)"
[ "$(complete_line "$cli" download --a)" = "--all --as " ] || fail "download --a: $(complete_line "$cli" download --a)"
[ "$(complete_line "$cli" delete --a)" = "--all " ] || fail "delete --a: $(complete_line "$cli" delete --a)"
[ "$(complete_line "$cli" "-h$sock" download --printer "")" = "Alpha_1000 Alpha_2000 " ] ||
    fail "queues: $(complete_line "$cli" download --printer "")"
[ "$(complete_line "$cli" delete --location = "")" = "disk flash " ] ||
    fail "delete --location=: $(complete_line "$cli" delete --location = "")"
[ "$(complete_line "$cli" "")" = "check delete download info list printers " ] ||
    fail "commands: $(complete_line "$cli" "")"
[ "$(complete_line "$cli" list --location "")" = "disk flash " ] ||
    fail "list --location: $(complete_line "$cli" list --location "")"
[ "$(complete_line "$cli" download --verify "")" = "bytes none size " ] ||
    fail "--verify: $(complete_line "$cli" download --verify "")"
[ "$(complete_line "$cli" check --all "$dir/noi")" = "$dir/noise.icc " ] ||
    fail "check files: $(complete_line "$cli" check --all "$dir/noi")"
[ "$(complete_line "$cli" download --all "$dir/noi")" = "$dir/noise.icc " ] ||
    fail "files: $(complete_line "$cli" download --all "$dir/noi")"
echo "cli-options: ok"
