#!/usr/bin/env bash
# The rounds of bench_desktop_window (see desktop_window.cpp), on a display of their own with a
# window manager: frames a second and CPU of the real launcher window, shown and idle, minimised,
# and shown or minimised while a download runs, beside the bare floor window; then the window with
# a background video (install root / bg.mp4: 1920 x 1080, 30 fps H.264) beside ffplay showing the
# same file in a window of the same size. Rounds alternate the order of the sides; each side is
# started fresh, warmed alike and measured for the same time, the X server's CPU beside its own;
# the resident memory of the shown, idle launcher and floor window beside each other, with its parts.
# usage: desktop_window.sh COUNTER LAUNCHER E2E_LAUNCHER PART_HOST
# CORES=N (2 unless given) pins every side with the X server and the window manager.
# ONLY_VIDEO=1 runs just the video rounds (for working on the video path; the bench is all of them).
set -uo pipefail
counter=$1 launcher=$2 e2e_launcher=$3 part_host=$4
ROUNDS=${ROUNDS:-3}
WARM=2
MEASURE=5
PORT=31847 # the end-to-end launcher's download host

for tool in xvfb-run xdotool xprop openbox; do
    command -v $tool >/dev/null || { echo "skipped: $tool missing (scripts/setup installs it)"; exit 0; }
done
if [ -z "${ORVEL_BENCH_DISPLAY:-}" ]; then
    ORVEL_BENCH_DISPLAY=1 exec xvfb-run -a -s "-screen 0 1280x800x24" "$0" "$@"
fi

work=$(mktemp -d)
started=()
cleanup() {
    for p in "${started[@]}"; do kill "$p" 2>/dev/null; done
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }
wait_for() { # wait_for SECONDS COMMAND...
    local deadline=$((SECONDS + $1)); shift
    until "$@"; do [ $SECONDS -lt $deadline ] || return 1; sleep 0.05; done
}

openbox >/dev/null 2>&1 &
started+=($!)
wait_for 10 xprop -root _NET_SUPPORTING_WM_CHECK >/dev/null 2>&1 || fail "the window manager did not start"
xdotool mousemove 1270 790 # the pointer rests outside the windows: no hover, no input

ticks_per_s=$(getconf CLK_TCK)
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
# The X server of this display: every frame a window sends costs it too.
xserver=""
for p in $(pgrep -x Xvfb); do
    if tr '\0' ' ' <"/proc/$p/cmdline" | grep -q -- " ${DISPLAY} "; then xserver=$p; fi
done
[ -n "$xserver" ] || fail "cannot find the X server of $DISPLAY"
# Every side, the X server and the window manager on the same cores (CORES of the ones this may use,
# 2 unless given); the counter on one beside them where there is one.
mine=$(taskset -cp $$ | sed 's/.*: //' | awk -F, '{ for (i = 1; i <= NF; i++) { n = split($i, r, "-"); for (c = r[1]; c <= (n > 1 ? r[2] : r[1]); c++) printf "%s%d", (out++ ? " " : ""), c } }')
read -r -a cpus <<<"$mine"
CORES=${CORES:-2}
[ "${#cpus[@]}" -ge "$CORES" ] || fail "$CORES cores asked, only ${#cpus[@]} allowed"
side_cpus=$(IFS=,; echo "${cpus[*]:0:$CORES}")
spare_cpus=${cpus[$CORES]:-${cpus[0]}}
taskset -a -cp "$side_cpus" "$xserver" >/dev/null
for p in "${started[@]}"; do taskset -a -cp "$side_cpus" "$p" >/dev/null; done # the window manager
echo "sides, X server and window manager on cpus $side_cpus; the frame counter on $spare_cpus"
wm_state() { xprop -id "$1" WM_STATE 2>/dev/null | sed -n 's/.*window state: //p'; }
iconic() { [ "$(wm_state "$1")" = "Iconic" ]; }

# start_side KIND ROOT: starts the launcher, the end-to-end launcher or the floor window; sets pid, wid
start_side() {
    case $1 in
    launcher | e2e)
        local exe=$launcher
        [ "$1" = e2e ] && exe=$e2e_launcher
        mkdir -p "$2" && cp "$exe" "$2/orvel-launcher" && touch "$2/build.py"
        (cd "$2" && exec ./orvel-launcher) 2>>"$work/stderr" &
        pid=$!
        ;;
    floor)
        "$counter" --floor-window 2>>"$work/stderr" &
        pid=$!
        ;;
    video)
        mkdir -p "$2" && cp "$launcher" "$2/orvel-launcher" && touch "$2/build.py" && cp "$video" "$2/bg.mp4"
        (cd "$2" && exec ./orvel-launcher) 2>>"$work/stderr" &
        pid=$!
        ;;
    ffplay)
        ffplay -v error -an -loop 0 -noborder -x 1152 -y 648 "$video" 2>>"$work/stderr" &
        pid=$!
        ;;
    esac
    started+=("$pid")
    taskset -a -cp "$side_cpus" "$pid" >/dev/null
    find() { wid=$(xdotool search --all --pid "$pid" --name '.' 2>/dev/null | head -1); [ -n "$wid" ]; }
    wait_for 30 find || fail "no window for $1: $(cat "$work/stderr")"
    sleep 1 # mapped and drawing
}
stop_side() { kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; }

