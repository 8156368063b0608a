#!/usr/bin/env bash
# Peak memory of the real window with the calendar opened over twelve banner cards, each with its
# own art: once with 46 KB PNGs of 4000 x 4000 (zlib zeros, 64 MB each once decoded), once with
# art of the usual 680 x 240 (WebP), each from a fresh install root and a stand-in website. Prints
# the launcher's peak RSS (VmHWM) for each, median and range over the rounds, and their ratio.
# usage: calendar_art_memory.sh LAUNCHER SITE_PORT [ROUNDS]
#   LAUNCHER: a launcher built for http://127.0.0.1:SITE_PORT (build/dev/tests/orvel-launcher-calendar)
# Needs X (run under xvfb-run -a), xdotool, ImageMagick, python3; starts the bridge stand-in on 28080,
# so run it in a network namespace of its own (unshare -n) when other tests may hold that port.
set -uo pipefail
launcher=$(realpath "$1")
site_port=$2
rounds=${3:-3}
here=$(cd "$(dirname "$0")" && pwd)
stand_ins=$here/../tests/window/calendar_stand_ins.py
fail() { echo "FAIL: $*"; exit 1; }
[ -n "${DISPLAY:-}" ] || fail "no display"
for tool in xdotool convert python3; do command -v $tool >/dev/null || fail "$tool missing"; done

work=$(mktemp -d)
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done; rm -rf "$work"; }
trap cleanup EXIT

# Week 4 is the save's banner week, so the stage opens on it: twelve cards, art_0 to art_11.
make_site() { # make_site DIR KIND
    mkdir -p "$1/calendar/art"
    python3 - "$1/calendar/calendar-data.json" <<'PY'
import json, sys
banners = [{"id": n + 1, "kind": "character", "role": "main" if n == 0 else "pickup", "week": 4,
            "title": f"Card {n}", "art": f"art_{n}"} for n in range(12)]
banners += [{"id": 100 + w, "kind": "weapon", "week": w, "title": "Armory"} for w in range(1, 11)]
json.dump({"weeks": 10, "banners": banners, "events": []}, open(sys.argv[1], "w"))
PY
    for n in $(seq 0 11); do
        if [ "$2" = huge ]; then
            python3 - "$1/calendar/art/art_$n.webp" <<'PY'
import struct, sys, zlib
w = h = 4000
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
raw = zlib.compress(b"\0" * ((w * 3 + 1) * h), 9)
png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0)) + \
      chunk(b"IDAT", raw) + chunk(b"IEND", b"")
open(sys.argv[1], "wb").write(png)
PY
        else
            convert -size 680x240 "plasma:fractal" -seed "$n" "$1/calendar/art/art_$n.webp"
        fi
    done
}
make_site "$work/site_huge" huge
make_site "$work/site_usual" usual
echo "art: $(du -b "$work/site_huge/calendar/art/art_0.webp" | cut -f1) bytes a PNG of 4000 x 4000," \
     "$(du -b "$work/site_usual/calendar/art/art_0.webp" | cut -f1) bytes a WebP of 680 x 240"

start_stand_in() { # start_stand_in MODE ARGS...
    local mode=$1 dir=$work/run_$1
    shift
    mkdir -p "$dir"
    python3 "$stand_ins" "$mode" "$@" "$dir" 2>/dev/null &
    pids+=($!)
    for _ in $(seq 1 100); do [ -f "$dir/$mode.ready" ] && return 0; sleep 0.05; done
    fail "the $mode stand-in did not start (port taken?)"
}
start_stand_in bridge 28080

# peak KIND: one round; prints the launcher's VmHWM in MiB once all twelve art files are cached and
# two more seconds have passed for their textures.
peak() {
    local kind=$1 root=$work/root_$1 pid wid
    rm -rf "$root" && mkdir -p "$root"
    cp "$launcher" "$root/" && touch "$root/build.py"
    python3 "$stand_ins" site "$work/site_$kind" "$site_port" "$root" 2>/dev/null &
    local site_pid=$!
    for _ in $(seq 1 100); do [ -f "$root/site.ready" ] && break; sleep 0.05; done
    [ -f "$root/site.ready" ] || fail "the site stand-in did not start (port $site_port taken?)"
    (cd "$root" && exec "./$(basename "$launcher")") 2>/dev/null &
    pid=$!
    for _ in $(seq 1 200); do
        wid=$(xdotool search --all --pid "$pid" --name "ORVEL:MIXAL" 2>/dev/null | head -1)
        [ -n "$wid" ] && break
        sleep 0.05
    done
    [ -n "$wid" ] || fail "no launcher window"
    sleep 2
    xdotool mousemove --window "$wid" 811 32 sleep 0.3 click 1
    # The stage lists the week's cards; scrolling it brings the lower ones into view.
    local deadline=$((SECONDS + 90)) count=0
    while [ $SECONDS -lt $deadline ]; do
        count=$(find "$root/build/banner_cache" -name '*.webp' 2>/dev/null | wc -l)
        [ "$count" -ge 12 ] && break
        xdotool mousemove --window "$wid" 700 400 click 5
        sleep 0.3
    done
    [ "$count" -ge 12 ] || fail "only $count of 12 art files were fetched ($kind)"
    sleep 2
    local hwm
    hwm=$(awk '/VmHWM/ { print $2 }' "/proc/$pid/status")
    kill "$pid" "$site_pid" 2>/dev/null
    wait "$pid" "$site_pid" 2>/dev/null
    echo $((hwm / 1024))
}

huge=()
usual=()
for r in $(seq 1 "$rounds"); do
    # Alternating order, so neither side always runs on a machine warmed by the other.
    if [ $((r % 2)) -eq 1 ]; then
        huge+=("$(peak huge)") && usual+=("$(peak usual)")
    else
        usual+=("$(peak usual)") && huge+=("$(peak huge)")
    fi
    echo "round $r: 4000 x 4000 art ${huge[-1]} MiB, 680 x 240 art ${usual[-1]} MiB"
done
python3 - "${huge[*]}" "${usual[*]}" <<'PY'
import statistics, sys
huge = [int(v) for v in sys.argv[1].split()]
usual = [int(v) for v in sys.argv[2].split()]
ratios = [h / u for h, u in zip(huge, usual)]
print(f"peak RSS with 4000 x 4000 art: median {statistics.median(huge):.0f} MiB (range {min(huge)}-{max(huge)})")
print(f"peak RSS with 680 x 240 art:   median {statistics.median(usual):.0f} MiB (range {min(usual)}-{max(usual)})")
print(f"ratio: median {statistics.median(ratios):.2f} (range {min(ratios):.2f}-{max(ratios):.2f})")
PY
echo "load: $(cat /proc/loadavg)"
