#!/usr/bin/env bash
# The real launcher with game data in place: a click on START GAME starts the game (here the
# child_recorder stand-in at build/orvel) with its arguments, folder and environment.
# usage: start_game_test.sh LAUNCHER CHILD_RECORDER
set -uo pipefail
launcher=$1
recorder=$2
command -v xdotool >/dev/null || { echo "xdotool missing"; exit 77; }
[ -n "${DISPLAY:-}" ] || { echo "no display"; exit 77; }

root=$(mktemp -d)
records=$(mktemp -d)
trap 'kill "$pid" 2>/dev/null; rm -rf "$root" "$records"' EXIT
cp "$launcher" "$root/" && touch "$root/build.py"
mkdir -p "$root/build"
cp "$recorder" "$root/build/orvel"
marker="$root/build/fs/data/user/0/com.quellaris.orvelx/files/contents/manifest/version_android_zip.manifestenc"
mkdir -p "$(dirname "$marker")" && touch "$marker"
cat >"$root/launcher_config.json" <<'JSON'
{
  "installed_version": "1.9.62",
  "apk_path": "/apks/ORVEL 1.9.70.apk",
  "offline_mode": false,
  "game_data_installed": true,
  "custom_bg_video": null,
  "resolution_idx": 7,
  "display_mode": 1,
  "render_scale": 100,
  "upscaler": 9,
  "fps_limit": 60,
  "vsync": true,
  "sharp_textures": false,
  "master_volume": 55,
  "mute_on_unfocus": true,
  "show_fps": false,
  "skip_intro": true,
  "pause_bg_on_play": true
}
JSON
(cd "$root" && ORVEL_TEST_RECORD_DIR="$records" exec "./$(basename "$launcher")") &
pid=$!

# shellcheck source=window_lib.sh
source "$(dirname "$0")/window_lib.sh"
wait_for_launcher_window 60 || exit 1

xdotool mousemove --window "$wid" 995 586 sleep 0.3 click 1
game_record() { record=$(ls "$records"/orvel-*.txt 2>/dev/null | head -1); [ -n "$record" ]; }
# The bridge step may take its full probe time first (nothing listens on the bridge port here).
wait_for 30 game_record || { echo "the game was not started"; exit 1; }

fail=0
expect_line() { grep -qxF -- "$1" "$record" || { echo "missing: $1"; fail=1; }; }
expect_line "cwd=$root"
expect_line "arg=$root/apk_lib/libapp.so"
expect_line "arg=/apks/ORVEL 1.9.70.apk"
expect_line "env=ORVEL_WIDTH=3840"
expect_line "env=ORVEL_HEIGHT=2160"
expect_line "env=ORVEL_UPSCALER=anime4k"
expect_line "env=ORVEL_DISPLAY_MODE=1"
expect_line "env=ORVEL_SHARP_TEX=0"
expect_line "env=ORVEL_VOLUME=55"
expect_line "env=KTR_ROOT=$root/build/fs"
expect_line "env=KTR_JNI_QUIET=1"
expect_line "env=ORVEL_LOG_FILE=$root/build/orvel_last.log"
grep -q "^env=PATH=$root/_toolchain/llvm-mingw/bin:$root/build:" "$record" || { echo "PATH not as built"; fail=1; }
if grep -q "^env=ORVEL_OFFLINE=" "$record"; then echo "ORVEL_OFFLINE set while offline mode is off"; fail=1; fi
[ $fail -eq 0 ] || { cat "$record"; exit 1; }

xdotool mousemove --window "$wid" 1124 32 sleep 0.3 click 1
exited() { ! kill -0 "$pid" 2>/dev/null; }
wait_for 10 exited || { echo "launcher still running after close"; exit 1; }
echo "ok"