# measure: "FPS CPU% PEAK-FPS X-CPU%" of $pid / $wid over MEASURE seconds: frames a second on
# average and in the busiest second, the process's CPU and the X server's, all over the one span the
# counter watched the window for
measure() {
    local counted
    counted=$(taskset -c "$spare_cpus" "$counter" --count-frames "$wid" "$MEASURE" "$pid" "$xserver") ||
        fail "cannot count frames"
    echo "$counted" | awk '{ printf "%.1f %.1f %d %.1f\n", $1 / $3, $4 / $3 * 100, $2, $5 / $3 * 100 }'
}
minimise() {
    xdotool windowminimize "$wid"
    wait_for 10 iconic "$wid" || fail "the window did not minimise"
}

# Results: one line per measurement, "STATE SIDE FPS CPU PEAK XCPU".
results=$work/results
: >"$results"
# A shown floor window that presented nothing is a failed round; the launcher sends nothing while its
# picture stays the same, so its count may be low when nothing animates.
record() { # record STATE SIDE "FPS CPU PEAK XCPU"
    case "$1 $2" in "shown floor") awk -v f="${3%% *}" 'BEGIN { exit !(f > 1) }' || fail "$2 presented no frames while shown" ;; esac
    echo "$1 $2 $3" >>"$results"
}

