# Shared by the real-window tests: polling with a deadline and waiting for the launcher to draw.
# Source it after setting $pid to the launcher's process id.

wait_for() { # wait_for SECONDS COMMAND...: polls until the command succeeds
    local deadline=$((SECONDS + $1)); shift
    until "$@"; do
        [ $SECONDS -lt $deadline ] || return 1
        sleep 0.05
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
