#!/usr/bin/env bash
# The rounds of bench_desktop_window (see desktop_window.cpp), on a display of their own with a
# window manager: frames a second and CPU of the real launcher window, shown and idle, minimised,
# and shown or minimised while a download runs, beside the bare floor window. Rounds alternate the
# order of the two sides; each side is started fresh, warmed alike and measured for the same time.
# usage: desktop_window.sh COUNTER LAUNCHER E2E_LAUNCHER PART_HOST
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
    esac
    started+=("$pid")
    find() { wid=$(xdotool search --all --pid "$pid" --name '.' 2>/dev/null | head -1); [ -n "$wid" ]; }
    wait_for 30 find || fail "no window for $1: $(cat "$work/stderr")"
    sleep 1 # mapped and drawing
}
stop_side() { kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; }

# measure: "FPS CPU%" of $pid / $wid over MEASURE seconds
measure() {
    local t0 t1 frames
    t0=$(cpu_ticks "$pid")
    frames=$("$counter" --count-frames "$wid" "$MEASURE") || fail "cannot count frames"
    t1=$(cpu_ticks "$pid")
    awk -v f="$frames" -v a="$t0" -v b="$t1" -v s="$MEASURE" -v hz="$ticks_per_s" \
        'BEGIN { printf "%.1f %.1f\n", f / s, (b - a) / hz / s * 100 }'
}
minimise() {
    xdotool windowminimize "$wid"
    wait_for 10 iconic "$wid" || fail "the window did not minimise"
}

# Results: one line per measurement, "STATE SIDE FPS CPU".
results=$work/results
: >"$results"
record() { # record STATE SIDE "FPS CPU"; a shown window that presented nothing is a failed round
    case $1 in *shown) awk -v f="${3%% *}" 'BEGIN { exit !(f > 1) }' || fail "$2 presented no frames while shown" ;; esac
    echo "$1 $2 $3" >>"$results"
}

for round in $(seq 1 "$ROUNDS"); do
    if [ $((round % 2)) -eq 1 ]; then order="launcher floor"; else order="floor launcher"; fi
    for side in $order; do
        start_side "$side" "$work/root_${side}_$round"
        sleep $WARM
        record shown "$side" "$(measure)"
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

# The median and range of each figure, and of the launcher/floor CPU ratio per round.
awk -v rounds="$ROUNDS" '
function sort(a, n,   i, j, t) { for (i = 2; i <= n; i++) { t = a[i]; for (j = i - 1; j > 0 && a[j] > t; j--) a[j + 1] = a[j]; a[j + 1] = t } }
function median(a, n) { sort(a, n); return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2 }
function stat(key,   n, i, v) {
    n = count[key]; if (n == 0) return "      -        ";
    for (i = 1; i <= n; i++) v[i] = val[key, i];
    sort(v, n); return sprintf("%5.1f [%.1f-%.1f]", median(v, n), v[1], v[n])
}
{ key = $1 SUBSEP $2; count[key]++; fps[key, count[key]] = $3; cpu[key, count[key]] = $4 }
END {
    printf "%-22s %-20s %-20s %-20s %-20s %s\n", "state", "launcher fps", "launcher CPU %", "floor fps", "floor CPU %", "CPU ratio launcher/floor"
    split("shown minimised job_shown job_minimised", states, " ")
    for (s = 1; s <= 4; s++) {
        st = states[s]
        for (side = 0; side < 2; side++) {
            name = side ? "floor" : "launcher"; key = st SUBSEP name
            for (i = 1; i <= count[key]; i++) { val[st "fps" name, i] = fps[key, i]; val[st "cpu" name, i] = cpu[key, i] }
            count[st "fps" name] = count[key]; count[st "cpu" name] = count[key]
        }
        n = 0
        for (i = 1; i <= count[st SUBSEP "launcher"] && i <= count[st SUBSEP "floor"]; i++)
            if (cpu[st SUBSEP "floor", i] > 0) val[st "ratio", ++n] = cpu[st SUBSEP "launcher", i] / cpu[st SUBSEP "floor", i]
        count[st "ratio"] = n
        ratio = n ? stat(st "ratio") "x" : "- (floor at 0)"
        if (st ~ /^job/) ratio = "- (no job in the floor)"
        printf "%-22s %-20s %-20s %-20s %-20s %s\n", st, stat(st "fpslauncher"), stat(st "cpulauncher"), stat(st "fpsfloor"), stat(st "cpufloor"), ratio
    }
    printf "(%d rounds of %s s each side and state; CPU %% of one core, the process only; median [range])\n", rounds, "'"$MEASURE"'"
}' "$results"
