#!/usr/bin/env bash
# The sandbox as scripts/run lays it out, in the real window: DOWNLOAD fetches and installs the demo
# game data from the sandbox's download host (waiting out its 503 + Retry-After at each part's first
# request), START GAME makes the launcher start the bridge
# stand-in through Java and then the stand-in game, whose log holds the settings' environment; the
# close button ends the launcher, and the sandbox stops its hosts and the bridge.
# The launcher's addresses are fixed (the bridge's 127.0.0.1:28080 above all): while another sandbox
# holds them the test waits, and skips when they stay taken.
# usage: sandbox_e2e.sh LAUNCHER DOWNLOAD_BASE WEBSITE_BASE OUT_DIR
set -uo pipefail
launcher=$1
download_base=$2
website_base=$3
out=$4
sandbox=$(cd "$(dirname "$0")/../../tools/sandbox" && pwd)

for tool in xdotool import java javac python3 curl; do
    command -v "$tool" >/dev/null || { echo "$tool missing"; exit 77; }
done
[ -n "${DISPLAY:-}" ] || { echo "no display"; exit 77; }
fail() { echo "FAIL: $*"; exit 1; }

ports=(28080 "${download_base##*:}" "${website_base##*:}")
listening() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
ports_free() {
    local p
    for p in "${ports[@]}"; do listening "$p" && return 1; done
    return 0
}
# shellcheck source=window_lib.sh
source "$(dirname "$0")/window_lib.sh"
wait_for 90 ports_free || { echo "127.0.0.1 ports ${ports[*]} stay taken (another sandbox runs)"; exit 77; }

rm -rf "$out" && mkdir -p "$out"
dir=$(mktemp -d)
root=$dir/root
run_pid=""
cleanup() {
    [ -n "$run_pid" ] && kill "$run_pid" 2>/dev/null && wait "$run_pid" 2>/dev/null
    cp "$dir/hosts/requests.log" "$root/launcher_config.json" "$root/build/orvel_last.log" "$out/" 2>/dev/null
    rm -rf "$dir"
}
trap cleanup EXIT

# A small, fast demo: the test is about the road, not the size. The host is busy for a second at
# each part's first request, so the road includes waiting as a busy host asks.
"$sandbox/run" --launcher "$launcher" --dir "$dir" --download-base "$download_base" \
    --website-base "$website_base" --size-mb 8 --pace-mb-s 16 --busy 1 >"$out/run.log" 2>&1 &
run_pid=$!
started() { [ -f "$dir/launcher.pid" ] || ! kill -0 "$run_pid" 2>/dev/null; }
wait_for 60 started || fail "the sandbox did not start the launcher: $(cat "$out/run.log")"
if [ ! -f "$dir/launcher.pid" ]; then
    wait "$run_pid"
    status=$?
    run_pid=""
    [ $status -eq 3 ] && { echo "a sandbox port was taken meanwhile"; exit 77; }
    fail "the sandbox ended with status $status: $(cat "$out/run.log")"
fi
# shellcheck disable=SC2034 # window_lib.sh finds the window by it
pid=$(cat "$dir/launcher.pid")
wait_for_launcher_window 60 || fail "no launcher window"
click() { xdotool mousemove --window "$wid" "$1" "$2" sleep 0.3 click 1; }

# --- DOWNLOAD -> installed ------------------------------------------------------------------------
click 995 586
installed() { grep -q '"game_data_installed": true' "$root/launcher_config.json" 2>/dev/null; }
wait_for 60 installed || fail "game_data_installed never became true"
contents=$root/build/fs/data/user/0/com.quellaris.orvelx/files/contents
python3 "$sandbox/hosts.py" verify --data "$dir/hosts" "$contents" || fail "the installed files differ from the demo data"
for part in 001 002 003; do
    grep -q "\"HEAD /data/android/v1/ORVEL-MIXAL-game-data-v1.zip.$part HTTP/1.1\" 200" "$dir/hosts/requests.log" ||
        fail "no size probe of part $part"
