#!/usr/bin/env bash
# The real executable under X: one window with the exact title and size, installed two folders
# below build.py, that stays up and writes no settings at start; and status 1 without a display.
set -u
exe="$1"
[ -n "${DISPLAY:-}" ] || { echo "no display: run under xvfb-run"; exit 1; }
root=$(mktemp -d)
trap 'kill "$pid" 2>/dev/null; rm -rf "$root"' EXIT
mkdir -p "$root/game/bin/x64"
touch "$root/game/build.py"
cp "$exe" "$root/game/bin/x64/orvel-launcher"
cd "$root"
"$root/game/bin/x64/orvel-launcher" 2>"$root/stderr" &
pid=$!

title='ORVEL:MIXAL — Native PC Launcher'
win=""
for _ in $(seq 1 100); do
  win=$(xdotool search --all --pid "$pid" --name "^${title}\$" 2>/dev/null | head -n1)
  [ -n "$win" ] && break
  sleep 0.1
done
[ -n "$win" ] || { echo "no window titled '$title'"; cat "$root/stderr"; exit 1; }
count=$(xdotool search --all --pid "$pid" --name '.' 2>/dev/null | wc -l)
[ "$count" -eq 1 ] || { echo "expected one window, found $count"; cat "$root/stderr"; exit 1; }
geom=$(xdotool getwindowgeometry "$win" | sed -n 's/.*Geometry: //p')
[ "$geom" = "1152x648" ] || { echo "window is $geom, expected 1152x648"; exit 1; }
name=$(xdotool getwindowname "$win")
[ "$name" = "$title" ] || { echo "title is '$name'"; exit 1; }

sleep 1.5
kill -0 "$pid" 2>/dev/null || { echo "the launcher ended by itself"; cat "$root/stderr"; exit 1; }
[ ! -e "$root/game/launcher_config.json" ] || { echo "launcher_config.json was written at start"; exit 1; }
kill "$pid"; wait "$pid" 2>/dev/null

# No display: status 1 and the reason on standard error.
DISPLAY=:9876 "$root/game/bin/x64/orvel-launcher" 2>"$root/nodisplay"
status=$?
[ "$status" -eq 1 ] || { echo "without a display the status was $status"; exit 1; }
[ -s "$root/nodisplay" ] || { echo "nothing on standard error without a display"; exit 1; }
echo "window start: ok"
