#!/usr/bin/env bash
# The whole game-data download in the real window: a launcher built for a loopback download host
# downloads from a paced stand-in host, pauses on the second click, resumes with a ranged request on
# the third, installs, shows START GAME and records it in launcher_config.json. While it stands
# paused, Repair Game Data (menu and settings) and the APK card are refused with the pause as their
# reason, and the paused parts stay as they were. With one large file
# then damaged and the parts deleted, Repair Game Data restores it from byte ranges alone; the close
# button then ends it with status 0. Screenshots and the host's request log stay in OUT_DIR.
# usage: download_e2e.sh LAUNCHER PART_HOST PORT OUT_DIR
set -uo pipefail
launcher=$1
part_host=$2
port=$3
out=$4
rate=131072 # bytes a second per connection: the ~5 MB of parts take a few seconds on the launcher's
# pool of connections, so a click lands mid-way

command -v xdotool >/dev/null || { echo "xdotool missing"; exit 77; }
{ command -v import && command -v convert; } >/dev/null || { echo "ImageMagick missing"; exit 77; }
[ -n "${DISPLAY:-}" ] || { echo "no display"; exit 77; }

fail() { echo "FAIL: $*"; exit 1; }
grep -qa "http://127.0.0.1:$port" "$launcher" || fail "$launcher was not built for http://127.0.0.1:$port"

rm -rf "$out" && mkdir -p "$out"
root=$(mktemp -d)
work=$root/host
launcher_pid=""
host_pid=""
cleanup() {
    [ -n "$launcher_pid" ] && kill "$launcher_pid" 2>/dev/null
    [ -n "$host_pid" ] && kill "$host_pid" 2>/dev/null && wait "$host_pid" 2>/dev/null
    cp "$work/requests" "$out/host_requests.log" 2>/dev/null
    cp "$root/launcher_config.json" "$out/" 2>/dev/null
    rm -rf "$root"
}
trap cleanup EXIT

# wait_for, rgb, shot_showing
# shellcheck source=window_lib.sh
source "$(dirname "$0")/window_lib.sh"
sent() { cat "$work/sent" 2>/dev/null || echo 0; }
sent_at_least() { [ "$(sent)" -ge "$1" ]; }
get_lines() { grep '^GET ' "$work/requests" 2>/dev/null; }
get_count() { get_lines | wc -l; }
installed() { grep -q '"game_data_installed": true' "$root/launcher_config.json" 2>/dev/null; }
gets_beyond() { [ "$(get_count)" -gt "$1" ]; }

# --- the host -------------------------------------------------------------------------------------
start_part_host "$part_host" "$port" "$work" "$rate" "$out/host.stderr"

# --- the launcher in a fresh install root ---------------------------------------------------------
cp "$launcher" "$root/" && touch "$root/build.py"
# A file dialog that notes it was asked and chooses nothing.
mkdir -p "$root/bin"
printf '#!/bin/sh\ntouch "%s/dialog_opened"\nexit 1\n' "$root" >"$root/bin/zenity"
chmod +x "$root/bin/zenity"
(cd "$root" && PATH="$root/bin:$PATH" exec "./$(basename "$launcher")") 2>"$out/launcher.stderr" &
launcher_pid=$!
find_window() { wid=$(xdotool search --all --pid "$launcher_pid" --name "ORVEL:MIXAL" 2>/dev/null | head -1); [ -n "$wid" ]; }
wait_for 20 find_window || fail "no launcher window"

# The pointer rests a few frames on a button before the press, as a hand would.
click() { xdotool mousemove --window "$wid" "$1" "$2" sleep 0.3 click 1; }
click_action() { click 995 586; }
# A screenshot with the pointer off every button, after a few frames have been drawn.
shot() {
    xdotool mousemove --window "$wid" 560 400 sleep 0.3
    import -window "$wid" "$out/$1.png" 2>/dev/null
}
# pixel_is SHOT X Y KIND: navy (the hero button's empty body), gold (paused progress) or teal
pixel_is() {
    local r g b
    read -r r g b < <(rgb "$out/$1.png" "$2" "$3")
    mismatch="$1.png: pixel ($2, $3) is ($r, $g, $b), not $4"
    case $4 in
    navy) [ "$r" -lt 40 ] && [ "$g" -lt 45 ] && [ "$b" -lt 60 ] ;;
    gold) [ "$r" -gt 200 ] && [ "$g" -gt 130 ] && [ "$g" -lt 230 ] && [ "$b" -lt 140 ] ;;
    teal) [ "$r" -lt 120 ] && [ "$g" -gt 150 ] && [ "$b" -gt 150 ] ;;
    *) false ;;
    esac
}
shot_showing 1_idle "885 600 teal" "1110 600 teal"