done
grep -q '"GET /latest.json HTTP/1.1" 200' "$dir/hosts/requests.log" || fail "the release feed was not fetched"
# Each part: a 503 with Retry-After: 1 first, then a GET that it answers. Requests that were on their
# way together with the first 503 aside, nothing is asked of the host until a second after it.
python3 - "$dir/hosts/requests.log" <<'PY' || fail "a busy host's Retry-After was not waited for"
import re, sys
seen = {}
for line in open(sys.argv[1]):
    m = re.match(r"(\d+):(\d+):(\d+\.\d+) download host: \S+ \"GET /data/android/v1/\S+\.(\d{3}) HTTP/1.1\" (\d+)", line)
    if m:
        t = int(m[1]) * 3600 + int(m[2]) * 60 + float(m[3])
        seen.setdefault(m[4], []).append((t, m[5]))
ok = True
first_busy = min((t for gets in seen.values() for t, status in gets if status == "503"), default=None)
for part in ("001", "002", "003"):
    gets = seen.get(part, [])
    if len(gets) < 2 or gets[0][1] != "503" or not any(s == "206" for _, s in gets[1:]):
        print(f"part {part}: {gets}")
        ok = False
    early = [t for t, _ in gets if first_busy is not None and first_busy + 0.2 < t < first_busy + 1.0]
    if early:
        print(f"part {part}: asked during the host's wait: {gets}")
        ok = False
sys.exit(0 if ok else 1)
PY
sleep 0.5 # a few frames for the card to show START GAME
import -window "$wid" "$out/installed.png" 2>/dev/null

# --- START GAME: the bridge through Java, then the game -------------------------------------------
click 995 586
wait_for 30 test -s "$root/build/orvel_last.log" || fail "the game was not started"
log=$root/build/orvel_last.log
missing=0
for line in "cwd=$root" "arg=$root/apk_lib/libapp.so" "env=KTR_ROOT=$root/build/fs" "env=KTR_JNI_QUIET=1" \
    "env=ORVEL_LOG_FILE=$root/build/orvel_last.log" "env=ORVEL_WIDTH=1920" "env=ORVEL_HEIGHT=1080" \
    "env=ORVEL_UPSCALER=fsr1" "env=ORVEL_VOLUME=100" "env=ORVEL_VSYNC=1"; do
    grep -qxF -- "$line" "$log" || { echo "missing in the game's log: $line"; missing=1; }
done
grep -q '^env=ORVEL_OFFLINE=' "$log" && { echo "ORVEL_OFFLINE set while offline mode is off"; missing=1; }
[ $missing -eq 0 ] || fail "the game's log: $(cat "$log")"

bridge_pid_file=$root/build/backend/bridge.pid
wait_for 30 test -s "$bridge_pid_file" || {
    listening 28080 && { echo "another bridge took 127.0.0.1:28080 meanwhile"; exit 77; }
    fail "the launcher did not start the bridge stand-in: $(cat "$out/run.log")"
}
bridge_pid=$(cat "$bridge_pid_file")
bridge_args=$(tr '\0' '\n' <"/proc/$bridge_pid/cmdline")
for arg in "$root/_toolchain/jdk/jdk-21.0.13.1+2/bin/java" \
    "-Dmixal.dataRoot=build/fs/data/user/0/com.quellaris.orvelx" MixalBridgeServer; do
    grep -qxF -- "$arg" <<<"$bridge_args" || fail "the bridge's command line lacks $arg: $bridge_args"
done
curl -sf --max-time 5 http://127.0.0.1:28080/mixal/calendar | grep -q '"access"' || fail "the bridge does not answer"

# The stand-in game shows what it got for a few seconds, then closes by itself.
game_window() { xdotool search --name "sandbox game" >/dev/null 2>&1; }
wait_for 20 game_window || fail "the stand-in game showed no window"
import -window root "$out/game.png" 2>/dev/null
no_game_window() { ! game_window; }
wait_for 15 no_game_window || fail "the stand-in game's window stayed open"

# --- close: the sandbox stops its hosts and the bridge --------------------------------------------
click 1124 32
sandbox_ended() { ! kill -0 "$run_pid" 2>/dev/null; }
wait_for 20 sandbox_ended || fail "the sandbox still runs after the launcher's close"
wait "$run_pid"
status=$?
run_pid=""
[ $status -eq 0 ] || fail "the sandbox ended with status $status: $(cat "$out/run.log")"
state=$(sed 's/.*) //' "/proc/$bridge_pid/stat" 2>/dev/null)
[ -z "$state" ] || [ "${state%% *}" = Z ] || fail "the bridge still runs after the sandbox ended"
ports_free || fail "a sandbox port is still taken after it ended"
echo "sandbox e2e: ok (screenshots and logs in $out)"
