#!/usr/bin/env bash
# The empty title strip of the real window: a plain click, then the pointer moved with no button
# held, leaves the window where it was; a drag moves it with the pointer.
# usage: title_strip_test.sh LAUNCHER
set -uo pipefail
launcher=$1
command -v xdotool >/dev/null || { echo "xdotool missing"; exit 77; }
command -v import >/dev/null || { echo "imagemagick missing"; exit 77; }
[ -n "${DISPLAY:-}" ] || { echo "no display"; exit 77; }

root=$(mktemp -d)
pid=""
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid"; rm -rf "$root"' EXIT
cp "$launcher" "$root/" && touch "$root/build.py"
(cd "$root" && exec "./$(basename "$launcher")") &
pid=$!
source "$(dirname "$0")/window_lib.sh"
fail() { echo "FAIL: $*"; exit 1; }
wait_for_launcher_window 60 || exit 1
where() { xdotool getwindowgeometry "$wid" | sed -n 's/.*Position: \([0-9-]*\),\([0-9-]*\).*/\1 \2/p'; }

read -r x0 y0 < <(where)
xdotool mousemove --window "$wid" 450 30 sleep 0.3 click 1 sleep 0.3 mousemove_relative 80 60 sleep 0.5 \
    mousemove_relative 40 30 sleep 0.5
read -r x1 y1 < <(where)
[ "$x1 $y1" = "$x0 $y0" ] || fail "a plain click on the title strip let the window follow the pointer: $x0,$y0 -> $x1,$y1"

xdotool mousemove --window "$wid" 450 30 sleep 0.3 mousedown 1 sleep 0.3 mousemove_relative 40 40 sleep 0.2 \
    mousemove_relative 60 60 sleep 0.3 mouseup 1 sleep 0.3
moved() { read -r x2 y2 < <(where); [ "$x2" = $((x0 + 100)) ] && [ "$y2" = $((y0 + 100)) ]; }
wait_for 10 moved || fail "the drag left the window at $(where), not $((x0 + 100)) $((y0 + 100))"
# Released: the window stays where the drag left it.
xdotool mousemove_relative 50 50 sleep 0.5
moved || fail "the window went on following the pointer after the drag: $(where)"
echo "title strip: ok"
