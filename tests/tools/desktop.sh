# Helpers for tests that need a real display; source it after scripts/lib.sh.

# start_xvfb: starts Xvfb on a free display number; sets DISPLAY and xvfb_pid. Stop it with
# `kill "$xvfb_pid"`.
start_xvfb() {
    local n until
    for n in $(seq 90 199); do
        [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
        Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
        xvfb_pid=$!
        until=$(deadline 10)
        while alive "$xvfb_pid" && [ ! -e "/tmp/.X11-unix/X$n" ] && before "$until"; do
            sleep 0.05
        done
        if alive "$xvfb_pid" && [ -e "/tmp/.X11-unix/X$n" ]; then
            export DISPLAY=":$n"
            return 0
        fi
        kill "$xvfb_pid" 2>/dev/null || true  # another server took the number first
    done
    echo "no free display number" >&2
    return 1
}
