#!/usr/bin/env bash
# The system ending the real window (a logout's SIGTERM, a terminal's SIGHUP, Ctrl+C's SIGINT) ends
# it as its close button does: an unsaved edit in the open settings window is saved, the exit status
# is 0, and the install root's lock is free for the next start.
# usage: session_end_test.sh LAUNCHER
set -uo pipefail
launcher=$1
command -v xdotool >/dev/null || { echo "xdotool missing"; exit 77; }
command -v import >/dev/null || { echo "imagemagick missing"; exit 77; }
[ -n "${DISPLAY:-}" ] || { echo "no display"; exit 77; }

root=$(mktemp -d)
pid=""
trap '[ -n "$pid" ] && kill -9 "$pid" 2>/dev/null; rm -rf "$root"' EXIT
cp "$launcher" "$root/" && touch "$root/build.py"
source "$(dirname "$0")/window_lib.sh"
fail() { echo "FAIL: $*"; exit 1; }
click() { xdotool mousemove --window "$wid" "$1" "$2" sleep 0.3 click 1; sleep 0.3; }
config_has() { grep -q "$1" "$root/launcher_config.json" 2>/dev/null; }

# Each signal with its own edit of the frame limit, made in the settings window and never saved.
for case in "TERM 799 446 0" "HUP 451 446 45" "INT 335 446 30"; do
    read -r signal x y fps <<<"$case"
    (cd "$root" && exec "./$(basename "$launcher")") &
    pid=$!
    wait_for_launcher_window 60 || exit 1
    click 1048 32 # settings
    click 369 140 # GRAPHICS & UPSCALING
    click "$x" "$y"
    sleep 0.5
    ! config_has "\"fps_limit\": $fps," || fail "SIG$signal: the edit was saved before the signal"
    kill -s "$signal" "$pid"
    exited() { ! kill -0 "$pid" 2>/dev/null; }
    wait_for 15 exited || fail "SIG$signal: the launcher is still running"
    wait "$pid"
    status=$?
    pid=""
    [ "$status" -eq 0 ] || fail "SIG$signal: exit status $status"
    config_has "\"fps_limit\": $fps," ||
        fail "SIG$signal: the edit was lost: $(cat "$root/launcher_config.json" 2>/dev/null)"
    echo "SIG$signal: saved fps_limit $fps, status 0"
done
echo "session end: ok"
