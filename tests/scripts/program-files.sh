#!/usr/bin/env bash
# The real program against hostile files of its own and a sheet closed from its second tab:
# a settings file that is a named pipe or a link to /dev/zero, the program file replaced
# while it runs (as a package upgrade does), and closing the window from "Acerca de". Each
# run must end by itself; its boxes are compared with what the user must see.
set -euo pipefail
bin=$2/tests/orvanta-testbuild  # the program with its modal log and driver
# Without a version line the About page shows the program's own version.
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$2/CMakeCache.txt")
work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do { kill -9 "$p" && wait "$p"; } 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=$work
# No spooler answers: with settings found, listing the printers fails with its own box.
export CUPS_SERVER=$work/no-cupsd.sock
enum_failed='30||Could not enum Printer info:: pcbNeeded = 0::Bug size = 84'
no_driver='30|128|No se ha podido encontrar el driver de la impresora.'

fail() { echo "FAIL: $*" >&2; exit 1; }

# install DIR: the program alone in DIR, with a settings file that names one printer and
# a version line of its own.
install() {
  mkdir -p "$1"
  cp "$bin" "$1/orvanta"
  printf '[Printer]\nPrinterNum=1\nPrinter1=Alpha\n[VersionInfo]\nVersionNo=Orvanta  v7.7.7\n' \
    >"$1/orvanta.ini"
}

# run NAME DIR COMMANDS...: runs DIR/orvanta with those driver commands; it must end by
# itself within 20 s. Its boxes and dumps go to $work/NAME.log.
run() {
  local name=$1 dir=$2 status=0
  shift 2
  printf '%s\n' "$@" >"$work/$name.script"
  : >"$work/$name.log"
  ORVANTA_MODAL_LOG=$work/$name.log ORVANTA_TEST_SCRIPT=$work/$name.script \
    timeout 20 "$dir/orvanta" 2>>"$work/program.err" || status=$?
  [ "$status" -eq 0 ] || fail "$name: ended with status $status (124: it hung)"
}

expect_log() {
  diff -u - "$work/$1.log" >&2 || fail "$1: other boxes than expected (diff above)"
}

# 1. The settings file is a named pipe, then a link to /dev/zero: read as missing, at once
#    (the About page shows the program's own version).
install "$work/fifo"
rm "$work/fifo/orvanta.ini"
mkfifo "$work/fifo/orvanta.ini"
run fifo "$work/fifo" "tab 1" "dump 1009" "ok"
expect_log fifo <<EOT
$no_driver
text 1009|Orvanta  v$version
EOT
install "$work/zero"
ln -sf /dev/zero "$work/zero/orvanta.ini"
run zero "$work/zero" "tab 1" "dump 1009" "ok"
cmp -s "$work/fifo.log" "$work/zero.log" || fail "a link to /dev/zero reads differently"

# 2. Closing from "Acerca de" activates no page again: no more boxes than closing at once.
install "$work/close"
run plain "$work/close" "ok"
expect_log plain <<EOT
$enum_failed
$enum_failed
EOT
run about "$work/close" "tab 1" "cancel"
cmp -s "$work/plain.log" "$work/about.log" || { diff -u "$work/plain.log" "$work/about.log";
  fail "closing from Acerca de showed more than closing at once"; }

# 3. The program file is replaced while the program runs (a new file renamed over it): the
#    settings file beside it is still found, by the About page and by the printer list.
install "$work/upgrade"
printf '%s\n' "waitfor $work/replaced" "tab 1" "dump 1009" "tab 0" "ok" >"$work/upgrade.script"
: >"$work/upgrade.log"
ORVANTA_MODAL_LOG=$work/upgrade.log ORVANTA_TEST_SCRIPT=$work/upgrade.script \
  timeout 30 "$work/upgrade/orvanta" 2>>"$work/program.err" &
pid=$!
pids+=("$pid")
for _ in $(seq 200); do
  [ "$(wc -l <"$work/upgrade.log")" -ge 2 ] && break
  sleep 0.1
done
cp "$bin" "$work/upgrade/orvanta.new"
mv "$work/upgrade/orvanta.new" "$work/upgrade/orvanta"
program=$(pgrep -P "$pid")  # the program under timeout
link=$(readlink "/proc/$program/exe")
[[ $link == *" (deleted)" ]] || fail "the running program's file was not replaced: $link"
touch "$work/replaced"
wait "$pid" || fail "upgrade: ended with status $?"
expect_log upgrade <<EOT
$enum_failed
$enum_failed
text 1009|Orvanta  v7.7.7
$enum_failed
EOT
echo ok
