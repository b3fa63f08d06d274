#!/bin/bash
# Installs the Debian packages that building and testing the game need, when they are missing.
#
#   tools/install-deps.sh game   # what building and playing need
#   tools/install-deps.sh test   # that, and what the tests need
set -euo pipefail

packages=(build-essential cmake pkg-config libsdl2-dev libsdl2-image-dev)
if [ "${1:-game}" = test ]; then
    # The fuzz target (clang's libFuzzer) and the benchmarks.
    packages+=(clang libclang-rt-14-dev libbenchmark-dev)
    packages+=(googletest libgtest-dev)
    # The game in a real X window, and its installed copies and .deb (tests/e2e).
    packages+=(python3 xvfb python3-xlib python3-pil desktop-file-utils appstream dpkg-dev file)
    # Debian's checker for the .deb, and man to check its manual page.
    packages+=(lintian man-db)
fi

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

apt_update=(apt-get update)
apt_install=(apt-get install -y --no-install-recommends "${missing[@]}")
# Root runs apt-get itself (a minimal Debian has no sudo); anyone else through sudo. What this
# prints is the line the user running it can run.
if [ "$(id -u)" -eq 0 ]; then
    as_root=()
    line="${apt_update[*]} && ${apt_install[*]}"
else
    as_root=(sudo)
    line="sudo ${apt_update[*]} && sudo ${apt_install[*]}"
    if ! command -v sudo >/dev/null 2>&1; then
        echo "Some packages are missing, and sudo is not installed. As root, run:" >&2
        echo "  ${apt_update[*]} && ${apt_install[*]}" >&2
        exit 1
    fi
fi
tell() {
    echo "$1" >&2
    echo "  $line" >&2
    exit 1
}
if [ ${#as_root[@]} -gt 0 ] && ! sudo -n true 2>/dev/null; then
    tell "Some packages are missing. Install them with:"
fi
echo "Installing: ${missing[*]}"
"${as_root[@]}" "${apt_update[@]}" -qq || tell "Updating the package lists failed. Once it works, run:"
# Another install may hold the lock (a second build running beside this one): wait for it.
# env carries the setting through sudo, which would drop it from the environment.
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive "${apt_install[@]}" -o DPkg::Lock::Timeout=600 ||
    tell "The install failed. Once its cause is put right, run:"
