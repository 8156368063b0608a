#!/usr/bin/env bash
# The real launcher with a stand-in bridge on 127.0.0.1:28080: GIFT CODES shows the loaded catalogue
# and the READY footer, SEND TO SAVE NOW redeems preset 7 x1, GENERATE puts the codes on the plate,
# COPY CODE(S) fills the X clipboard and a click outside closes the window.
# usage: codes_window_test.sh LAUNCHER [SCREENSHOT_DIR]
set -uo pipefail
launcher=$1
shots=${2:-}
for tool in xdotool import xclip python3; do
    command -v "$tool" >/dev/null || { echo "$tool missing"; exit 77; }
done
[ -n "${DISPLAY:-}" ] || { echo "no display"; exit 77; }

root=$(mktemp -d)
pid=
bridge=
cleanup() {
    [ -n "$pid" ] && kill "$pid" 2>/dev/null
    [ -n "$bridge" ] && kill "$bridge" 2>/dev/null
    rm -rf "$root"
}
trap cleanup EXIT

log=$root/bridge.log
# Other test runs may hold the bridge port for a while: try for half a minute, then skip.
start_bridge() {
    python3 "$(dirname "$0")/codes_bridge_standin.py" "$log" "$root/bridge.ready" &
    bridge=$!
    for _ in $(seq 100); do
        [ -f "$root/bridge.ready" ] && return 0
        if ! kill -0 "$bridge" 2>/dev/null; then
            wait "$bridge"
            local status=$?
            bridge=
            return $status
        fi
        sleep 0.1
    done
    return 1
}
for attempt in $(seq 30); do
    start_bridge && break
    status=$?
    [ $status -eq 3 ] || { echo "the bridge stand-in did not start"; exit 1; }
    [ "$attempt" -lt 30 ] || { echo "port 28080 stays taken (another bridge runs): skipped"; exit 77; }
    sleep 1
done
touch "$log"

cp "$launcher" "$root/" && touch "$root/build.py"
(cd "$root" && exec "./$(basename "$launcher")") &
pid=$!

# shellcheck source=window_lib.sh
source "$(dirname "$0")/window_lib.sh"
wait_for_launcher_window 60 || exit 1

click() { xdotool mousemove --window "$wid" "$1" "$2" sleep 0.3 click 1; }
shot() { [ -z "$shots" ] || import -window "$wid" "$shots/$1.png"; }
# The colour of one pixel as "r g b".
pixel() {
    import -window "$wid" -crop "1x1+$1+$2" -depth 8 txt:- 2>/dev/null |
        sed -n 's/.*(\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1 \2 \3/p' | head -1
}
near() { # near X Y R G B TOLERANCE
    local got
    got=$(pixel "$1" "$2")
    [ -n "$got" ] || return 1
    set -- $got "$3" "$4" "$5" "$6"
    local d
    for d in $(($1 - $4)) $(($2 - $5)) $(($3 - $6)); do
        [ "${d#-}" -le "$7" ] || return 1
    done
}
# Whether a region (W H X Y) holds a pixel for which the awk condition on r, g, b holds. awk reads
# the whole listing: leaving early would break the pipe, which pipefail reports as a failure.
region_has() {
    import -window "$wid" -crop "$1x$2+$3+$4" -depth 8 txt:- 2>/dev/null |
        sed -n 's/.*(\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1 \2 \3/p' |
        awk "{ r = \$1; g = \$2; b = \$3; if ($5) found = 1 } END { exit !found }"
}
logged() { grep -qxF -- "$1" "$log"; }
# Small text never reaches its full colour (anti-aliasing, the window's translucent layers).
TEAL_TEXT='r < 100 && g > 140 && b > 130'
RED_TEXT='r > 180 && g < 150 && b < 150'
GOLD_TEXT='r > 180 && g > 130 && b < 120'
footer_ok() { region_has 400 14 100 597 "$TEAL_TEXT" && ! region_has 400 14 100 597 "$RED_TEXT"; }
fail() { echo "$1"; shot failure; echo "bridge log:"; cat "$log"; exit 1; }

# GIFT CODES: the catalogue arrives; preset 7 (second in its category) is the selected row.
click 661 32
wait_for 15 logged "GET /mixal/codes/presets" || fail "no catalogue request"
wait_for 10 near 600 208 24 54 78 14 || fail "preset 7 is not shown selected: $(pixel 600 208)"
wait_for 5 footer_ok || fail "the footer does not read as ready"
shot loaded

# SEND TO SAVE NOW with the batch quantity x1.
click 886 292
wait_for 15 logged 'POST /mixal/codes/redeem {"presetId":7,"count":1}' || fail "no redeem of preset 7 x1"
wait_for 5 footer_ok || fail "the footer reports an error after the redeem"
shot redeemed

# GENERATE MXL-CODE ONLY: three codes on the plate, and the copy button under it.
click 886 334
wait_for 15 logged 'POST /mixal/codes/generate {"presetId":7,"count":1}' || fail "no generate request"
wait_for 10 region_has 270 34 750 388 "$GOLD_TEXT" || fail "no codes on the plate"
shot generated

# COPY CODE(S) puts the three codes on the clipboard, one per line.
expected=$'MXL-7Q2KD-9XWPL-33HZA-K0RTM\nMXL-B1N8F-44GUE-XX0PA-7HQWE\nMXL-ZC5RT-0PLMN-2DX7Q-FG8A1'
clipboard_holds() { [ "$(timeout 2 xclip -o -selection clipboard 2>/dev/null)" = "$expected" ]; }
click 800 453
wait_for 10 clipboard_holds || fail "clipboard holds: $(timeout 2 xclip -o -selection clipboard 2>&1)"

# A click beside the window (left of it) closes it.
click 40 324
window_gone() { ! near 600 208 24 54 78 14; }
wait_for 10 window_gone || fail "the window is still shown after a click outside"
shot closed
[ "$(grep -c . "$log")" -eq 3 ] || fail "unexpected requests"

click 1124 32
exited() { ! kill -0 "$pid" 2>/dev/null; }
wait_for 10 exited || { echo "launcher still running after close"; exit 1; }
pid=
echo "ok"
