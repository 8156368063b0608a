#!/usr/bin/env bash
# One launcher per install root, with real processes: a second start in the same install root ends
# at once with status 0 and brings the running (minimised) window back; the first keeps running.
# A launcher killed outright leaves no lock behind. Runs on a display of its own with a window
# manager, which minimising needs.
# usage: single_instance_test.sh LAUNCHER
set -uo pipefail
launcher=$1
command -v xdotool >/dev/null || { echo "xdotool missing"; exit 77; }
if [ -z "${ORVEL_OWN_DISPLAY:-}" ]; then
    command -v Xvfb >/dev/null || { echo "Xvfb missing"; exit 77; }
    ORVEL_OWN_DISPLAY=1 exec "$(dirname "$0")/../../scripts/with-display" "$0" "$@"
fi

root=$(mktemp -d)
pid="" wm=""
cleanup() {
    [ -n "$pid" ] && kill -9 "$pid" 2>/dev/null
    [ -n "$wm" ] && kill "$wm" 2>/dev/null
    rm -rf "$root"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }

# shellcheck source=window_lib.sh
source "$(dirname "$0")/window_lib.sh"
if command -v openbox >/dev/null; then
    openbox >/dev/null 2>&1 &
    wm=$!
    wait_for 10 xprop -root _NET_SUPPORTING_WM_CHECK >/dev/null 2>&1 || fail "the window manager did not start"
else
    echo "no window manager: the minimise and raise part is skipped"
fi

mkdir -p "$root/game/bin" "$root/work"
touch "$root/game/build.py"
cp "$launcher" "$root/game/bin/orvel-launcher"
start() { cd "$root/work" && exec "$root/game/bin/orvel-launcher" 2>>"$root/stderr"; }

start &
pid=$!
wait_for_launcher_window 60 || fail "no window from the first launcher: $(cat "$root/stderr")"
wm_state() { xprop -id "$wid" WM_STATE 2>/dev/null | sed -n 's/.*window state: //p'; }
iconic() { [ "$(wm_state)" = "Iconic" ]; }
normal() { [ "$(wm_state)" = "Normal" ]; }
if [ -n "$wm" ]; then
    xdotool windowminimize "$wid"
    wait_for 10 iconic || fail "the window did not minimise (state: $(wm_state))"
fi

t0=$(date +%s%N)
timeout 30 "$root/game/bin/orvel-launcher"
status=$?
elapsed_ms=$((($(date +%s%N) - t0) / 1000000))
[ $status -eq 0 ] || fail "the second start ended with status $status"
echo "the second start ended after ${elapsed_ms} ms"
kill -0 "$pid" 2>/dev/null || fail "the first launcher ended"
count=$(xdotool search --all --name "ORVEL:MIXAL" 2>/dev/null | wc -l)
[ "$count" -eq 1 ] || fail "expected one launcher window, found $count"
if [ -n "$wm" ]; then
    wait_for 10 normal || fail "the running window was not brought back (state: $(wm_state))"
fi
[ ! -e "$root/work/launcher.lock" ] || fail "the lock was made in the working folder"
[ -f "$root/game/launcher.lock" ] || fail "no lock file in the install root"

# Killed outright: the OS drops the lock, and the next start is a launcher again.
kill -9 "$pid"
wait "$pid" 2>/dev/null
start &
pid=$!
wait_for_launcher_window 60 || fail "no window after the first launcher was killed: $(cat "$root/stderr")"
echo "single instance: ok"
