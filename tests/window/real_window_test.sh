#!/usr/bin/env bash
# The real launcher in a fresh install root: a click on the online/offline button writes the
# settings file, a click on the close button ends the process with status 0.
# usage: real_window_test.sh LAUNCHER EXPECTED_CONFIG_TEXT_FILE
set -uo pipefail
launcher=$1
expected=$2
command -v xdotool >/dev/null || { echo "xdotool missing"; exit 77; }
[ -n "${DISPLAY:-}" ] || { echo "no display"; exit 77; }

root=$(mktemp -d)
trap 'kill "$pid" 2>/dev/null; rm -rf "$root"' EXIT
cp "$launcher" "$root/" && touch "$root/build.py"
(cd "$root" && exec "./$(basename "$launcher")") &
pid=$!

# shellcheck source=window_lib.sh
source "$(dirname "$0")/window_lib.sh"
wait_for_launcher_window 60 || exit 1

# The hero and banner pictures go in after the first frame; their golden diamonds must show soon.
art_shown() {
    import -window "$wid" "$root/shot.png" 2>/dev/null || return 1
    set -- $(rgb "$root/shot.png" 690 230) $(rgb "$root/shot.png" 268 264)
    [ "$1" -gt 200 ] && [ "$4" -gt 200 ]
}
if command -v import >/dev/null; then
    wait_for 15 art_shown || { echo "the hero and banner art never replaced their placeholders"; exit 1; }
fi

# The pointer rests a few frames on the button before the press, as a hand would.
xdotool mousemove --window "$wid" 28 616 sleep 0.3 click 1
wait_for 10 test -f "$root/launcher_config.json" || { echo "no settings file written"; exit 1; }
if ! cmp -s "$root/launcher_config.json" "$expected"; then
    echo "settings file differs:"; diff "$root/launcher_config.json" "$expected"; exit 1
fi

xdotool mousemove --window "$wid" 1124 32 sleep 0.3 click 1
exited() { ! kill -0 "$pid" 2>/dev/null; }
wait_for 10 exited || { echo "launcher still running after close"; exit 1; }
wait "$pid"
status=$?
[ $status -eq 0 ] || { echo "exit status $status"; exit 1; }
echo "ok"
