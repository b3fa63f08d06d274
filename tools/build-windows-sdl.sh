#!/bin/bash
# Cross-builds SDL2 and SDL2_image for 64-bit Windows from Debian's source packages, once per
# source version, and prints the two install prefixes as a CMake list (SDL2;SDL2_image).
#
#   tools/build-windows-sdl.sh BUILD_DIR
#
# The sources are fetched by tools/debian-source.sh into BUILD_DIR/src, with its private apt
# state in BUILD_DIR/apt. The libraries are built shared and stripped; SDL2_image reads PNG
# only, through its own stb_image code. Each is built in a scratch folder beside its cache
# folder, $(tools/debian-source.sh cache-dir)/windows-x86_64/<package>-<version>/, and moved
# into place with a stamp when complete, so a later run skips it.
set -euo pipefail
[ $# -eq 1 ] || { sed -n '2,11p' "$0" >&2; exit 2; }
here=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$1"
build=$(cd "$1" && pwd)
export KELVRA_APT_DIR=${KELVRA_APT_DIR:-$build/apt}
toolchain=$here/cmake/mingw-w64-x86_64.cmake
cache=$("$here/tools/debian-source.sh" cache-dir)/windows-x86_64
jobs=$(nproc 2>/dev/null || echo 2)
work=$build
install_options=(--strip)
# shellcheck source=tools/cached-cmake-build.sh
. "$here/tools/cached-cmake-build.sh"

# shellcheck source=tools/sdl-image-options.sh
. "$here/tools/sdl-image-options.sh"
suite=$sdl_suite

# The same for both: cross-compiled with the project's toolchain file, a release build.
windows_build() {
    local package=$1 prefix_path=$2
    shift 2
    cached_cmake_build "$package" -G "Unix Makefiles" -Wno-dev \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_PREFIX_PATH="$prefix_path" "$@"
}

sdl2=$(windows_build libsdl2 "" -DSDL_SHARED=ON -DSDL_STATIC=OFF -DSDL_TEST=OFF)
image=$(windows_build libsdl2-image "$sdl2" "${sdl_image_png_only[@]}")
echo "$sdl2;$image"
