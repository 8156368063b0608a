#!/usr/bin/env bash
# The real window while a download runs, started over a settings file that cannot be read (a saved
# file padded with NUL bytes): "Repair Game Data" from the menu starts nothing beside the download;
# "Launch Game Now" starts the game stand-in with standard input, output and error only (no socket,
# no part file); the first save keeps the unreadable file as launcher_config.json.bad, byte for byte.
# Screenshots, the host's request log and the game's record stay in OUT_DIR.
# usage: download_guards_e2e.sh LAUNCHER PART_HOST CHILD_RECORDER PORT OUT_DIR
set -uo pipefail
launcher=$1
part_host=$2
recorder=$3
port=$4
out=$5
rate=32768 # bytes a second per connection: on the launcher's pool of up to 16 the download lasts about ten seconds

command -v xdotool >/dev/null || { echo "xdotool missing"; exit 77; }
command -v import >/dev/null || { echo "ImageMagick missing"; exit 77; }
[ -n "${DISPLAY:-}" ] || { echo "no display"; exit 77; }

fail() { echo "FAIL: $*"; exit 1; }
grep -qa "http://127.0.0.1:$port" "$launcher" || fail "$launcher was not built for http://127.0.0.1:$port"

rm -rf "$out" && mkdir -p "$out"
root=$(mktemp -d)
work=$root/host
records=$root/records
mkdir -p "$records"
pid=""
host_pid=""
cleanup() {
    [ -n "$pid" ] && kill "$pid" 2>/dev/null
    [ -n "$host_pid" ] && kill "$host_pid" 2>/dev/null && wait "$host_pid" 2>/dev/null
    cp "$work/requests" "$out/host_requests.log" 2>/dev/null
    cp "$records"/orvel-*.txt "$out/" 2>/dev/null
    cp "$root"/launcher_config.json* "$out/" 2>/dev/null
    rm -rf "$root"
}
trap cleanup EXIT

# shellcheck source=window_lib.sh
source "$(dirname "$0")/window_lib.sh"
sent() { cat "$work/sent" 2>/dev/null || echo 0; }
sent_at_least() { [ "$(sent)" -ge "$1" ]; }
head_count() { grep -c '^HEAD ' "$work/requests" 2>/dev/null || echo 0; }

start_part_host "$part_host" "$port" "$work" "$rate" "$out/host.stderr"

cp "$launcher" "$root/" && touch "$root/build.py"
mkdir -p "$root/build" && cp "$recorder" "$root/build/orvel"
{
    printf '{\n  "installed_version": "1.9.70",\n  "apk_path": "/apks/ORVEL 1.9.70.apk",\n'
    printf '  "offline_mode": false,\n  "game_data_installed": false,\n  "custom_bg_video": null\n}'
    head -c 64 /dev/zero
} >"$root/launcher_config.json"
cp "$root/launcher_config.json" "$out/original_config.json"
(cd "$root" && ORVEL_TEST_RECORD_DIR="$records" exec "./$(basename "$launcher")") 2>"$out/launcher.stderr" &
pid=$!
wait_for_launcher_window 60 || exit 1

click() { xdotool mousemove --window "$wid" "$1" "$2" sleep 0.3 click 1; }
shot() { import -window "$wid" "$out/$1.png" 2>/dev/null; }
# Menu entry i of the six (the import entry is there while nothing is installed).
menu_entry() { click 833 586 && sleep 0.3 && click 758 $((648 - 95 - 218 + 10 + 33 * $1 + 14)); }

click 995 586 # DOWNLOAD
wait_for 20 sent_at_least 300000 || fail "no part traffic after DOWNLOAD (sent $(sent) bytes)"
heads=$(head_count)

menu_entry 0 # "Repair Game Data"
sleep 1.5
shot 1_after_repair_click
[ "$(head_count)" -eq "$heads" ] || fail "the repair asked for the part sizes beside the download: $(cat "$work/requests")"
before=$(sent)
sleep 1
[ "$(sent)" -gt "$before" ] || fail "the download stopped after the repair click"

menu_entry 2 # "Launch Game Now"
game_record() { record=$(ls "$records"/orvel-*.txt 2>/dev/null | head -1); [ -n "$record" ]; }
wait_for 30 game_record || fail "the game was not started"
still=$(sent)
sleep 0.5
[ "$(sent)" -gt "$still" ] || fail "the download was no longer running when the game had started"
fds=$(grep '^fd=' "$record")
echo "the game started with:"
echo "$fds" | sed 's/^/  /'
[ -n "$fds" ] || fail "the game stand-in listed no descriptors"
echo "$fds" | grep -qv -E '^fd=[012] ' && fail "the game inherited more than standard input, output and error"

click 28 616 # the offline toggle saves the settings
bad=$root/launcher_config.json.bad
saved() { [ -f "$bad" ] && grep -q '"offline_mode": true' "$root/launcher_config.json" 2>/dev/null; }
wait_for 10 saved || fail "no save after the offline toggle"
cmp "$out/original_config.json" "$bad" || fail "launcher_config.json.bad differs from the unreadable file"
echo "launcher_config.json.bad holds the unreadable file ($(stat -c %s "$bad") bytes, $(tr -cd '\000' <"$bad" | wc -c) of them NUL)"
shot 2_after_save

click 1124 32
exited() { ! kill -0 "$pid" 2>/dev/null; }
wait_for 10 exited || fail "launcher still running after close"
wait "$pid"
status=$?
pid=""
[ $status -eq 0 ] || fail "the launcher's exit status was $status"
echo "download guards e2e: ok (screenshots in $out)"
