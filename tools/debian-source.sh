#!/bin/bash
# Fetches Debian's own source packages (SDL2, SDL2_image, SDL3, ...) for the cross builds and the
# other-runtime builds, with a sources list and apt state of its own: the system's apt
# configuration is neither read for sources nor changed, and nothing comes from anywhere but
# Debian's archive.
#
#   tools/debian-source.sh version SUITE PACKAGE        prints the source version, e.g. 2.26.5+dfsg-1
#   tools/debian-source.sh fetch SUITE PACKAGE DEST     unpacks into DEST/PACKAGE-VERSION, prints it
#   tools/debian-source.sh cache-dir                    prints where the built libraries are kept
#
# SUITE is a Debian release name (bookworm, trixie, ...). The private apt state lives in
# $KELVRA_APT_DIR (default: build-apt/ in the current folder), one index per suite, refreshed
# when it is older than a day. Built libraries are cached outside the clone, in
# $KELVRA_CACHE_DIR (default: ~/.cache/kelvra), under folders named by source version.
#
# Sourced (tools/debian-sysroot.sh does), it only defines private_apt and prepare_index, which
# also take SUITE-ARCH (bookworm-arm64) for that architecture's binary packages.
set -euo pipefail

mirror=${KELVRA_DEBIAN_MIRROR:-http://deb.debian.org/debian}
keyring=/usr/share/keyrings/debian-archive-keyring.gpg
apt_root=${KELVRA_APT_DIR:-$PWD/build-apt}

usage() {
    sed -n '2,17p' "$0" >&2
    exit 2
}

# apt-get (or apt-cache) with everything pointing into this suite's private folder; for a
# SUITE-ARCH folder, with that architecture as apt's only one, whatever this machine runs.
private_apt() {
    local tool=$1 suite=$2
    shift 2
    local dir=$apt_root/$suite
    local arch=()
    if [ -f "$dir/arch" ]; then
        arch=(-o APT::Architecture="$(cat "$dir/arch")" -o APT::Architectures="$(cat "$dir/arch")")
    fi
    "$tool" -q "${arch[@]}" \
        -o Dir::Etc::SourceList="$dir/sources.list" \
        -o Dir::Etc::SourceParts="$dir/sources.list.d" \
        -o Dir::State="$dir/state" \
        -o Dir::State::status="$dir/state/status" \
        -o Dir::Cache="$dir/cache" \
        -o Debug::NoLocking=true \
        -o APT::Sandbox::User="$(id -un)" \
        "$@"
}

# prepare_index SUITE: the suite's source packages; prepare_index SUITE-ARCH: its binary
# packages for ARCH. The dpkg status stays empty: nothing counts as installed already.
prepare_index() {
    local suite=$1
    local dir=$apt_root/$suite
    mkdir -p "$dir/sources.list.d" "$dir/state/lists/partial" "$dir/cache/archives/partial"
    touch "$dir/state/status"
    [ -f "$keyring" ] || { echo "debian-source: $keyring is missing (debian-archive-keyring)" >&2; exit 1; }
    case "$suite" in
    *-*)
        echo "${suite#*-}" >"$dir/arch"
        printf 'deb [arch=%s signed-by=%s] %s %s main\n' "${suite#*-}" "$keyring" "$mirror" \
            "${suite%%-*}" >"$dir/sources.list"
        ;;
    *)
        printf 'deb-src [signed-by=%s] %s %s main\n' "$keyring" "$mirror" "$suite" >"$dir/sources.list"
        ;;
    esac
    local stamp=$dir/state/updated
    if [ -z "$(find "$stamp" -mmin -1440 2>/dev/null)" ]; then
        private_apt apt-get "$suite" update -qq >&2
        touch "$stamp"
    fi
}

source_version() {
    local suite=$1 package=$2
    prepare_index "$suite"
    # The newest version the suite lists for this source package.
    local version
    version=$(private_apt apt-cache "$suite" showsrc --only-source "$package" 2>/dev/null |
        sed -n 's/^Version: //p' | sort -V | tail -n 1)
    [ -n "$version" ] || { echo "debian-source: $suite has no source package $package" >&2; exit 1; }
    echo "$version"
}

cache_dir() {
    echo "${KELVRA_CACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/kelvra}"
}

if [ "${BASH_SOURCE[0]}" != "$0" ]; then
    return 0
fi

case "${1:-}" in
version)
    [ $# -eq 3 ] || usage
    source_version "$2" "$3"
    ;;
fetch)
    [ $# -eq 4 ] || usage
    suite=$2 package=$3 dest=$4
    version=$(source_version "$suite" "$package")
    upstream=${version#*:}
    upstream=${upstream%-*}
    mkdir -p "$dest"
    dest=$(cd "$dest" && pwd)
    target=$dest/$package-$version
    if [ ! -f "$target/.unpacked" ]; then
        command -v dpkg-source >/dev/null || { echo "debian-source: needs dpkg-dev" >&2; exit 1; }
        work=$(mktemp -d "$dest/.fetch-XXXXXX")
        (cd "$work" && private_apt apt-get "$suite" source --download-only --only-source "$package=$version" >&2)
        dsc=$(ls "$work"/*.dsc)
        # The archive's signed Release file has vouched for every file's checksum already.
        dpkg-source --no-check -x "$dsc" "$work/tree" >&2
        rm -rf "$target"
        mv "$work/tree" "$target"
        rm -rf "$work"
        echo "$upstream" >"$target/.unpacked"
    fi
    echo "$target"
    ;;
cache-dir)
    cache_dir
    ;;
*)
    usage
    ;;
esac
