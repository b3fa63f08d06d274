#!/bin/bash
# The game's Debian packages, as Debian's build daemons make them: the source package from the
# release's source tarball, then its binaries built by dpkg-buildpackage in a fresh chroot of
# the target release that holds only the build dependencies the source package declares, with
# no network while it builds (what sbuild does, with the project's own chroot tool).
#
#   platforms/debian/build-package.sh RELEASE "ARCH..." OUT
#
# OUT then holds kelvra_<version>.orig.tar.gz (the source tarball, its bytes unchanged),
# kelvra_<version>-<revision>.dsc and .debian.tar.xz, the binary packages and each build's
# .changes and .buildinfo. On amd64 both packages are built and the game's tests run in the
# build (DEB_BUILD_OPTIONS=nocheck leaves them out); arm64 and armhf are cross-built the way
# Debian cross-builds (dpkg-buildpackage -a ARCH -Pcross,nocheck), the program's package alone,
# as kelvra-data is the same on every architecture. Several architectures share one chroot,
# their build dependencies side by side (multiarch), and build at the same time.
#
#   KELVRA_SOURCE_TARBALL=FILE  the source tarball to build from (default: made of HEAD)
#   RELEASE_URL=https://HOST/PATH  the address the release is published at: the package's
#                               homepage, its copyright's Source and its watch file
#   KELVRA_SIGNING_KEY=FILE     the release key's public part (ASCII armour): the watch file
#                               then checks each tarball's signature against it
#   JOBS=N                      parallel=N
#
# OUT is emptied first; when it already holds the binaries of the same tarball, release,
# architectures, address and options, they are kept, and the source package alone is made anew.
set -euo pipefail
# The source package carries its files' modes: they must not depend on who builds it.
umask 022
[ $# -eq 3 ] || { sed -n '2,24p' "$0" >&2; exit 2; }
release=$1
read -ra arches <<<"$2"
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
[ ${#arches[@]} -gt 0 ] || { echo "build-package: no architecture named" >&2; exit 2; }
for arch in "${arches[@]}"; do
    case $arch in
    amd64 | arm64 | armhf) ;;
    *) echo "build-package: no build for $arch (amd64, arm64, armhf)" >&2; exit 2 ;;
    esac
done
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

# What the binaries are made of; the same again finds them there. The key is not: it goes
# into the source package alone, which is made anew each time.
stamp=$( (sha256sum <"$work/kelvra_$version.orig.tar.gz"
    echo "$release ${arches[*]} ${RELEASE_URL:-} ${DEB_BUILD_OPTIONS:-}") | sha256sum | cut -d' ' -f1)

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
# As Debian's own source packages have them: no file writable but by its owner (the tarball
# gives the folder git archive's 664).
chmod -R u+rwX,go=rX "$tree/debian"
(cd "$work" && dpkg-source --build "kelvra-$version" >"$work/dpkg-source.log" 2>&1) ||
    { cat "$work/dpkg-source.log" >&2; exit 1; }
rm -rf "$tree"
dsc=kelvra_$debian_version.dsc
source_files=("$work/$dsc" "$work/kelvra_$debian_version.debian.tar.xz" "$work/kelvra_$version.orig.tar.gz")
if [ "$(cat "$out/.built" 2>/dev/null)" = "$stamp" ]; then
    cp "${source_files[@]}" "$out/"
    echo "build-package: $out already holds these binaries; the source package is made anew" >&2
    exit 0
fi
find "$out" -mindepth 1 -delete

# The binaries, as an unprivileged user in a fresh chroot, each architecture at the same path
# every time. The chroot's own architecture is amd64; the others are cross-built.
options="parallel=$jobs${DEB_BUILD_OPTIONS:+ $DEB_BUILD_OPTIONS}"
# One line a build: its architecture, dpkg-buildpackage's options, apt-get build-dep's and
# DEB_BUILD_OPTIONS.
builds=
for arch in "${arches[@]}"; do
    if [ "$arch" != amd64 ]; then
        builds+="$arch|-B -a$arch -Pcross,nocheck|-a $arch -P cross,nocheck|$options nocheck"$'\n'
    elif [[ " $options " == *" nocheck "* ]]; then
        builds+="amd64|-b -Pnocheck|-P nocheck|$options"$'\n'
    else
        builds+="amd64|-b||$options"$'\n'
    fi
done
mkdir -p "$work/out"
cp "${source_files[@]}" "$work/out/"
# shellcheck disable=SC2016 # expanded in the chroot
KELVRA_CHROOT_OUT=$work/out "$top/tools/debian-chroot.sh" shell "$release" /bin/sh -c '
    set -e
    export DEBIAN_FRONTEND=noninteractive
    dsc=$1 builds=$2
    foreign=$(echo "$builds" | cut -d"|" -f1 | grep -vx amd64 || true)
    for arch in $foreign; do
        dpkg --add-architecture "$arch"
    done
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends build-essential \
        $(for arch in $foreign; do echo "crossbuild-essential-$arch"; done) >/dev/null
    cd /root/out
    echo "$builds" | while IFS="|" read -r arch build deps _options; do
        [ -z "$arch" ] || apt-get build-dep -y -qq --no-install-recommends $deps "./$dsc" >/dev/null
    done
    useradd --create-home builder
    mkdir /build
    pids=
    for arch in $(echo "$builds" | cut -d"|" -f1); do
        build=$(echo "$builds" | grep "^$arch|" | cut -d"|" -f2)
        options=$(echo "$builds" | grep "^$arch|" | cut -d"|" -f4)
        mkdir "/build/$arch"
        cp /root/out/kelvra_* "/build/$arch/"
        chown -R builder /build
        # No network from here on: the build has what it declared, and nothing else.
        (cd "/build/$arch" && unshare --net runuser -u builder -- sh -c "
            dpkg-source --extract $dsc kelvra >/dev/null &&
            cd kelvra && DEB_BUILD_OPTIONS=\"$options\" dpkg-buildpackage -us -uc $build") \
            >"/build/$arch.log" 2>&1 &
        pids="$pids $!:$arch"
    done
    status=0
    for job in $pids; do
        arch=${job#*:}
        if ! wait "${job%%:*}"; then
            tail -60 "/build/$arch.log"
            echo "build-package: the $arch build failed" >&2
            status=1
        fi
        cp "/build/$arch.log" "/root/out/build-$arch.log"
    done
    [ $status -eq 0 ]
    cp /build/*/*.deb /build/*/*.changes /build/*/*.buildinfo /root/out/
' sh "$dsc" "$builds"

cp "$work"/out/* "$out/"
echo "$stamp" >"$out/.built"
ls "$out" >&2
