#!/bin/bash
# Resident memory and thread count of the running game on its menu, under Xvfb with SDL's real
# X11 driver: once as the game sets itself up, and once with SDL_FRAMEBUFFER_ACCELERATION=1,
# which brings back SDL's default OpenGL-backed window surface.
#
#   platforms/debian/measure-x11-memory.sh [path/to/kelvra]     (needs the xvfb package)
set -euo pipefail
cd "$(dirname "$0")/../.."
game="$(realpath "${1:-build/kelvra}")"
display=":${KELVRA_XVFB_DISPLAY:-97}"

Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null || true' EXIT
for _ in $(seq 100); do
    [ -e "/tmp/.X11-unix/X${display#:}" ] && break
    sleep 0.1
done

# Waits until the game's resident size has stayed put for a second (the menu is up and
# drawing), then prints it with the thread count.
measure() {
    local label="$1"
    shift
    (cd assets && exec env DISPLAY="$display" SDL_VIDEODRIVER=x11 "$@" "$game") &
    local pid=$! last="" same=0 rss threads
    for _ in $(seq 150); do
        sleep 0.1
        rss=$(awk '/^VmRSS:/ {print $2}' "/proc/$pid/status")
        if [ "$rss" = "$last" ]; then
            same=$((same + 1))
            [ "$same" -ge 10 ] && break
        else
            same=0
            last="$rss"
        fi
    done
    threads=$(awk '/^Threads:/ {print $2}' "/proc/$pid/status")
    printf "%-40s %6d kB resident (%s MB), %s threads\n" "$label" "$rss" \
        "$(awk -v kb="$rss" "BEGIN { printf \"%.1f\", kb / 1024 }")" "$threads"
    kill "$pid"
    wait "$pid" 2>/dev/null || true
}

measure "menu, as the game sets SDL up"
measure "menu, SDL_FRAMEBUFFER_ACCELERATION=1" env SDL_FRAMEBUFFER_ACCELERATION=1
