#!/usr/bin/env bash
# Under a real window manager (openbox on a virtual display): a download to a stopped queue
# brings the progress window and the off-line box; the user clicks the sheet, the progress
# window stays above it, and a click with the pointer on its Cancelar gives the job up.
# The test build picks the printer and the file (no file dialog); the boxes are real.
# With ORVANTA_SCREENSHOTS=DIR, a screenshot after the click on the sheet goes to DIR.
set -euo pipefail
src=$1
bin=$2
. "$src/scripts/lib.sh"
. "$src/tests/tools/desktop.sh"

work=$(mktemp -d /tmp/orv-wm-XXXXXX)
chmod 755 "$work"   # the backends run as lp when cupsd runs as root
xvfb_pid=""
wm_pid=""
cleanup() {
    [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null || true
    ORVANTA_BUILD_DIR=$bin "$src/scripts/demo-env" stop "$work/d" >/dev/null 2>&1 || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

start_xvfb
HOME=$work openbox --sm-disable >"$work/openbox.log" 2>&1 &
wm_pid=$!
wm_ready() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
until=$(deadline 20)
until wm_ready; do
    alive "$wm_pid" || fail "openbox ended: $(cat "$work/openbox.log")"
    before "$until" || fail "openbox did not take the display"
    sleep 0.05
done

line=$(ORVANTA_BUILD_DIR=$bin "$src/scripts/demo-env" start "$work/d")
eval "export $line"
queue=Alpha_2000
cupsdisable "$queue"   # stopped: every look at the job says off line

mkdir -p "$work/runtime" "$work/program"
chmod 700 "$work/runtime"
# The test build under the program's name, beside the sample settings file.
cp "$bin/tests/orvanta-testbuild" "$work/program/orvanta"
cp "$src/dist/orvanta.ini" "$work/program/orvanta.ini"
cp /usr/share/color/icc/sRGB.icc "$work/sRGB.icc"
cat >"$work/script" <<SCRIPT
select 1001 $queue
files $work/sRGB.icc
click 3
click 1004
cancel
SCRIPT

export work bin src queue
shots=${ORVANTA_SCREENSHOTS:-}
export QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 XDG_RUNTIME_DIR=$work/runtime
dbus-run-session -- bash -c '
    ORVANTA_TEST_SCRIPT=$work/script "$work/program/orvanta" 2>"$work/program.err" &
    program=$!
    status=0
    timeout 120 /usr/bin/python3 "$src/tests/tools/desktop-check.py" cancel-under-wm \
        '"${shots:+\"$shots\"}"' || status=$?
    # After the cancel the script closes the sheet: the program ends by itself.
    for i in $(seq 150); do kill -0 "$program" 2>/dev/null || break; sleep 0.1; done
    if kill -0 "$program" 2>/dev/null; then
        echo "the program did not end" >&2
        kill "$program"
        exit 1
    fi
    wait "$program" || { echo "the program ended with status $?" >&2; exit 1; }
    exit $status
' 2> >(grep -v -e "fd limit" -e "Activating service" -e "Successfully activated" >&2)

# The job was given up: nothing of it is left in the queue.
pending=$(lpstat -o "$queue" 2>/dev/null || true)
[ -z "$pending" ] || fail "jobs left in $queue: $pending"
echo "the job was removed from $queue"
