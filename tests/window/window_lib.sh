# Shared by the real-window tests: polling with a deadline, waiting for the launcher to draw, and
# reading pixels of screenshots. Source it after setting $pid to the launcher's process id.

wait_for() { # wait_for SECONDS COMMAND...: polls until the command succeeds
    local deadline=$((SECONDS + $1)); shift
    until "$@"; do
        [ $SECONDS -lt $deadline ] || return 1
        sleep 0.05
    done
}

# start_part_host PART_HOST PORT WORK RATE HOST_STDERR: starts the stand-in download host and waits
# until it serves; sets $host_pid. Another checkout's run of a download test may hold the fixed port
# for a while: it waits for it, and after 90 s ends the test as skipped (status 77). Calls `fail` when
# the host cannot start for another reason.
start_part_host() {
    local part_host=$1 port=$2 work=$3 rate=$4 errors=$5 deadline=$((SECONDS + 90)) status
    host_up() { [ -f "$work/ready" ] || ! kill -0 "$host_pid" 2>/dev/null; }
    while :; do
        "$part_host" "$port" "$work" "$rate" 2>"$errors" &
        host_pid=$!
        wait_for 30 host_up || fail "the part host did not start"
        [ -f "$work/ready" ] && return 0
        wait "$host_pid"
        status=$?
        host_pid=""
        [ $status -eq 3 ] || fail "the part host ended with status $status: $(cat "$errors")"
        if [ $SECONDS -ge $deadline ]; then
            echo "127.0.0.1:$port stayed taken: free it, or configure another port"
            exit 77
        fi
        sleep 1
    done
}

find_window() { wid=$(xdotool search --all --pid "$pid" --name "ORVEL:MIXAL" 2>/dev/null | head -1); [ -n "$wid" ]; }

# A window is mapped before its first frame; a click then would land on nothing the GUI knows yet.
# The title bar's teal accent at (79, 30) shows once the main window has been drawn.
window_drawn() {
    local px
    px=$(import -window "$wid" -crop 1x1+79+30 -depth 8 txt:- 2>/dev/null | sed -n 's/.*(\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1 \2 \3/p' | head -1)
    [ -n "$px" ] || return 1
    set -- $px
    [ "$2" -gt 150 ]
}

wait_for_launcher_window() { # wait_for_launcher_window SECONDS
    wait_for "$1" find_window || { echo "no launcher window"; return 1; }
    if command -v import >/dev/null; then
        wait_for "$1" window_drawn || { echo "the launcher window was never drawn"; return 1; }
    else
        sleep 2
    fi
}

rgb() { # rgb PNG X Y: "R G B" of one pixel
    convert "$1" -format "%[fx:int(255*p{$2,$3}.r+0.5)] %[fx:int(255*p{$2,$3}.g+0.5)] %[fx:int(255*p{$2,$3}.b+0.5)]" info:
}

# shot_showing NAME "X Y KIND"...: takes screenshots with the script's `shot NAME` (into $out) until
# every pixel passes the script's `pixel_is NAME X Y KIND`, which explains a miss in $mismatch; a slow
# machine may still be drawing. Calls the script's `fail` after a few seconds.
shot_showing() {
    local name=$1 deadline=$((SECONDS + 15)) check
    shift
    while :; do
        local ok=1
        # A window that is only just mapped may refuse to be read for a moment.
        if shot "$name"; then
            for check in "$@"; do
                # shellcheck disable=SC2086 # the check is three words on purpose
                pixel_is "$name" $check || { ok=0; break; }
            done
        else
            ok=0
            mismatch="no screenshot $name"
        fi
        [ $ok -eq 1 ] && return 0
        [ $SECONDS -lt $deadline ] || fail "$mismatch"
    done
}
