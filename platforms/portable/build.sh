#!/bin/bash
# Builds the portable Linux folder and its tarball, inside a fresh Debian 11 (bullseye) chroot,
# so that the game and its SDL need of the system's C library no more than glibc 2.31:
#
#   tools/debian-chroot.sh shell bullseye platforms/portable/build.sh OUT CACHE [arm64]
#
# (`make linux-portable` runs it so, with OUT and CACHE bound into the chroot; with arm64, as
# `make linux-portable-arm64` does, it cross-builds for 64-bit Arm with Debian 11's own cross
# compiler and the arm64 packages of the chroot's multiarch dpkg.) SDL2 and
# SDL2_image come from Debian's source packages of the release the Windows build takes them
# from (tools/lib/shipped-sdl.sh), built with Debian 11's compiler once per version into
# CACHE; SDL opens the X11, Wayland and sound libraries itself at run time, so it is built
# against their headers only. The game is built for the folder (KELVRA_PORTABLE) and installed
# into it, SDL and its licences put beside it, and the folder packed reproducibly as
# OUT/kelvra-<version>-linux-<cpu>.tar.gz, dated by the newest changelog entry.
set -euo pipefail
[ $# -eq 2 ] || { [ $# -eq 3 ] && [ "$3" = arm64 ]; } || { sed -n '2,16p' "$0" >&2; exit 2; }
here=$(cd "$(dirname "$0")/../.." && pwd)
out=$1 cache=$2
jobs=$(nproc 2>/dev/null || echo 2)
export DEBIAN_FRONTEND=noninteractive KELVRA_APT_DIR=$out/apt

# SDL's X11 and Wayland video, ALSA and PulseAudio sound: the headers it builds against, for
# the CPU it is built for.
headers=(libx11-dev libxext-dev libxrandr-dev libxcursor-dev libxi-dev libxfixes-dev libxss-dev
    libxkbcommon-dev libwayland-dev libegl1-mesa-dev libasound2-dev libpulse-dev)
tools=(build-essential cmake pkg-config gettext dpkg-dev debian-archive-keyring ca-certificates
    file wayland-protocols libwayland-bin)
cross=() cross_c=()
if [ "${3:-}" = arm64 ]; then
    cpu=arm64
    dpkg --add-architecture arm64
    tools+=(crossbuild-essential-arm64)
    headers=("${headers[@]/%/:arm64}")
    # CMake takes the cross compiler's own folders (/usr/lib/aarch64-linux-gnu) for libraries,
    # and pkg-config looks at arm64's package files alone.
    cross=(-DCMAKE_SYSTEM_NAME=Linux -DCMAKE_SYSTEM_PROCESSOR=aarch64
        -DCMAKE_CXX_COMPILER=aarch64-linux-gnu-g++)
    cross_c=(-DCMAKE_C_COMPILER=aarch64-linux-gnu-gcc) # SDL's, not the game's: it is C++ alone
    export PKG_CONFIG_LIBDIR=/usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig
else
    cpu=$(uname -m)
fi
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${tools[@]}" "${headers[@]}" >/dev/null

# shellcheck source=tools/lib/shipped-sdl.sh
. "$here/tools/lib/shipped-sdl.sh"
suite=$sdl_suite
work=$out
install_options=(--strip)
cache=$cache/linux-portable-$cpu
# shellcheck source=tools/lib/cached-cmake-build.sh
. "$here/tools/lib/cached-cmake-build.sh"
sdl2=$(cached_cmake_build libsdl2 ${cross[@]+"${cross[@]}" "${cross_c[@]}"} -DCMAKE_BUILD_TYPE=Release \
    -DSDL_SHARED=ON -DSDL_STATIC=OFF -DSDL_TEST=OFF)
# SDL2_image finds SDL2 beside it, as the program does.
# shellcheck disable=SC2016  # $ORIGIN is the dynamic loader's, not the shell's
image=$(cached_cmake_build libsdl2-image ${cross[@]+"${cross[@]}" "${cross_c[@]}"} -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_PREFIX_PATH="$sdl2" -DCMAKE_INSTALL_RPATH='$ORIGIN' "${sdl_image_png_only[@]}")

game=$out/game
cmake -S "$here" -B "$game" ${cross[@]+"${cross[@]}"} -DCMAKE_BUILD_TYPE=Release \
    -DKELVRA_BUILD_TESTS=OFF -DKELVRA_PORTABLE=ON -DCMAKE_PREFIX_PATH="$sdl2;$image" \
    >"$out/game.configure.log"
cmake --build "$game" -j "$jobs" >"$out/game.build.log"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$game/CMakeCache.txt")
name=kelvra-$version-linux-$cpu
folder=$out/$name
rm -rf "$folder"
cmake --install "$game" --component portable --prefix "$folder" --strip >/dev/null
cp -L "$sdl2/lib/libSDL2-2.0.so.0" "$image/lib/libSDL2_image-2.0.so.0" "$folder/lib/"
copy_sdl_licences "$folder/licenses" "$out/src"
# The game links GCC's C++ and support libraries in (-static-libstdc++ -static-libgcc): their
# licence with its runtime library exception, from the Debian package of the compiler's own.
cxx=g++
[ "$cpu" = arm64 ] && cxx=aarch64-linux-gnu-g++
owner=$(dpkg -S "$(readlink -f "$("$cxx" -print-file-name=libstdc++.a)")" | cut -d: -f1)
cp -L "/usr/share/doc/$owner/copyright" "$folder/licenses/gcc.txt"
grep -q "GCC RUNTIME LIBRARY EXCEPTION" "$folder/licenses/gcc.txt" ||
    { echo "build-portable: $owner's copyright lacks GCC's runtime library exception" >&2; exit 1; }

# The same bytes from the same commit: the files in name order, dated by the changelog, owned
# by no one in particular, their permissions from their kind alone.
chmod -R u+rwX,go=rX "$folder"
stamp=$(dpkg-parsechangelog -l "$here/platforms/debian/debian/changelog" -S Timestamp)
tar --sort=name --mtime="@$stamp" --owner=0 --group=0 --numeric-owner --format=gnu \
    -C "$out" -cf - "$name" | gzip -9 -n >"$out/$name.tar.gz.part"
mv "$out/$name.tar.gz.part" "$out/$name.tar.gz"
# The commit it was built from, for a release to take it as it is (release/release.sh).
git -C "$here" rev-parse HEAD >"$out/$name.tar.gz.commit"
echo "$out/$name.tar.gz"
