#!/usr/bin/env bash
# The real launcher with bg.mp4 in its install root: the video plays behind the cards; in the
# settings window STATIC ART stops it and saves that choice, UNCAPPED + SAVE & APPLY saves an
# unlimited frame rate without V-Sync, and RESET DEFAULTS keeps the chosen APK.
# usage: video_settings_test.sh LAUNCHER [SCREENSHOT_DIR]
set -uo pipefail
launcher=$1
shots=${2:-}
command -v xdotool >/dev/null || { echo "xdotool missing"; exit 77; }
command -v import >/dev/null || { echo "imagemagick missing"; exit 77; }
command -v ffmpeg >/dev/null || { echo "ffmpeg missing"; exit 77; }
[ -n "${DISPLAY:-}" ] || { echo "no display"; exit 77; }

root=$(mktemp -d)
trap 'kill "$pid" 2>/dev/null; rm -rf "$root"' EXIT
cp "$launcher" "$root/" && touch "$root/build.py"
ffmpeg -v error -f lavfi -i "testsrc2=size=640x360:rate=30" -t 4 -c:v libx264 -preset ultrafast \
    -pix_fmt yuv420p "$root/bg.mp4" || { echo "cannot make the test video"; exit 1; }
cat >"$root/launcher_config.json" <<'JSON'
{
  "installed_version": "1.9.62",
  "apk_path": "/apks/ORVEL chosen 1.9.70.apk",
  "offline_mode": true,
  "game_data_installed": false,
  "custom_bg_video": null
}
JSON
(cd "$root" && exec "./$(basename "$launcher")") &
pid=$!

# shellcheck source=window_lib.sh
source "$(dirname "$0")/window_lib.sh"
wait_for_launcher_window 60 || exit 1

# A patch of the background right of the cards, where nothing else is drawn.
patch() { import -window "$wid" -crop 120x80+560+260 -depth 8 rgba:- 2>/dev/null | md5sum; }
shot() { [ -z "$shots" ] || import -window "$wid" "$shots/$1.png"; }
click() { xdotool mousemove --window "$wid" "$1" "$2" sleep 0.3 click 1; sleep 0.3; }
config_has() { grep -q "$1" "$root/launcher_config.json" 2>/dev/null; }

moving() { local a; a=$(patch); sleep 0.3; [ "$a" != "$(patch)" ]; }
wait_for 20 moving || { echo "the background video does not play"; exit 1; }
shot playing

click 1048 32  # settings
click 728 140  # LAUNCHER & PATHS
shot paths_tab
click 697 289  # STATIC ART
wait_for 10 config_has '"custom_bg_video": null' || { echo "STATIC ART saved nothing"; exit 1; }
click 1048 32  # close the settings (saves nothing)
sleep 0.5
still() { local a; a=$(patch); sleep 0.5; [ "$a" = "$(patch)" ]; }
wait_for 10 still || { echo "the background still moves after STATIC ART"; exit 1; }
shot static_art

click 1048 32  # settings again, on the tab it was left on
click 369 140  # GRAPHICS & UPSCALING
click 799 446  # UNCAPPED
shot uncapped
click 828 567  # SAVE & APPLY
saved_uncapped() { config_has '"fps_limit": 0,' && config_has '"vsync": false,'; }
wait_for 10 saved_uncapped || { echo "UNCAPPED was not saved"; cat "$root/launcher_config.json"; exit 1; }

click 1048 32
click 351 567  # RESET DEFAULTS
reset_done() { config_has '"fps_limit": 60,' && config_has '"offline_mode": false,'; }
wait_for 10 reset_done || { echo "RESET DEFAULTS was not saved"; cat "$root/launcher_config.json"; exit 1; }
config_has '"apk_path": "/apks/ORVEL chosen 1.9.70.apk"' || { echo "RESET DEFAULTS lost the APK"; exit 1; }
config_has '"vsync": true,' || { echo "RESET DEFAULTS kept V-Sync off"; exit 1; }
shot reset

click 1124 32  # close the launcher
exited() { ! kill -0 "$pid" 2>/dev/null; }
wait_for 10 exited || { echo "launcher still running after close"; exit 1; }
echo "ok"
