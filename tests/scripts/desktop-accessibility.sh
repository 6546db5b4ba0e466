#!/usr/bin/env bash
# The program as a screen reader user meets it, through the accessibility interface (AT-SPI)
# alone, on a virtual display: radio buttons and named fields, Eliminar and back by the
# accessibility action, the Spanish file dialog with the program's filter text listing an
# upper-case profile, and closing the sheet (tests/tools/desktop-check.py page).
# With ORVANTA_SCREENSHOTS=DIR, screenshots of the sheet and the file dialog go to DIR.
set -euo pipefail
src=$1
bin=$2
. "$src/scripts/lib.sh"
. "$src/tests/tools/desktop.sh"

work=$(mktemp -d /tmp/orv-a11y-XXXXXX)
chmod 755 "$work"   # the backends run as lp when cupsd runs as root
xvfb_pid=""
program=""
cleanup() {
    [ -n "$program" ] && kill "$program" 2>/dev/null || true
    ORVANTA_BUILD_DIR=$bin "$src/scripts/demo-env" stop "$work/d" >/dev/null 2>&1 || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

start_xvfb
line=$(ORVANTA_BUILD_DIR=$bin "$src/scripts/demo-env" start "$work/d")
eval "export $line"

# The folder the file dialog opens in: profiles in any case of their extension, and a file
# that is none.
mkdir -p "$work/profiles" "$work/runtime"
chmod 700 "$work/runtime"
cp /usr/share/color/icc/sRGB.icc "$work/profiles/PERFIL.ICC"
cp /usr/share/color/icc/Gray.icc "$work/profiles/gris.Icm"
echo notes >"$work/profiles/notes.txt"

export work bin src
export QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 XDG_RUNTIME_DIR=$work/runtime
shots=${ORVANTA_SCREENSHOTS:-}
# One D-Bus session for the program, the accessibility bus and the checker.
dbus-run-session -- bash -c '
    cd "$work/profiles"
    "$bin/orvanta" 2>"$work/program.err" &
    program=$!
    status=0
    timeout 120 /usr/bin/python3 "$src/tests/tools/desktop-check.py" page '"${shots:+\"$shots\"}"' || status=$?
    # The checker closed the sheet: the program ends by itself.
    for i in $(seq 100); do kill -0 "$program" 2>/dev/null || break; sleep 0.1; done
    if kill -0 "$program" 2>/dev/null; then
        echo "the program did not end after Cancelar" >&2
        kill "$program"
        status=1
    fi
    exit $status
' 2> >(grep -v -e "fd limit" -e "Activating service" -e "Successfully activated" >&2)
