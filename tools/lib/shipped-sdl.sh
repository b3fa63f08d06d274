# shellcheck shell=bash disable=SC2034  # the caller uses what this defines
# Sourced by the builds that ship SDL2 and SDL2_image beside the game (platforms/windows/build-sdl.sh,
# platforms/portable/build.sh): the one Debian release they take both from, SDL2_image as they all
# carry it, reading PNG alone through its own stb_image code, and the licences that go with them.

sdl_suite=bookworm

sdl_image_png_only=(-DBUILD_SHARED_LIBS=ON -DSDL2IMAGE_VENDORED=OFF
    -DSDL2IMAGE_SAMPLES=OFF -DSDL2IMAGE_DEPS_SHARED=OFF -DSDL2IMAGE_BACKEND_STB=ON
    -DSDL2IMAGE_BACKEND_WIC=OFF -DSDL2IMAGE_PNG=ON -DSDL2IMAGE_PNG_SAVE=OFF
    -DSDL2IMAGE_AVIF=OFF -DSDL2IMAGE_BMP=OFF -DSDL2IMAGE_GIF=OFF -DSDL2IMAGE_JPG=OFF
    -DSDL2IMAGE_JPG_SAVE=OFF -DSDL2IMAGE_JXL=OFF -DSDL2IMAGE_LBM=OFF -DSDL2IMAGE_PCX=OFF
    -DSDL2IMAGE_PNM=OFF -DSDL2IMAGE_QOI=OFF -DSDL2IMAGE_SVG=OFF -DSDL2IMAGE_TGA=OFF
    -DSDL2IMAGE_TIF=OFF -DSDL2IMAGE_WEBP=OFF -DSDL2IMAGE_XCF=OFF -DSDL2IMAGE_XPM=OFF
    -DSDL2IMAGE_XV=OFF)

# The package file asks for libpng whenever PNG is on, even when the PNG code is stb_image's and
# nothing links libpng: ask for it only without a built-in backend. (cached_cmake_build runs
# this on the unpacked sources.)
prepare_source() {
    local source=$1 package=$2
    [ "$package" = libsdl2-image ] || return 0
    sed -i 's/^if(SDL2IMAGE_PNG AND NOT SDL2IMAGE_VENDORED AND NOT TARGET PNG::PNG)$/if(SDL2IMAGE_PNG AND NOT SDL2IMAGE_BACKEND_STB AND NOT SDL2IMAGE_BACKEND_WIC AND NOT SDL2IMAGE_BACKEND_IMAGEIO AND NOT SDL2IMAGE_VENDORED AND NOT TARGET PNG::PNG)/' \
        "$source/SDL2_imageConfig.cmake.in"
    grep -q 'SDL2IMAGE_PNG AND NOT SDL2IMAGE_BACKEND_STB' "$source/SDL2_imageConfig.cmake.in" ||
        { echo "shipped-sdl: the libpng condition in $source was not found" >&2; return 1; }
}

# copy_sdl_licences FOLDER SOURCES: Debian's copyright files of SDL2 (with the notices of the
# code SDL carries inside it) and of SDL2_image (with stb_image's), from the source packages of
# $sdl_suite, fetched into SOURCES unless they are there already, as FOLDER/libsdl2.txt and
# FOLDER/libsdl2-image.txt. Needs tools/debian-source.sh beside this file.
copy_sdl_licences() {
    local folder=$1 sources=$2 package source
    mkdir -p "$folder"
    for package in libsdl2 libsdl2-image; do
        source=$("$(dirname "${BASH_SOURCE[0]}")/../debian-source.sh" fetch "$sdl_suite" "$package" \
            "$sources") || return 1
        cp "$source/debian/copyright" "$folder/$package.txt" || return 1
    done
}
