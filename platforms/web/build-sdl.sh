#!/bin/bash
# Builds SDL2 and SDL2_image as static WebAssembly libraries with Debian's Emscripten, from
# Debian's own source packages, and prints their two install prefixes, SDL2's first.
#
#   platforms/web/build-sdl.sh BUILD_DIR      e.g. build-web; sources and apt state go under it
#
# Each library is built in a temporary folder and moved into
#   $(tools/debian-source.sh cache-dir)/wasm32-emscripten-mbulk-memory-nogl/<package>-<debian version>/
# with a stamp when it is complete, so a second run builds nothing. SDL2_image reads PNG only,
# through its bundled stb_image. Emscripten's own ports download from the internet: never used.
set -euo pipefail

[ $# -eq 1 ] || { sed -n '2,10p' "$0" >&2; exit 2; }
here=$(cd "$(dirname "$0")/../../tools" && pwd)
build=$(mkdir -p "$1" && cd "$1" && pwd)
export KELVRA_APT_DIR=${KELVRA_APT_DIR:-$build/apt}
# Debian's emcc runs its JavaScript tools with Node.js, which finds acorn only here.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
suite=bookworm
jobs=$(nproc 2>/dev/null || echo 2)
# Built with WebAssembly's bulk memory, so that a blit's memcpy is one memory.copy rather than
# a call out to script per row (Emscripten's libc calls emscripten_memcpy_big from 512 bytes
# up). The flags name the cache folder: a build with other flags never takes this one's.
wasm_flags=-mbulk-memory
# The game draws into SDL's window surface, which SDL shows on the canvas with putImageData (in a
# browser it never makes that surface a texture): SDL's OpenGL ES and its Render subsystem are
# never called, and cost the page 50 kB of script and 20 kB of WebAssembly to fetch and compile.
# Left out, and named in the cache folder, as the flags are.
sdl_left_out=(-DSDL_OPENGLES=OFF -DSDL_OPENGL=OFF -DSDL_RENDER=OFF)
cache=$("$here/debian-source.sh" cache-dir)/wasm32-emscripten${wasm_flags// /}-nogl
work=$build
configure=(emcmake cmake)
# shellcheck source=tools/lib/cached-cmake-build.sh
. "$here/lib/cached-cmake-build.sh"

sdl=$(cached_cmake_build libsdl2 -DCMAKE_BUILD_TYPE=MinSizeRel -DBUILD_SHARED_LIBS=OFF \
    -DCMAKE_C_FLAGS="$wasm_flags" \
    -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL_TESTS=OFF -DSDL2_DISABLE_SDL2MAIN=ON -DSDL2_DISABLE_UNINSTALL=ON -DSDL_CCACHE=OFF \
    "${sdl_left_out[@]}")

# Everything SDL2_image can read but PNG is turned off; the stb backend needs no libpng or zlib.
off=()
for format in AVIF BMP GIF JPG JXL LBM PCX PNM QOI SVG TGA TIF WEBP XCF XPM XV; do
    off+=("-DSDL2IMAGE_$format=OFF")
done
image=$(cached_cmake_build libsdl2-image -DCMAKE_BUILD_TYPE=MinSizeRel -DBUILD_SHARED_LIBS=OFF \
    -DCMAKE_C_FLAGS="$wasm_flags" \
    -DSDL2_DIR="$sdl/lib/cmake/SDL2" -DCMAKE_FIND_ROOT_PATH="$sdl" \
    -DSDL2IMAGE_SAMPLES=OFF -DSDL2IMAGE_TESTS=OFF -DSDL2IMAGE_VENDORED=OFF \
    -DSDL2IMAGE_BACKEND_STB=ON -DSDL2IMAGE_PNG=ON -DSDL2IMAGE_PNG_SAVE=OFF -DSDL2IMAGE_DEPS_SHARED=OFF \
    "${off[@]}")
# The licences of what the site carries inside its WebAssembly: SDL2's (with the notices of the
# code it embeds), SDL2_image's with stb_image's, and Emscripten's, whose runtime (its libc,
# libc++ and the rest) is linked in; from the Debian packages' copyright files, into
# BUILD_DIR/licenses for platforms/web/web_site.py. In a subshell: the shipped builds' source fix-up
# there is not this build's.
( sdl_suite_here=$suite
  # shellcheck source=tools/lib/shipped-sdl.sh
  . "$here/lib/shipped-sdl.sh"
  [ "$sdl_suite" = "$sdl_suite_here" ] ||
      { echo "web-sdl: SDL from $sdl_suite_here, licences from $sdl_suite" >&2; exit 1; }
  copy_sdl_licences "$build/licenses" "$work/src" ) || exit 1
cp /usr/share/doc/emscripten/copyright "$build/licenses/emscripten.txt"
echo "$sdl"
echo "$image"
