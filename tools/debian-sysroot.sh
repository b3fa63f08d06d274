#!/bin/bash
# Builds a sysroot for cross-building the game for another Debian architecture (the Raspberry
# Pi's arm64, or armhf), from Debian's own binary packages, and prints its folder:
#
#   tools/debian-sysroot.sh ARCH        e.g. arm64; prints $cache/sysroot-ARCH-KEY
#
# In that folder:
#   root/   the packages SDL2, SDL2_image, the C++ library and GoogleTest need for building
#           and running, unpacked with dpkg-deb -x, their absolute symbolic links made relative
#   dpkg/   a dpkg database of root/ (status, file lists, symbols and shlibs files, arch), for
#           dpkg-shlibdeps and for installing the game's .deb into a scratch root; its file
#           lists name the files under root/ by their full paths, as dpkg-shlibdeps finds them
#
# apt resolves and downloads the packages with a private configuration (tools/debian-source.sh:
# ARCH as its only architecture, an empty dpkg status, a sources list of its own signed with
# Debian's archive keyring). This machine's dpkg and apt configuration are neither read for
# sources nor changed. KEY is a hash of the resolved package list with versions: a new version
# in the archive gives a new sysroot, the same list reuses the one built before. The cache is
# $KELVRA_CACHE_DIR (tools/debian-source.sh cache-dir); the apt state lives there too.
set -euo pipefail

tools_dir=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=debian-source.sh
. "$tools_dir/debian-source.sh"

arch=${1:-}
if [ $# -ne 1 ] || [ -z "$arch" ]; then
    sed -n '2,5p' "$0" >&2
    exit 2
fi
suite=bookworm
packages=(libc6-dev libstdc++-12-dev libsdl2-dev libsdl2-image-dev libgtest-dev)
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
cache=$(cache_dir)
apt_root=${KELVRA_APT_DIR:-$cache/apt}
key=$suite-$arch

mkdir -p "$cache"
# The cache and its apt state are shared by every clone on the machine: a second run waits
# for the first, and then finds the sysroot it made, instead of cleaning the apt archives and
# removing the sysroot that the first is unpacking or building against.
exec {lock}>"$cache/sysroot-$arch.lock"
flock "$lock"
prepare_index "$key"
# "Inst NAME (VERSION ...)" for every package apt would install into the empty sysroot.
resolved=$(private_apt apt-get "$key" install --simulate --no-install-recommends -y "${packages[@]}" |
    sed -n 's/^Inst \([^ ]*\) (\([^ ]*\) .*/\1 \2/p' | sort)
[ -n "$resolved" ] || { echo "debian-sysroot: apt resolved no packages for $arch" >&2; exit 1; }
final=$cache/sysroot-$arch-$(printf '%s\n' "$resolved" | sha256sum | cut -c1-16)
if [ -f "$final/.complete" ]; then
    echo "$final"
    exit 0
fi

echo "debian-sysroot: $(printf '%s\n' "$resolved" | wc -l) packages for $arch into $final" >&2
archives=$apt_root/$key/cache/archives
private_apt apt-get "$key" clean
private_apt apt-get "$key" install --download-only --no-install-recommends -y -qq \
    "${packages[@]}" >&2
stage=$(mktemp -d "$cache/.stage-sysroot-$arch-XXXXXX")
trap 'rm -rf "$stage"' EXIT
mkdir -p "$stage/root" "$stage/dpkg/info" "$stage/dpkg/updates" "$stage/dpkg/triggers"
echo "$arch" >"$stage/dpkg/arch"
# Format 1: the database names a Multi-Arch: same package's files as NAME:ARCH.*
echo 1 >"$stage/dpkg/info/format"

# One package: its files into root/, and its record, file list and library files into dpkg/.
# The records go to one file per package first, so the unpacking runs in parallel.
enter_package() {
    local deb=$1 stage=$2 final=$3
    local fields name info control
    dpkg-deb -x "$deb" "$stage/root"
    fields=$(dpkg-deb -f "$deb")
    name=$(sed -n 's/^Package: //p' <<<"$fields")
    info=$name
    # dpkg names the files of a package that several architectures may share with its arch.
    if grep -qx 'Multi-Arch: same' <<<"$fields"; then
        info=$name:$(sed -n 's/^Architecture: //p' <<<"$fields")
    fi
    sed '1a Status: install ok installed' <<<"$fields" >"$stage/dpkg/$name.record"
    dpkg-deb --fsys-tarfile "$deb" | tar -t | sed -e 's|^\./||' -e 's|/$||' -e '/^$/d' \
        -e "s|^|$final/root/|" >"$stage/dpkg/info/$info.list"
    control=$(mktemp -d "$stage/control-XXXXXX")
    dpkg-deb -e "$deb" "$control"
    for file in symbols shlibs; do
        if [ -f "$control/$file" ]; then
            cp "$control/$file" "$stage/dpkg/info/$info.$file"
        fi
    done
    rm -rf "$control"
}
export -f enter_package
find "$archives" -maxdepth 1 -name '*.deb' -print0 |
    xargs -0 -P "$jobs" -I{} bash -c 'enter_package "$1" "$2" "$3"' _ {} "$stage" "$final"
for record in "$stage"/dpkg/*.record; do
    cat "$record"
    echo
    rm "$record"
done >"$stage/dpkg/status"

# Links such as usr/lib/<triplet>/libz.so -> /lib/<triplet>/libz.so.1 point into this machine
# itself from inside the sysroot: make them point into the sysroot.
find "$stage/root" -type l -lname '/*' -print0 | while IFS= read -r -d '' link; do
    target=$(readlink "$link")
    ln -sfn "$(realpath -m -s --relative-to="$(dirname "$link")" "$stage/root$target")" "$link"
done

private_apt apt-get "$key" clean
echo "$resolved" >"$stage/packages.txt"
touch "$stage/.complete"
# Only the newest sysroot of an architecture is kept: each is some 460 MB.
for old in "$cache"/sysroot-"$arch"-*; do
    [ "$old" = "$final" ] || rm -rf "$old"
done
rm -rf "$final"
mv "$stage" "$final"
trap - EXIT
echo "$final"
