#!/usr/bin/env bash
# The real launcher with no game folder anywhere (no build.py above it, no built-in folder): the main
# card says so from the first frame and again on DOWNLOAD, and nothing is written where it was
# started or where it lies. The options menu closes on Esc and on a press outside it.
# usage: no_game_folder_and_menu_test.sh LAUNCHER OUT_DIR
set -uo pipefail
launcher=$1
out=$2
command -v xdotool >/dev/null || { echo "xdotool missing"; exit 77; }
{ command -v import && command -v convert && command -v compare; } >/dev/null || { echo "ImageMagick missing"; exit 77; }
[ -n "${DISPLAY:-}" ] || { echo "no display"; exit 77; }

root=$(mktemp -d)
for d in "$root" "$(dirname "$root")" /; do
    [ ! -e "$d/build.py" ] || { echo "$d holds a build.py: the launcher would find a game folder"; exit 77; }
done
pid=""
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$root"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
rm -rf "$out" && mkdir -p "$out"
mkdir -p "$root/bin" "$root/work"
cp "$launcher" "$root/bin/orvel-launcher"
(cd "$root/work" && exec "$root/bin/orvel-launcher") 2>"$out/stderr" &
pid=$!

# shellcheck source=window_lib.sh
source "$(dirname "$0")/window_lib.sh"
wait_for_launcher_window 60 || exit 1

click() { xdotool mousemove --window "$wid" "$1" "$2" sleep 0.3 click 1; }
shot() { # shot NAME: a screenshot with the pointer away from every control
    xdotool mousemove --window "$wid" 560 300 sleep 0.4
    import -window "$wid" "$out/$1.png" 2>/dev/null
}
# Pixels of the error red (255, 118, 118) in the failure line's row, right of the menu button.
red_pixels() {
    convert "$1" -crop 430x16+692+544 +repage -fuzz 12% -fill white -opaque "rgb(255,118,118)" \
        -fill black +opaque white -format "%[fx:int(mean*w*h+0.5)]" info:
}
shows_failure() { [ "$(red_pixels "$out/$1.png")" -gt 40 ]; }

shot start
shows_failure start || fail "no failure text at start (see $out/start.png)"
click 995 586 # DOWNLOAD
click 28 616  # the offline switch would save the settings
sleep 1
shot after_download
shows_failure after_download || fail "no failure text after DOWNLOAD (see $out/after_download.png)"
leftovers=$(find "$root" -mindepth 1 ! -path "$root/bin" ! -path "$root/bin/orvel-launcher" ! -path "$root/work")
[ -z "$leftovers" ] || fail "files were written: $leftovers"

# The menu's region of the window: like the first picture while closed, unlike it while open.
menu_differs() { # menu_differs SHOT: pixels of the menu's region that differ from the start
    convert "$out/start.png" -crop 216x218+650+335 +repage "$root/a.png"
    convert "$out/$1.png" -crop 216x218+650+335 +repage "$root/b.png"
    compare -metric AE -fuzz 8% "$root/a.png" "$root/b.png" null: 2>&1 | cut -d' ' -f1
}
# menu_becomes open|closed NAME: screenshots until the menu's region shows that state (a loaded
# machine may take a few frames to draw it), or fails after a few seconds.
menu_becomes() {
    local deadline=$((SECONDS + 10)) n
    while :; do
        shot "$2"
        n=$(menu_differs "$2")
        if [ "$1" = open ] && [ "$n" -gt 2000 ]; then return 0; fi
        if [ "$1" = closed ] && [ "$n" -lt 500 ]; then return 0; fi
        [ $SECONDS -lt $deadline ] || return 1
        sleep 0.2
    done
}
click 833 586
menu_becomes open menu_open || fail "the menu did not open (see $out/menu_open.png)"
xdotool windowfocus --sync "$wid" mousemove --window "$wid" 700 600 sleep 0.2 key Escape
menu_becomes closed menu_after_esc || fail "Esc left the menu open (see $out/menu_after_esc.png)"
click 833 586
menu_becomes open menu_open_again || fail "the menu did not open again"
click 560 300
menu_becomes closed menu_after_click_outside || fail "a click outside left the menu open"

click 1124 32
exited() { ! kill -0 "$pid" 2>/dev/null; }
wait_for 10 exited || fail "the launcher is still running after close"
wait "$pid"
status=$?
pid=""
[ $status -eq 0 ] || fail "exit status $status"
[ -z "$(find "$root/work" -mindepth 1)" ] || fail "files were written in the working folder"
echo "no game folder and menu: ok"
