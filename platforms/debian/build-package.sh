#!/bin/bash
# The game's Debian packages, as Debian's build daemons make them: the source package from the
# release's source tarball, then its binaries built by dpkg-buildpackage in a fresh chroot of
# the target release that holds only the build dependencies the source package declares, with
# no network while it builds (what sbuild does, with the project's own chroot tool).
#
#   platforms/debian/build-package.sh RELEASE ARCH OUT
#
# OUT then holds kelvra_<version>.orig.tar.gz (the source tarball, its bytes unchanged),
# kelvra_<version>-<revision>.dsc and .debian.tar.xz, the binary packages and the build's
# .changes and .buildinfo. On amd64 both packages are built and the game's tests run in the
# build (DEB_BUILD_OPTIONS=nocheck leaves them out); arm64 and armhf are cross-built the way
# Debian cross-builds (dpkg-buildpackage -a ARCH -Pcross,nocheck), the program's package alone,
# as kelvra-data is the same on every architecture.
#
#   KELVRA_SOURCE_TARBALL=FILE  the source tarball to build from (default: made of HEAD)
#   RELEASE_URL=https://HOST/PATH  the address the release is published at: the package's
#                               homepage, its copyright's Source and its watch file
#   KELVRA_SIGNING_KEY=FILE     the release key's public part (ASCII armour): the watch file
#                               then checks each tarball's signature against it
#   JOBS=N                      parallel=N
#
# OUT is emptied first; when it already holds the build of the same tarball, release, address,
# key and options, that build is kept as it is.
set -euo pipefail
[ $# -eq 3 ] || { sed -n '2,21p' "$0" >&2; exit 2; }
release=$1 arch=$2
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
case $arch in
amd64 | arm64 | armhf) ;;
*) echo "build-package: no build for $arch (amd64, arm64, armhf)" >&2; exit 2 ;;
esac
mkdir -p "$3"
out=$(cd "$3" && pwd)

work=$(mktemp -d "${TMPDIR:-/tmp}/kelvra-package.XXXXXX")
trap 'rm -rf "$work"' EXIT
tarball=${KELVRA_SOURCE_TARBALL:-}
[ -n "$tarball" ] || tarball=$("$top/tools/source-tarball.sh" HEAD "$work/tarball")
# The versions are the tarball's own, which may be another version's than this tree's.
version=$(basename "$tarball" .tar.gz)
version=${version#kelvra-}
[[ $version =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]] ||
    { echo "build-package: $tarball is not named kelvra-<version>.tar.gz" >&2; exit 1; }
cp "$tarball" "$work/kelvra_$version.orig.tar.gz"

# What the build is made of; the same again finds the build there.
stamp=$( (sha256sum <"$work/kelvra_$version.orig.tar.gz"
    echo "$release $arch ${RELEASE_URL:-} ${DEB_BUILD_OPTIONS:-}"
    [ -z "${KELVRA_SIGNING_KEY:-}" ] || sha256sum <"$KELVRA_SIGNING_KEY") | sha256sum | cut -d' ' -f1)
if [ "$(cat "$out/.built" 2>/dev/null)" = "$stamp" ]; then
    echo "build-package: $out already holds this build" >&2
    exit 0
fi
find "$out" -mindepth 1 -delete

# The source package: the tarball unpacked, with the Debian folder it carries beside it.
tar -xzf "$work/kelvra_$version.orig.tar.gz" -C "$work"
tree=$work/kelvra-$version
[ -d "$tree/platforms/debian/debian" ] || { echo "build-package: $tarball has no platforms/debian/debian/" >&2; exit 1; }
cp -a "$tree/platforms/debian/debian" "$tree/debian"
debian_version=$(dpkg-parsechangelog -l "$tree/debian/changelog" -S Version)
case $debian_version in
"$version"-*) ;;
*) echo "build-package: debian/changelog's $debian_version is not a revision of $version" >&2; exit 1 ;;
esac
/usr/bin/python3 "$here/source_package.py" "$tree/debian" "${RELEASE_URL:-}" "${KELVRA_SIGNING_KEY:-}"
(cd "$work" && dpkg-source --build "kelvra-$version" >"$work/dpkg-source.log" 2>&1) ||
    { cat "$work/dpkg-source.log" >&2; exit 1; }
rm -rf "$tree"
dsc=kelvra_$debian_version.dsc

# The binaries, as an unprivileged user in a fresh chroot, at the same path every time.
options="parallel=$jobs${DEB_BUILD_OPTIONS:+ $DEB_BUILD_OPTIONS}"
build=(dpkg-buildpackage -us -uc -b)
deps=(apt-get build-dep -y -qq --no-install-recommends)
foreign=
if [ "$arch" != amd64 ]; then
    options="$options nocheck"
    build=(dpkg-buildpackage -us -uc -B -a "$arch" -Pcross,nocheck)
    deps+=(-a "$arch" -P cross,nocheck)
    foreign=$arch
elif [[ " $options " == *" nocheck "* ]]; then
    build+=(-Pnocheck)
    deps+=(-P nocheck)
fi
mkdir -p "$work/out"
cp "$work/$dsc" "$work/kelvra_$debian_version.debian.tar.xz" "$work/kelvra_$version.orig.tar.gz" "$work/out/"
# shellcheck disable=SC2016 # expanded in the chroot
KELVRA_CHROOT_OUT=$work/out "$top/tools/debian-chroot.sh" shell "$release" /bin/sh -c '
    set -e
    export DEBIAN_FRONTEND=noninteractive
    if [ -n "$1" ]; then
        dpkg --add-architecture "$1"
    fi
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends build-essential ${1:+crossbuild-essential-$1} >/dev/null
    cd /root/out
    shift
    deps=$1 build=$2 options=$3 dsc=$4
    $deps "./$dsc" >/dev/null
    useradd --create-home builder
    mkdir /build
    cp /root/out/kelvra_* /build/
    chown -R builder /build
    cd /build
    # No network from here on: the build has what it declared, and nothing else.
    unshare --net runuser -u builder -- sh -c "
        dpkg-source --extract $dsc kelvra >/dev/null &&
        cd kelvra && DEB_BUILD_OPTIONS=\"$options\" $build"
    cd /build
    cp *.deb *.changes *.buildinfo /root/out/
' sh "$foreign" "${deps[*]}" "${build[*]}" "$options" "$dsc"

cp "$work"/out/* "$out/"
echo "$stamp" >"$out/.built"
ls "$out" >&2