# --- first click: the download starts -------------------------------------------------------------
click_action
wait_for 20 sent_at_least 400000 || fail "no part traffic after the first click (sent $(sent) bytes)"
[ "$(grep -c '^HEAD /data/android/v1/ORVEL-MIXAL-game-data-v1.zip.00[123] ' "$work/requests")" -eq 3 ] ||
    fail "expected one size probe per part: $(cat "$work/requests")"
grep -Eq '^GET /data/android/v1/ORVEL-MIXAL-game-data-v1.zip.001 bytes=0-[0-9]+$' "$work/requests" ||
    fail "the first part was not asked for from its start: $(cat "$work/requests")"

# --- second click: pause --------------------------------------------------------------------------
click_action
stopped() { # the byte count holds still for a second
    local before
    before=$(sent)
    sleep 1
    [ "$(sent)" -eq "$before" ]
}
wait_for 10 stopped || fail "the transfer did not stop after the pause click"
paused_gets=$(get_count)
paused_sent=$(sent)
shot_showing 2_paused "885 600 gold" "1110 600 navy"
sleep 1 # the pause must hold: nothing more is asked for or sent
[ "$(get_count)" -eq "$paused_gets" ] || fail "requests went on while paused: $(cat "$work/requests")"
[ "$(sent)" -eq "$paused_sent" ] || fail "bytes went on while paused ($paused_sent, then $(sent))"
bundle_size=$(stat -c %s "$work"/expected/assets/bundle_0.bin)
{ [ "$paused_sent" -lt "$bundle_size" ] && ! installed; } || fail "the download was over before the pause click"
maps_while_paused=$root/maps_while_paused
mkdir -p "$maps_while_paused"
cp "$root"/build/downloads/*.ranges "$maps_while_paused/" 2>/dev/null ||
    fail "no range map beside the parts while paused: $(ls "$root/build/downloads")"

# --- while paused: a repair or a rebuild is refused, the parts stay ---------------------------------
downloads() { ls -l --time-style=+ "$root/build/downloads" 2>/dev/null; md5sum "$root"/build/downloads/* 2>/dev/null; }
parts_before=$(downloads)
# The line above the action button, where a refused start says why.
reason_line() { convert "$out/$1.png" -crop 560x24+562+540 +repage "$root/$1_reason.png"; }
differing() { compare -metric AE -fuzz 15% "$root/$1_reason.png" "$root/$2_reason.png" null: 2>&1 | cut -d' ' -f1; }
reason_line 2_paused
click 232 529 # the APK card
sleep 1
[ ! -e "$root/dialog_opened" ] || fail "the APK card opened its file dialog during the pause"
shot 2a_rebuild_refused && reason_line 2a_rebuild_refused
[ "$(differing 2_paused 2a_rebuild_refused)" -gt 100 ] 2>/dev/null ||
    fail "the APK card during the pause showed no reason above the button"
click 833 586 # the options menu
sleep 0.5
click 758 392 # Repair Game Data
sleep 1
click 1048 32 # settings
click 728 140 # LAUNCHER & PATHS
sleep 0.5
shot 2c_settings
click 364 378 # REPAIR GAME DATA
sleep 1
shot 2d_settings_refused
convert "$out/2c_settings.png" -crop 620x40+282+395 +repage "$root/before_notice.png"
convert "$out/2d_settings_refused.png" -crop 620x40+282+395 +repage "$root/after_notice.png"
notice=$(compare -metric AE -fuzz 15% "$root/before_notice.png" "$root/after_notice.png" null: 2>&1 | cut -d' ' -f1)
[ "$notice" -gt 100 ] 2>/dev/null || fail "REPAIR GAME DATA in the settings showed no reason ($notice pixels changed)"
click 1048 32 # close the settings
sleep 0.5
[ "$(get_count)" -eq "$paused_gets" ] || fail "a refused start asked the host: $(cat "$work/requests")"
[ "$(downloads)" = "$parts_before" ] || fail "the paused parts changed: $parts_before / $(downloads)"

# --- third click: resume only what is missing ------------------------------------------------------
click_action
wait_for 10 gets_beyond "$paused_gets" || fail "no request after the resume click"
# Every range asked after the resume starts at a byte the maps kept while paused did not hold.
get_lines | tail -n +"$((paused_gets + 1))" >"$root/resumed_requests"
python3 - "$maps_while_paused" "$root/resumed_requests" <<'PY' ||
import os, re, sys
maps = {}
for name in os.listdir(sys.argv[1]):
    lines = open(os.path.join(sys.argv[1], name)).read().split("\n")
    maps[name[: -len(".ranges")]] = [tuple(map(int, l.split())) for l in lines[2:] if l.strip()]
asked = 0
for line in open(sys.argv[2]):
    m = re.match(r"GET /data/android/v1/(\S+) bytes=(\d+)-(\d+)$", line.strip())
    if not m:
        continue
    asked += 1
    first = int(m[2])
    for a, b in maps.get(m[1], []):
        if a <= first < b:
            print(f"asked again for kept bytes: {line.strip()} (kept {a}-{b})")
            sys.exit(1)
sys.exit(0 if asked else 1)
PY
    fail "the resume asked for bytes it had: $(get_lines | tail -n +"$((paused_gets + 1))")"
wait_for 20 sent_at_least $((paused_sent + 300000)) || fail "no traffic after resuming"
shot_showing 3_downloading "1110 600 navy"

# --- the install ----------------------------------------------------------------------------------
wait_for 90 installed || fail "game_data_installed never became true (sent $(sent) bytes): $(cat "$root/launcher_config.json" 2>/dev/null)"
contents=$root/build/fs/data/user/0/com.quellaris.orvelx/files/contents
diff -r "$work/expected" "$contents" || fail "the contents folder differs from the archive"
[ ! -e "$root/build/downloads/ORVEL-MIXAL-game-data-v1.zip" ] || fail "a joined copy of the parts was written"

shot_showing 4_ready "885 600 teal" "1110 600 teal"
# Still a teal pill, but no longer the DOWNLOAD one: its label and icon changed.
crop() { convert "$out/$1.png" -crop 254x52+868+560 +repage "$root/$1_button.png"; }
crop 1_idle && crop 4_ready
changed=$(compare -metric AE "$root/1_idle_button.png" "$root/4_ready_button.png" null: 2>&1)
[ "${changed%% *}" -gt 200 ] 2>/dev/null || fail "the action button looks as it did before the download ($changed pixels differ)"

# --- repair: one large file damaged, the parts deleted ---------------------------------------------
bundle=$contents/assets/bundle_0.bin
printf 'damaged by a power cut' | dd of="$bundle" bs=1 seek=1000000 conv=notrunc status=none
cmp -s "$work/expected/assets/bundle_0.bin" "$bundle" && fail "the file was not damaged"
rm -f "$root"/build/downloads/ORVEL-MIXAL-game-data-v1.zip.00[123]*
# Nothing is clicked during the repair: the host's pace need no longer leave time for a click.
echo 1048576 >"$work/rate.new" && mv "$work/rate.new" "$work/rate"
gets_before_repair=$(get_count)
sent_before_repair=$(sent)
click 833 586 # the options menu
sleep 0.5
click 758 392 # its first entry: Repair Game Data
restored() { cmp -s "$work/expected/assets/bundle_0.bin" "$bundle" && [ -e "$contents/manifest/version_android_zip.manifestenc" ]; }
wait_for 60 restored || fail "Repair Game Data did not restore the damaged file"
sleep 1 # nothing more after the repair
fetched=$(($(sent) - sent_before_repair))
limit=$((2 * bundle_size + 1048576))
[ "$fetched" -le "$limit" ] || fail "the repair had the host send $fetched bytes for a $bundle_size-byte file"
get_lines | tail -n +"$((gets_before_repair + 1))" | grep -v ' bytes=[0-9]*-[0-9][0-9]*$' &&
    fail "the repair asked for an open range: $(get_lines | tail -n +"$((gets_before_repair + 1))")"
diff -r "$work/expected" "$contents" || fail "the contents folder differs from the archive after the repair"
for part in "$root"/build/downloads/ORVEL-MIXAL-game-data-v1.zip.00[123]; do
    [ ! -e "$part" ] || fail "the repair wrote a part file: $part"
done
echo "repair fetched $fetched bytes for a $bundle_size-byte file"
shot_showing 5_repaired "885 600 teal" "1110 600 teal"

# --- close ----------------------------------------------------------------------------------------
click 1124 32
exited() { ! kill -0 "$launcher_pid" 2>/dev/null; }
wait_for 10 exited || fail "launcher still running after close"
wait "$launcher_pid"
status=$?
launcher_pid=""
[ $status -eq 0 ] || fail "the launcher's exit status was $status"
echo "download e2e: ok (screenshots in $out)"
