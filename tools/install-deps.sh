#!/bin/bash
# Installs the Debian packages that building and testing the game need, when they are missing.
#
#   tools/install-deps.sh game   # what building and playing need
#   tools/install-deps.sh test   # that, and what the tests need
#   tools/install-deps.sh sdl    # that, and what building other SDL runtimes and Wayland runs need
set -euo pipefail

packages=(build-essential cmake pkg-config libsdl2-dev libsdl2-image-dev)
if [ "${1:-game}" = test ] || [ "${1:-}" = sdl ]; then
    # The fuzz target (clang's libFuzzer) and the benchmarks.
    packages+=(clang libclang-rt-14-dev libbenchmark-dev)
    packages+=(googletest libgtest-dev)
    # The game in a real X window, and its installed copies and .deb (tests/e2e).
    packages+=(python3 xvfb python3-xlib python3-pil desktop-file-utils appstream dpkg-dev file)
fi
if [ "${1:-}" = sdl ]; then
    # SDL 2.32 and SDL3 with sdl2-compat from Debian's sources (tools/debian-source.sh), with
    # their X11 and Wayland video drivers; Weston nested on Xvfb for the Wayland run, and Mesa's
    # software EGL, which SDL's Wayland window surface needs.
    packages+=(debian-archive-keyring dpkg-dev libx11-dev libxext-dev libxrandr-dev libxcursor-dev
        libxi-dev libxfixes-dev libxss-dev libxkbcommon-dev libwayland-dev wayland-protocols
        libegl-dev libgl-dev libdecor-0-dev libdecor-0-plugin-1-cairo weston libegl-mesa0 libgl1-mesa-dri)
fi

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

line="apt-get install -y --no-install-recommends ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
    sudo=""
elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
    sudo="sudo"
else
    echo "Some packages are missing. Install them with:" >&2
    echo "  sudo apt-get update && sudo $line" >&2
    exit 1
fi
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
# Another install may hold the lock (a second build running beside this one): wait for it.
DEBIAN_FRONTEND=noninteractive $sudo $line -o DPkg::Lock::Timeout=600
