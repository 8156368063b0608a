#!/usr/bin/env bash
# Repair Game Data in the real window against a host that drops: over an install with one large
# file damaged and no part files, the host is killed while the repair fetches that file's bytes; the
# card stays on the repair (gold) and the repair completes once the host is back, with the file whole
# and the contents as the archive's. Then, with the file damaged again, STOP REPAIR on the card stops
# the transfer at once, the card shows START GAME with the installed marker kept, and a second repair
# finishes the file. Screenshots and the host's request log stay in OUT_DIR.
# usage: repair_reconnect_e2e.sh LAUNCHER PART_HOST PORT OUT_DIR
set -uo pipefail
launcher=$1
part_host=$2
port=$3
out=$4
rate=1048576 # bytes a second: the 5 MB file takes a few seconds, so the host can drop mid-way

command -v xdotool >/dev/null || { echo "xdotool missing"; exit 77; }
{ command -v import && command -v convert; } >/dev/null || { echo "ImageMagick missing"; exit 77; }
[ -n "${DISPLAY:-}" ] || { echo "no display"; exit 77; }

fail() { echo "FAIL: $*"; exit 1; }
grep -qa "http://127.0.0.1:$port" "$launcher" || fail "$launcher was not built for http://127.0.0.1:$port"

rm -rf "$out" && mkdir -p "$out"
root=$(mktemp -d)
work=$root/host
pid=""
host_pid=""
cleanup() {
    [ -n "$pid" ] && kill "$pid" 2>/dev/null
    [ -n "$host_pid" ] && kill "$host_pid" 2>/dev/null && wait "$host_pid" 2>/dev/null
    cp "$work/requests" "$out/host_requests.log" 2>/dev/null
    rm -rf "$root"
}
trap cleanup EXIT

# shellcheck source=window_lib.sh
source "$(dirname "$0")/window_lib.sh"
sent() { cat "$work/sent" 2>/dev/null || echo 0; }
sent_at_least() { [ "$(sent)" -ge "$1" ]; }

# --- an install with the host's files, one of them damaged, and no part files ---------------------
start_part_host "$part_host" "$port" "$work" "$rate" "$out/host.stderr"
contents=$root/build/fs/data/user/0/com.quellaris.orvelx/files/contents
marker=$contents/manifest/version_android_zip.manifestenc
bundle=$contents/assets/bundle_0.bin
mkdir -p "$contents" && cp -r "$work/expected/." "$contents/"
damage() { printf 'damaged by a power cut' | dd of="$bundle" bs=1 seek=100000 conv=notrunc status=none; }
whole() { cmp -s "$work/expected/assets/bundle_0.bin" "$bundle"; }
restored() { whole && [ -e "$marker" ]; }
damage
cp "$launcher" "$root/" && touch "$root/build.py"
(cd "$root" && exec "./$(basename "$launcher")") 2>"$out/launcher.stderr" &
pid=$!
wait_for_launcher_window 20 || fail "the launcher window did not come up"

click() { xdotool mousemove --window "$wid" "$1" "$2" sleep 0.3 click 1; }
shot() {
    xdotool mousemove --window "$wid" 560 400 sleep 0.3
    import -window "$wid" "$out/$1.png" 2>/dev/null
}
pixel_is() { # pixel_is SHOT X Y KIND: gold (the repair's progress) or teal (START GAME)
    local r g b
    read -r r g b < <(rgb "$out/$1.png" "$2" "$3")
    mismatch="$1.png: pixel ($2, $3) is ($r, $g, $b), not $4"
    case $4 in
    gold) [ "$r" -gt 200 ] && [ "$g" -gt 130 ] && [ "$g" -lt 230 ] && [ "$b" -lt 140 ] ;;
    teal) [ "$r" -lt 120 ] && [ "$g" -gt 150 ] && [ "$b" -gt 150 ] ;;
    *) false ;;
    esac
}
start_repair() {
    click 833 586 # the options menu (five entries: the game data is installed)
    sleep 0.5
    click 758 392 # its first entry: Repair Game Data
}
shot_showing 0_ready "885 600 teal"

# --- the host drops mid-transfer and comes back ---------------------------------------------------
start_repair
wait_for 30 sent_at_least 1500000 || fail "the repair fetched nothing (sent $(sent) bytes)"
kill -9 "$host_pid"
wait "$host_pid" 2>/dev/null
host_pid=""
sleep 3
shot_showing 1_host_gone "885 600 gold"
whole && fail "the file was whole before the host came back"
rm -f "$work/ready"
start_part_host "$part_host" "$port" "$work" "$rate" "$out/host2.stderr"
wait_for 90 restored || fail "the repair did not complete once the host was back"
diff -r "$work/expected" "$contents" || fail "the contents folder differs from the archive after the repair"
shot_showing 2_repaired "885 600 teal"

# --- STOP REPAIR keeps the install as it was ------------------------------------------------------
damage
start_repair
wait_for 30 sent_at_least "$(($(sent) + 1000000))" || fail "the second repair fetched nothing"
click 995 586 # the card: STOP REPAIR on hover
sleep 1
before=$(sent)
sleep 1.5
[ "$(sent)" -eq "$before" ] || fail "bytes went on after STOP REPAIR ($before, then $(sent))"
whole && fail "the repair was over before the stop"
[ -e "$marker" ] || fail "the installed marker is gone after the stop"
shot_showing 3_stopped "885 600 teal"
start_repair
wait_for 60 restored || fail "a repair after the stop did not finish the file"
shot_showing 4_repaired_again "885 600 teal"
echo "repair reconnect e2e: ok (screenshots in $out)"
