#!/bin/bash
# Plays the built game in a virtual X display and saves the README's screenshots in docs/.
#
#   tools/take-screenshots.sh [path/to/kelvra]
# Needs xvfb, xdotool and imagemagick (apt-get install xvfb xdotool imagemagick).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
game="$(realpath "${1:-$root/build/kelvra}")"
display=":97"

Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp &
xvfb=$!
trap 'kill $game_pid $xvfb 2>/dev/null || true' EXIT
export DISPLAY="$display"
for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

(cd "$root/assets" && exec "$game") &
game_pid=$!
window=""
for _ in $(seq 100); do
    window="$(xdotool search --name 'Kelvra - Morsela si Ivu' 2>/dev/null | head -1)" && [ -n "$window" ] && break
    sleep 0.1
done
[ -n "$window" ] || { echo "the game's window did not appear" >&2; exit 1; }

click() { # x y, in window pixels
    xdotool mousemove --window "$window" "$1" "$2" mousedown 1
    sleep 0.05
    xdotool mouseup 1
    sleep 0.4
}
shot() { import -window "$window" "$root/docs/$1"; }

mkdir -p "$root/docs"
sleep 1
shot menu.png
click 360 410 # Help
shot help.png
click 100 545 # Back
click 360 290 # Play
# A few moves in: ring 5 to peg 3, ring 4 to peg 2, then lift ring 5 again.
click 175 300; click 625 300
click 175 300; click 400 300
click 625 300
shot board.png
