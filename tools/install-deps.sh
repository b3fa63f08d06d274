#!/bin/bash
# Installs the Debian packages that building and testing the game need, when they are missing.
#
#   tools/install-deps.sh game   # what building and playing need
#   tools/install-deps.sh test   # that, and what the tests need
#   tools/install-deps.sh web    # the browser build, its test and its benchmark
set -euo pipefail

packages=(build-essential cmake pkg-config libsdl2-dev libsdl2-image-dev)
if [ "${1:-game}" = web ]; then
    # Debian's Emscripten (acorn is a module of Debian's Node.js), the tools that fetch and
    # unpack Debian's SDL sources, and headless Chromium driven from Python over DevTools; the
    # test composes its frames with the X11 suite's module, which imports python3-xlib.
    packages=(cmake make emscripten binaryen node-acorn python3 dpkg-dev xz-utils
        debian-archive-keyring chromium python3-websocket python3-pil python3-xlib)
fi
if [ "${1:-game}" = test ]; then
    # The fuzz target (clang's libFuzzer) and the benchmarks.
    packages+=(clang libclang-rt-14-dev libbenchmark-dev)
    packages+=(googletest libgtest-dev)
    # The game in a real X window, and its installed copies and .deb (tests/e2e).
    packages+=(python3 xvfb python3-xlib python3-pil desktop-file-utils appstream dpkg-dev file)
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
