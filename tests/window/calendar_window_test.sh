#!/usr/bin/env bash
# The banner calendar in the real window: a launcher built for a loopback website opens the calendar
# against a stand-in website and a stand-in bridge server. The sync caches the served document byte
# for byte and shows the save's weeks; a typed search selects week 12, whose banner art is fetched
# into the cache and drawn on its card; JUMP TO WEEK moves both lanes of the save to week 12.
# Screenshots and the stand-ins' request logs stay in OUT_DIR.
# usage: calendar_window_test.sh LAUNCHER SITE_PORT OUT_DIR
set -uo pipefail
launcher=$1
site_port=$2
out=$3
bridge_port=28080
here=$(cd "$(dirname "$0")" && pwd)

command -v xdotool >/dev/null || { echo "xdotool missing"; exit 77; }
{ command -v import && command -v convert && command -v python3; } >/dev/null ||
    { echo "ImageMagick or python3 missing"; exit 77; }
[ -n "${DISPLAY:-}" ] || { echo "no display"; exit 77; }

fail() { echo "FAIL: $*"; exit 1; }
grep -qa "http://127.0.0.1:$site_port" "$launcher" || fail "$launcher was not built for http://127.0.0.1:$site_port"

rm -rf "$out" && mkdir -p "$out"
root=$(mktemp -d)
work=$root/stand_ins
site=$root/site
mkdir -p "$work" "$site/calendar/art"
pid=""
site_pid=""
bridge_pid=""
cleanup() {
    [ -n "$pid" ] && kill "$pid" 2>/dev/null
    [ -n "$site_pid" ] && kill "$site_pid" 2>/dev/null
    [ -n "$bridge_pid" ] && kill "$bridge_pid" 2>/dev/null
    cp "$work"/*.log "$out/" 2>/dev/null
    rm -rf "$root"
}
trap cleanup EXIT

# --- what the website serves ----------------------------------------------------------------------
# Non-ASCII text, tabs and a trailing newline: the cache must keep every byte as served.
python3 - "$site/calendar/calendar-data.json" <<'PY'
import sys
weeks = []
banners, events = [], []
bid = 1
for w in range(1, 51):
    for n in range(2 if w % 3 or w in (4, 12) else 1):
        art = f"dawn_{w}_{n}" if w in (4, 12) else None
        banners.append({"id": bid, "kind": "character", "role": "main" if n == 0 else "pickup", "week": w,
                        "title": f"Verdance Scout • Chronicle {w}-{n}",
                        "featured": ["[A] Mira", "Tovan", "[S] Élsa"] if w == 12 else ["Rovik", "Nayla"],
                        "art": art})
        bid += 1
    banners.append({"id": bid, "kind": "weapon", "week": w, "title": "Armory"})
    bid += 1
    events.append({"id": 1000 + w, "name": f"Gate of week {w} — Ré-run", "label": "raid", "week": w})
import json
text = json.dumps({"weeks": 50, "banners": banners, "events": events}, ensure_ascii=False, indent="\t") + "\n"
open(sys.argv[1], "w", encoding="utf-8").write(text)
PY
# Week 12's art; week 4's is missing on the site (its cards show "NO ARTWORK").
for n in 0 1; do
    convert -size 680x240 -define gradient:angle=90 gradient:'#E0289F-#F5C451' -fill '#2CE5D4' \
        -draw "polygon $((n * 200)),240 $((n * 200 + 220)),0 $((n * 200 + 300)),0 $((n * 200 + 80)),240" \
        "$site/calendar/art/dawn_12_$n.webp" 2>/dev/null || { echo "ImageMagick cannot write WebP"; exit 77; }
done

# --- the stand-ins --------------------------------------------------------------------------------
start_stand_in() { # start_stand_in MODE ARGS...: sets $started to its pid
    local mode=$1
    shift
    python3 "$here/calendar_stand_ins.py" "$mode" "$@" 2>"$out/$mode.stderr" &
    started=$!
    up() { [ -f "$work/$mode.ready" ] || ! kill -0 "$started" 2>/dev/null; }
    wait_for 10 up || fail "the $mode stand-in did not start"
    if [ ! -f "$work/$mode.ready" ]; then
        wait "$started"
        return $?
    fi
}
# shellcheck source=window_lib.sh
source "$here/window_lib.sh"
start_stand_in bridge "$bridge_port" "$work"
status=$?
[ $status -eq 3 ] && { echo "127.0.0.1:$bridge_port is taken (another test's bridge?)"; exit 77; }
[ $status -eq 0 ] || fail "the bridge stand-in ended with status $status"
bridge_pid=$started
start_stand_in site "$site" "$site_port" "$work"
status=$?
# Another build folder's run of this test may hold it; -DORVEL_E2E_SITE_PORT=<port> moves it.
[ $status -eq 3 ] && { echo "127.0.0.1:$site_port is taken (another run of this test?)"; exit 77; }
[ $status -eq 0 ] || fail "the site stand-in ended with status $status"
site_pid=$started

# --- the launcher in a fresh install root ---------------------------------------------------------
cp "$launcher" "$root/" && touch "$root/build.py"
(cd "$root" && exec "./$(basename "$launcher")") 2>"$out/launcher.stderr" &
pid=$!
wait_for_launcher_window 30 || exit 1

click() { xdotool mousemove --window "$wid" "$1" "$2" sleep 0.3 click 1; }
shot() {
    xdotool mousemove --window "$wid" "${2:-600}" "${3:-20}" sleep 0.3
    import -window "$wid" "$out/$1.png" 2>/dev/null
}
# pixel_is SHOT X Y KIND: gold (the NOW badge), art (the served picture), dark (a panel or badge
# fill) or teal (the jump button)
pixel_is() {
    local r g b
    read -r r g b < <(rgb "$out/$1.png" "$2" "$3")
    mismatch="$1.png: pixel ($2, $3) is ($r, $g, $b), not $4"
    case $4 in
    gold) [ "$r" -gt 200 ] && [ "$g" -gt 150 ] && [ "$b" -lt 120 ] ;;
    art) [ "$r" -gt 180 ] && [ "$b" -lt 170 ] && [ "$g" -lt 200 ] ;;
    dark) [ "$r" -lt 60 ] && [ "$g" -lt 70 ] && [ "$b" -lt 90 ] ;;
    teal) [ "$r" -lt 120 ] && [ "$g" -gt 170 ] && [ "$b" -gt 160 ] ;;
    *) false ;;
    esac
}
logged() { grep -qxF -- "$2" "$work/$1.log" 2>/dev/null; }

# Geometry of the 980 x 588 window centred in the 1152 x 648 panel: its left edge 86, top 30.
# Rail rows start at (112, 154), 48 apart; the NOW badge spans x 204-238 (its text 211-231), y 7-21
# of its row.
now_badge_y() { echo $((154 + ($1 - 1) * 48 + 14)); }

# --- open: sync, cache, the save's weeks ----------------------------------------------------------
click 811 32
cache=$root/build/calendar-data.json
cached() { cmp -s "$site/calendar/calendar-data.json" "$cache"; }
wait_for 20 cached || fail "the cache file does not hold the served document byte for byte"
wait_for 10 logged bridge "GET /mixal/calendar" || fail "the bridge was not asked for the save's weeks"
# Banner week 4 is active: its row (the fourth) wears the NOW badge; the stage shows week 4 with its
# ACTIVE badge in place of the jump button.
shot_showing 1_ready "207 $(now_badge_y 4) gold" "846 187 dark"
logged site "GET /calendar/calendar-data.json" || fail "the document was not fetched from the site"

# --- search: week 12 is selected, its art is fetched, cached and drawn ----------------------------
click 300 124
xdotool type --delay 60 "w12"
for n in 0 1; do
    art_cached() { cmp -s "$site/calendar/art/dawn_12_$n.webp" "$root/build/banner_cache/dawn_12_$n.webp"; }
    wait_for 20 art_cached || fail "dawn_12_$n was not fetched into the art cache"
done
# The only listed row is week 12, selected; the stage's first card shows the art; the jump button
# stands where the active week had its badge.
shot_showing 2_search "528 289 art" "846 187 teal"
grep -q "^GET /calendar/art/dawn_12_0.webp$" "$work/site.log" || fail "no art request for dawn_12_0"

# --- jump: both lanes move to week 12 -------------------------------------------------------------
click 927 187
wait_for 15 logged bridge 'POST /mixal/calendar/move {"lane":"both","week":12}' ||
    fail "no move of both lanes to week 12: $(cat "$work/bridge.log")"
shot_showing 3_jumped "207 $(now_badge_y 1) gold" "846 187 dark"
# The footer's status line (teal, centred on y 604 from x 110): "TIMELINE SHIFTED TO WEEK 12!  (BANNER:
# W12 • EVENT: W12)  —  START GAME TO PULL!" ends near x 437, beyond the "SHIFTING" line it replaced
# (about 324) and the READY line (about 372).
footer_end() { # footer_end SHOT: the right end of the footer's teal text
    convert "$out/$1.png" -crop 700x14+100+597 +repage -fx "g>0.55 && r<0.5 && b>0.5 ? 1 : 0" -format "%@" info: |
        awk -F'[x+]' '{ print 100 + $3 + $1 }'

}
end=$(footer_end 3_jumped)
[ "${end:-0}" -gt 410 ] || fail "the footer does not show the jump's result (its text ends at x ${end:-?})"

# --- close the calendar (outside it), then the launcher -------------------------------------------
click 1124 32
sleep 0.3
click 1124 32
exited() { ! kill -0 "$pid" 2>/dev/null; }
wait_for 10 exited || fail "launcher still running after close"
pid=""
echo "calendar window: ok (screenshots in $out)"