# Resident memory of a shown, idle side once its frames were counted: "ROUND SIDE MIB", and what it
# is made of (the heap, other anonymous memory, the software renderer's compiler and driver, the
# program's own file, the other libraries) in KiB.
memory=$work/memory
: >"$memory"
rss_mib() { awk '/^VmRSS:/ { printf "%.1f", $2 / 1024 }' "/proc/$1/status"; }
rss_parts() {
    awk -v exe="$2" '/^[0-9a-f]+-[0-9a-f]+ / { n = split($6, p, "/"); name = $6 == "" ? "" : p[n]; next }
    /^Rss:/ {
        if (name == "[heap]") k = "heap"; else if (name == "" || name ~ /^\[/) k = "anon"
        else if (name ~ /^libLLVM/) k = "llvm"; else if (name ~ /^swrast/) k = "driver"
        else if (name == exe) k = "program"; else k = "libraries"
        kib[k] += $2
    }
    END { printf "heap %d anon %d llvm %d driver %d program %d libraries %d", kib["heap"], kib["anon"], kib["llvm"],
          kib["driver"], kib["program"], kib["libraries"] }' "/proc/$1/smaps"
}

for round in $(seq 1 "$ROUNDS"); do
    [ -n "${ONLY_VIDEO:-}" ] && break
    if [ $((round % 2)) -eq 1 ]; then order="launcher floor"; else order="floor launcher"; fi
    for side in $order; do
        start_side "$side" "$work/root_${side}_$round"
        sleep $WARM
        record shown "$side" "$(measure)"
        echo "$round $side $(rss_mib "$pid") $(rss_parts "$pid" "$([ "$side" = floor ] && basename "$counter" || echo orvel-launcher)")" >>"$memory"
        minimise
        sleep $WARM
        record minimised "$side" "$(measure)"
        stop_side
    done

    # A download against the paced loopback host: progress four times a second wakes the window.
    host_dir=$work/host_$round
    "$part_host" $PORT "$host_dir" 150000 2>>"$work/stderr" &
    host=$!
    started+=("$host")
    host_up() { [ -f "$host_dir/ready" ] || ! kill -0 "$host" 2>/dev/null; }
    wait_for 30 host_up
    if [ ! -f "$host_dir/ready" ]; then
        echo "round $round: port $PORT is taken, no job-running figures"
        continue
    fi
    start_side e2e "$work/root_e2e_$round"
    xdotool mousemove --window "$wid" 995 586 sleep 0.3 click 1 mousemove 1270 790
    sent() { cat "$host_dir/sent" 2>/dev/null || echo 0; }
    wait_for 20 test "$(sent)" -gt 0 || fail "the download did not start"
    sleep $WARM
    before=$(sent)
    record job_shown launcher "$(measure)"
    minimise
    sleep $WARM
    record job_minimised launcher "$(measure)"
    [ "$(sent)" -gt "$before" ] || fail "the download did not run while measured"
    stop_side
    kill "$host" 2>/dev/null
    wait "$host" 2>/dev/null
done

# The background video: made once (encoding takes a while) and kept in the bench cache.
video=${ORVEL_BENCH_CACHE:-$HOME/.cache/orvel-bench}/desktop_bg_1080p30_20s.mp4
if [ ! -f "$video" ] && command -v ffmpeg >/dev/null; then
    mkdir -p "$(dirname "$video")"
    ffmpeg -v error -y -f lavfi -i 'testsrc2=size=1920x1080:rate=30,noise=alls=6:allf=t' -t 20 \
        -c:v libx264 -preset veryfast -b:v 8M -pix_fmt yuv420p "$video.partial.mp4" && mv "$video.partial.mp4" "$video"
fi
if [ -f "$video" ] && command -v ffplay >/dev/null; then
    for round in $(seq 1 "$ROUNDS"); do
        if [ $((round % 2)) -eq 1 ]; then order="video ffplay"; else order="ffplay video"; fi
        for side in $order; do
            start_side "$side" "$work/root_${side}_$round"
            sleep $WARM
            record video "$([ "$side" = video ] && echo launcher || echo ffplay)" "$(measure)"
            stop_side
        done
    done
else
    echo "no video rounds: ffmpeg and ffplay are needed"
fi

# The median and range of each figure, and of the launcher/floor CPU ratio per round.
awk -v rounds="$ROUNDS" -v measure="$MEASURE" '
function sort(a, n,   i, j, t) { for (i = 2; i <= n; i++) { t = a[i]; for (j = i - 1; j > 0 && a[j] > t; j--) a[j + 1] = a[j]; a[j + 1] = t } }
function median(a, n) { sort(a, n); return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2 }
function stat(key,   n, i, v) {
    n = count[key]; if (n == 0) return "-";
    for (i = 1; i <= n; i++) v[i] = val[key, i];
    sort(v, n); return sprintf("%.1f [%.1f-%.1f]", median(v, n), v[1], v[n])
}
function add(key, x) { val[key, ++count[key]] = x }
{ add($1 " " $2 " fps", $3); add($1 " " $2 " cpu", $4); add($1 " " $2 " peak", $5); add($1 " " $2 " x", $6)
  n = ++rows[$1 " " $2]; cpu[$1, $2, n] = $4 }
END {
    printf "%-14s %-9s %-20s %-16s %-20s %-20s\n", "state", "side", "frames/s", "busiest second", "process CPU %", "X server CPU %"
    split("shown minimised job_shown job_minimised video", states, " ")
    for (s = 1; s <= 5; s++) {
        st = states[s]
        other = st == "video" ? "ffplay" : "floor"
        for (side = 0; side < 2; side++) {
            name = side ? other : "launcher"; k = st " " name
            if (!count[k " fps"]) continue
            printf "%-14s %-9s %-20s %-16s %-20s %-20s\n", st, name, stat(k " fps"), stat(k " peak"), stat(k " cpu"), stat(k " x")
        }
        if (st ~ /^job/ || !rows[st " launcher"]) continue
        for (i = 1; i <= rows[st " launcher"] && i <= rows[st " " other]; i++)
            if (cpu[st, other, i] > 0) add(st " ratio", cpu[st, "launcher", i] / cpu[st, other, i])
        printf "%-14s CPU ratio launcher/%s, per round: %s\n", st, other, count[st " ratio"] ? stat(st " ratio") "x" : "- (" other " at 0)"
    }
    printf "(%d rounds of %s s each side and state; CPU %% of one core; median [range]. The launcher sends a\n", rounds, measure
    printf " frame only when its picture changed, the floor all of them; the busiest second shows the rate\n"
    printf " of its animations. job_*: a download running, launcher only. video: the launcher with\n"
    printf " bg.mp4 beside ffplay of the same file in a window of the same size.)\n"
}' "$results"

# Resident memory, shown and idle: each side's median and range, the ratio per round, the parts.
[ -s "$memory" ] && awk '
function sort(a, n,   i, j, t) { for (i = 2; i <= n; i++) { t = a[i]; for (j = i - 1; j > 0 && a[j] > t; j--) a[j + 1] = a[j]; a[j + 1] = t } }
function stat(a, n,   m) { sort(a, n); m = n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2; return sprintf(fmt, m, a[1], a[n]) }
{ rss[$2, $1] = $3; n[$2]++; v[$2, n[$2]] = $3; line[$2] = $0; if ($1 > last) last = $1 }
END {
    for (s = 0; s < 2; s++) { side = s ? "floor" : "launcher"; for (i = 1; i <= n[side]; i++) w[i] = v[side, i]
        fmt = "%.1f [%.1f-%.1f]"; printf "idle RSS %-9s %s MiB\n", side, stat(w, n[side]) }
    for (r = 1; r <= last; r++) if (rss["floor", r] > 0 && rss["launcher", r] > 0) q[++k] = rss["launcher", r] / rss["floor", r]
    fmt = "%.2f [%.2f-%.2f]"
    if (k) printf "idle RSS ratio launcher/floor, per round: %sx\n", stat(q, k)
    for (s = 0; s < 2; s++) { side = s ? "floor" : "launcher"; split(line[side], f, " ")
        printf "  %-9s (last round, MiB): heap %.1f, other anonymous %.1f, libLLVM %.1f, swrast %.1f, program %.1f, other libraries %.1f\n",
            side, f[5] / 1024, f[7] / 1024, f[9] / 1024, f[11] / 1024, f[13] / 1024, f[15] / 1024 }
}' "$memory"
