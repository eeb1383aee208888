# Helpers of the install tests: a private X server, and waiting for a window of the
# configurator. Sourced; expects $tmp and fail().

# Starts Xvfb on a free display (Xvfb picks it and writes it to a pipe); sets DISPLAY and
# xvfb_pid.
start_xvfb() {
    command -v Xvfb >/dev/null && command -v xwininfo >/dev/null ||
        skip "Xvfb and xwininfo are needed (apt-get install xvfb x11-utils)"
    local fifo="$tmp/displayfd"
    mkfifo "$fifo"
    Xvfb -displayfd 3 -screen 0 1400x900x24 -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
    xvfb_pid=$!
    local number=""
    read -r -t 20 number <"$fifo" || true
    [[ -n "$number" ]] || fail "Xvfb did not start"
    export DISPLAY=":$number"
    # Once a loaded CI run's program could not connect right after Xvfb named its display:
    # the server must answer before anything is started on it.
    for _ in $(seq 200); do
        xwininfo -root >/dev/null 2>&1 && return 0
        kill -0 "$xvfb_pid" 2>/dev/null || fail "Xvfb ended right after it started"
        sleep 0.1
    done
    fail "Xvfb on $DISPLAY does not answer"
}

# The id of the viewable top-level window named "Brimvale Z472-PLT" that is at least
# 1000 x 600 (the main window; the tray icon has the same name), or nothing.
main_window_id() {
    xwininfo -root -tree 2>/dev/null | awk '/"Brimvale Z472-PLT"/ {
            for (i = 1; i <= NF; ++i) if ($i ~ /^[0-9]+x[0-9]+\+/) { split($i, p, /[x+]/) }
            if (p[1] >= 1000 && p[2] >= 600) print $1 }' |
        while read -r id; do
            xwininfo -id "$id" 2>/dev/null | grep -q "Map State: IsViewable" && { echo "$id"; break; }
        done
}

# Waits (up to 60 s, polling the X server) until the main window is mapped, or the process
# PID ended; prints the window id.
wait_for_main_window() {
    local pid="$1" id=""
    for _ in $(seq 600); do
        id=$(main_window_id)
        [[ -n "$id" ]] && { echo "$id"; return 0; }
        kill -0 "$pid" 2>/dev/null || return 1
        sleep 0.1
    done
    return 1
}
