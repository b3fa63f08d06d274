#!/bin/bash
# Installs the Debian packages that building and testing the game need, when they are missing.
#
#   tools/install-deps.sh game      # what building and playing need
#   tools/install-deps.sh deb       # what building the Debian packages in a chroot needs
#   tools/install-deps.sh chroots   # fresh Debian installs in chroots, and piuparts
#   tools/install-deps.sh test      # that, and what the tests need
#   tools/install-deps.sh sdl       # the tests, and what building other SDL runtimes and Wayland runs need
#   tools/install-deps.sh windows   # the Windows cross build, its packages and its tests
#   tools/install-deps.sh web       # the browser build, its test and its benchmark
#   tools/install-deps.sh arm64     # the tests, and the Raspberry Pi (arm64) cross build under qemu
#   tools/install-deps.sh armhf     # the same for 32-bit Arm (armhf)
#   tools/install-deps.sh webkit    # that, and WebKitGTK's WebDriver with its MiniBrowser in Xvfb
#   tools/install-deps.sh portable  # the portable Linux build's check: chroots, and objdump
#   tools/install-deps.sh release   # what puts a release together from its parts' builds
#   tools/install-deps.sh release-test  # that, and what checks a release: its files' insides, its page
#   tools/install-deps.sh format    # clang-format, for `make format`
#
# Several modes at once install what each needs in one go: `tools/install-deps.sh sdl web`.
set -euo pipefail
# The source tree, found without dirname: the tests run this with only stand-ins on PATH.
here=${BASH_SOURCE[0]%/*}
[ "$here" != "${BASH_SOURCE[0]}" ] || here=.
root=$here/..

[ $# -gt 0 ] || set -- game
wanted=()
for mode in "$@"; do
    # gettext's msgfmt puts the translations into the desktop and AppStream files.
    packages=(build-essential cmake pkg-config libsdl2-dev libsdl2-image-dev gettext)
    case "$mode" in
    game) ;;
    deb)
        # The source package (dpkg-source, and Python for what the release writes into it),
        # built in a fresh Debian install (mmdebstrap) that has only its build dependencies.
        packages=(dpkg-dev git python3 mmdebstrap debian-archive-keyring)
        ;;
    format)
        packages=(clang-format)
        ;;
    release)
        # Each part installs what builds it; the release itself signs (gnupg), writes the apt
        # repository (apt-utils' apt-ftparchive, dpkg-dev, appstream-compose for the software
        # centres' metadata) and the download page, whose numbers and dates are each language's
        # own, from CLDR's locale data through ICU.
        packages=(git python3 python3-icu gnupg apt-utils dpkg-dev appstream appstream-compose)
        ;;
    release-test)
        # Each part installs what builds it. The check reads the Windows files' imports (MinGW's
        # objdump), the Linux ones' (readelf), unpacks the installer (7-Zip reads NSIS's), and
        # renders the download page in headless Chromium; the two versions' installers run one
        # over the other under Wine in Xvfb.
        packages=(git binutils binutils-mingw-w64-x86-64 p7zip-full zip unzip python3 chromium
            python3-websocket python3-xlib python3-pil wine wine64 xvfb)
        # The apt repository: its indices and Release (apt-utils' apt-ftparchive), its signature
        # (gnupg), its keyring package (dpkg-dev) and lintian's check of it, and the software
        # centres' metadata (appstreamcli compose); the players' side is checked in fresh Debian
        # installs (mmdebstrap).
        packages+=(apt-utils gnupg dpkg-dev lintian appstream appstream-compose mmdebstrap
            debian-archive-keyring)
        # What the release itself needs (above).
        packages+=(python3-icu)
        ;;
    portable)
        # Fresh Debian installs to play the folder on; objdump and readelf for its programs'
        # needs, Python to read the tarball, and a C compiler for a program built here.
        packages=(mmdebstrap debian-archive-keyring git binutils gcc libc6-dev python3 xvfb
            python3-xlib python3-pil)
        ;;
    chroots)
        # Fresh Debian installs (mmdebstrap) to build the .deb in and to check its whole life on
        # (piuparts).
        packages=(mmdebstrap piuparts debian-archive-keyring git)
        ;;
    test | sdl | arm64 | armhf)
        # The fuzz target (clang's libFuzzer) and the benchmarks.
        packages+=(clang libclang-rt-dev libbenchmark-dev)
        packages+=(googletest libgtest-dev)
        # The game in a real X window, and its installed copies and .deb (tests/e2e, tests/debian).
        packages+=(python3 xvfb python3-xlib python3-pil desktop-file-utils appstream dpkg-dev file)
        # Debian's checker for the .deb, hardening-check (devscripts) for its program, and man to
        # check its manual page.
        packages+=(lintian devscripts man-db)
        # The two signers a release may be signed with, for the signing's test.
        packages+=(gnupg minisign)
        # The pictures' words in every language: art/generate.sh's tools (Pango and HarfBuzz,
        # which measure what rsvg-convert draws, through python3-gi), and every language's fonts
        # as po/scripts.tsv names them.
        packages+=(librsvg2-bin imagemagick fontconfig python3-gi gir1.2-pango-1.0
            python3-gi-cairo)
        # CLDR's locale data through ICU: each language's own name, which its catalogue's must hold.
        packages+=(python3-icu)
        while IFS=$'\t' read -r kind _family package; do
            [ "$kind" = font ] && packages+=("$package")
        done <"$root/po/scripts.tsv"
        if [ "$mode" = sdl ]; then
            # SDL 2.32 and SDL3 with sdl2-compat from Debian's sources (tools/debian-source.sh),
            # with their X11 and Wayland video drivers; Weston nested on Xvfb for the Wayland run,
            # and Mesa's software EGL, which SDL's Wayland window surface needs.
            packages+=(debian-archive-keyring libx11-dev libxext-dev libxrandr-dev libxcursor-dev
                libxi-dev libxfixes-dev libxss-dev libxkbcommon-dev libwayland-dev wayland-protocols
                libegl-dev libgl-dev libdecor-0-dev libdecor-0-plugin-1-cairo weston libegl-mesa0
                libgl1-mesa-dri)
        fi
        if [ "$mode" = arm64 ] || [ "$mode" = armhf ]; then
            # The cross compiler, the sysroot from Debian's binary packages (fetched with a private
            # apt state, see tools/debian-sysroot.sh), and qemu's user-mode emulator to run what it
            # builds: the static one to register in a private binfmt_misc, the other for running a
            # program through it by hand.
            compiler=g++-aarch64-linux-gnu
            [ "$mode" = armhf ] && compiler=g++-arm-linux-gnueabihf
            packages+=("$compiler" debian-archive-keyring qemu-user qemu-user-static)
        fi
        ;;
    windows)
        # MinGW-w64, SDL's Debian sources (tools/debian-source.sh), the zip and the installer, and
        # Wine in Xvfb for the tests. Only 64-bit Wine: the game and its installer are 64-bit.
        # python3-pefile reads the exe's icon, version information and manifest for the tests.
        # gettext: the installer's words come from the catalogues. osslsigncode signs a release
        # where a certificate is named, and the tests sign with one of their own.
        packages=(make cmake gettext g++-mingw-w64-x86-64 binutils-mingw-w64-x86-64 dpkg-dev
            debian-archive-keyring nsis zip wine wine64 xvfb python3 python3-xlib python3-pil
            python3-pefile osslsigncode openssl)
        ;;
    web | webkit)
        # Debian's Emscripten (acorn is a module of Debian's Node.js), the tools that fetch and
        # unpack Debian's SDL sources, and headless Chromium driven from Python over DevTools; the
        # test composes its frames with the X11 suite's module, which imports python3-xlib, and
        # reads the canvas with python3-pil. The site's files compressed with Brotli as well as
        # gzip.
        # gettext: the project's CMake files translate the desktop files in every build.
        packages=(cmake make gettext emscripten binaryen node-acorn python3 dpkg-dev xz-utils
            debian-archive-keyring chromium python3-websocket python3-pil python3-xlib python3-brotli)
        if [ "$mode" = webkit ]; then
            # WebKit, the engine of every iPhone browser: its WebDriver drives the MiniBrowser of
            # libwebkit2gtk in an X display.
            packages+=(webkit2gtk-driver xvfb)
        fi
        ;;
    *)
        sed -n '2,17p' "$0" >&2
        exit 2
        ;;
    esac
    wanted+=("${packages[@]}")
done

missing=()
declare -A asked=()
for package in "${wanted[@]}"; do
    [ -n "${asked[$package]:-}" ] && continue # several modes may name one package
    asked[$package]=1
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
