# Shell helpers shared by the project's scripts; source it: . "$root/scripts/lib.sh"

# Seconds since the epoch with a fraction, for deadlines.
now() { date +%s.%N; }
# True while the time given (from deadline) has not come.
before() { awk -v a="$(now)" -v b="$1" 'BEGIN { exit !(a < b) }'; }
# The time SECONDS from now.
deadline() { awk -v a="$(now)" -v s="$1" 'BEGIN { printf "%.3f", a + s }'; }

# True while process PID runs; a process that has ended but is not yet reaped (a zombie)
# counts as gone.
alive() {
    local state
    state=$(awk '{ print $3 }' "/proc/$1/stat" 2>/dev/null) || return 1
    [ -n "$state" ] && [ "$state" != Z ] && [ "$state" != X ]
}
