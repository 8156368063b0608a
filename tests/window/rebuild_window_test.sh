#!/usr/bin/env bash
# The real launcher in a fresh install root: an APK rebuild whose build script succeeds leaves the
# game data not installed, and the next start still offers DOWNLOAD with the import line beside it.
# usage: rebuild_window_test.sh LAUNCHER
set -uo pipefail
launcher=$1
command -v xdotool >/dev/null || { echo "xdotool missing"; exit 77; }
command -v import >/dev/null || { echo "imagemagick missing"; exit 77; }
command -v python3 >/dev/null || { echo "python3 missing"; exit 77; }
[ -n "${DISPLAY:-}" ] || { echo "no display"; exit 77; }

root=$(mktemp -d)
bin=$(mktemp -d)
pid=""
trap '[ -z "$pid" ] || kill "$pid" 2>/dev/null; rm -rf "$root" "$bin"' EXIT
cp "$launcher" "$root/" && touch "$root/build.py"
python3 - "$root/new.apk" <<'PY'
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w") as z:
    z.writestr("lib/arm64-v8a/libapp.so", b"app-arm64")
PY
# The interpreter the rebuild runs: it notes that it ran and succeeds.
mkdir -p "$root/_toolchain/python/bin"
printf '#!/bin/sh\ntouch "%s/rebuilt"\nexit 0\n' "$root" >"$root/_toolchain/python/bin/python3"
chmod +x "$root/_toolchain/python/bin/python3"
# The file dialog picks the APK.
printf '#!/bin/sh\necho "%s/new.apk"\n' "$root" >"$bin/zenity"
chmod +x "$bin/zenity"

start() { (cd "$root" && PATH="$bin:$PATH" exec "./$(basename "$launcher")") & pid=$!; }
# shellcheck source=window_lib.sh
source "$(dirname "$0")/window_lib.sh"
# The import line under the action button, drawn only while the game data is not installed.
import_row() { import -window "$wid" -crop 290x22+832+617 -depth 8 rgba:- 2>/dev/null | md5sum; }
exited() { ! kill -0 "$pid" 2>/dev/null; }
close_window() {
    xdotool mousemove --window "$wid" 1124 32 sleep 0.3 click 1
    wait_for 10 exited || { echo "launcher still running after close"; exit 1; }
    wait "$pid"
}

start
wait_for_launcher_window 60 || exit 1
sleep 0.5
fresh=$(import_row)
xdotool mousemove --window "$wid" 232 529 sleep 0.3 click 1 # the APK card
wait_for 30 test -f "$root/rebuilt" || { echo "the build script never ran"; exit 1; }
grep -q "\"apk_path\": \"$root/new.apk\"" "$root/launcher_config.json" || { echo "the APK was not saved"; exit 1; }
xdotool mousemove --window "$wid" 600 300 # off the card again
sleep 1
grep -q '"game_data_installed": false' "$root/launcher_config.json" ||
    { echo "the rebuild recorded the game data as installed"; cat "$root/launcher_config.json"; exit 1; }
close_window

start
wait_for_launcher_window 60 || exit 1
sleep 0.5
[ "$(import_row)" = "$fresh" ] || { echo "after the restart the card no longer offers DOWNLOAD"; exit 1; }
grep -q '"game_data_installed": false' "$root/launcher_config.json" || { echo "installed after restart"; exit 1; }
close_window
echo "ok"
