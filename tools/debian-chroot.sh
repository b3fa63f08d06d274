#!/bin/bash
# The game's suite on a fresh minimal Debian of another release, in a chroot of its own.
#
#   tools/debian-chroot.sh tarball RELEASE          builds (or finds) the release's base, prints it
#   tools/debian-chroot.sh test RELEASE [TARGET...] clones this commit into a fresh chroot of
#                                                   RELEASE and runs `make TARGET...` there as
#                                                   root (default: make test); with
#                                                   KELVRA_SOURCE_TARBALL=FILE, unpacks that
#                                                   source tarball there in place of the clone
#   tools/debian-chroot.sh shell RELEASE CMD...     runs CMD in a fresh chroot of RELEASE, with
#                                                   the clone in /root/kelvra/kelvra, and the
#                                                   host's $KELVRA_CHROOT_OUT (if set) in /root/out
#                                                   and $KELVRA_CHROOT_CACHE in /root/cache
#   tools/debian-chroot.sh base RELEASE             a plain minbase tarball (.tgz, for piuparts)
#
# RELEASE is a Debian release name: bookworm, trixie, forky (or testing, sid). The base is a
# minbase install with make and git added and nothing else, made by mmdebstrap from this
# machine's own configured Debian archive, cached as a tarball in $KELVRA_CACHE_DIR/chroots
# (default ~/.cache/kelvra), one per release and day. The packages the suite installs inside are
# kept in a private folder beside it (apt-RELEASE), so that the next run downloads them no more.
# Nothing of the host's apt or dpkg state is read or written: mmdebstrap keeps its own, and every
# mount is undone on the way out, whatever the tests gave.
set -euo pipefail

cache=${KELVRA_CACHE_DIR:-$HOME/.cache/kelvra}/chroots
source_dir=$(cd "$(dirname "$0")/.." && pwd)

usage() {
    sed -n '2,16p' "$0" >&2
    exit 2
}

# The Debian archive this machine installs from (its deb822 or one-line sources), else Debian's
# own address. A machine may have either kind of file or none: a fresh minimal install has only
# the one-line /etc/apt/sources.list. ($KELVRA_APT_ETC stands for /etc/apt in the tests.)
mirror() {
    local etc=${KELVRA_APT_ETC:-/etc/apt} uri="" files=() file
    for file in "$etc"/sources.list.d/*.sources; do
        [ -f "$file" ] && files+=("$file")
    done
    if [ ${#files[@]} -gt 0 ]; then
        uri=$(sed -n 's/^URIs:[[:space:]]*\(http[^[:space:]]*\/debian\)\/\{0,1\}$/\1/p' \
            "${files[@]}" | head -1) || true
    fi
    files=()
    for file in "$etc/sources.list" "$etc"/sources.list.d/*.list; do
        [ -f "$file" ] && files+=("$file")
    done
    if [ -z "$uri" ] && [ ${#files[@]} -gt 0 ]; then
        uri=$(sed -n 's/^deb[[:space:]]\+\(\[[^]]*\][[:space:]]\+\)\{0,1\}\(http[^[:space:]]*\/debian\)\/\{0,1\}[[:space:]].*/\2/p' \
            "${files[@]}" | head -1) || true
    fi
    echo "${uri:-http://deb.debian.org/debian}"
}

tarball() {
    local release=$1
    local tar=$cache/$release-$(date -u +%Y%m%d).tar lock
    mkdir -p "$cache"
    # One build of a base at a time: another run may be making the same one.
    exec {lock}>"$cache/$release.lock"
    flock "$lock"
    if [ ! -s "$tar" ]; then
        command -v mmdebstrap >/dev/null || { echo "debian-chroot: mmdebstrap is missing" >&2; exit 1; }
        # Testing's Release file may be past its Valid-Until date in an archive copy that is not
        # refreshed every few hours; the chroot's own apt is told to accept it, and only that one.
        mmdebstrap --quiet --variant=minbase --format=tar --include=make,git \
            --aptopt='Acquire::Check-Valid-Until "false"' \
            --dpkgopt='force-unsafe-io' \
            "$release" "$tar.part" "$(mirror)" >&2
        mv "$tar.part" "$tar"
        # Older days' bases of this release are of no more use.
        find "$cache" -maxdepth 1 -name "$release-*.tar" ! -name "${tar##*/}" -delete
    fi
    exec {lock}>&-
    echo "$tar"
}

# A minbase install and nothing more, gzipped as piuparts reads it, one per release and day.
base() {
    local release=$1
    local tgz=$cache/$release-base-$(date -u +%Y%m%d).tgz lock
    mkdir -p "$cache"
    exec {lock}>"$cache/$release.lock"
    flock "$lock"
    if [ ! -s "$tgz" ]; then
        mmdebstrap --quiet --variant=minbase --format=tar \
            "$release" - "$(mirror)" | gzip -1 >"$tgz.part"
        mv "$tgz.part" "$tgz"
        find "$cache" -maxdepth 1 -name "$release-base-*.tgz" ! -name "${tgz##*/}" -delete
    fi
    exec {lock}>&-
    echo "$tgz"
}

root=
mounted=()
cleanup() {
    local i
    for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
        umount -l "${mounted[i]}" 2>/dev/null || true
    done
    mounted=()
    # Only once nothing is mounted below it any more.
    if [ -n "$root" ] && ! grep -q " $root/" /proc/self/mounts; then
        rm -rf --one-file-system "$root"
    fi
}

mount_in() {
    local target=$root$1
    shift
    mkdir -p "$target"
    mount "$@" "$target"
    mounted+=("$target")
}

# in_chroot RELEASE CMD...: CMD as root in a fresh chroot of RELEASE, holding a clone of the
# commit checked out here in /root/kelvra/kelvra with the design folder beside it.
in_chroot() {
    local release=$1
    shift
    [ "$(id -u)" -eq 0 ] || { echo "debian-chroot: needs root (chroot, mount)" >&2; exit 1; }
    local tar
    tar=$(tarball "$release")
    root=$(mktemp -d "$cache/root-$release.XXXXXX")
    trap cleanup EXIT
    trap 'exit 130' INT TERM
    # In memory when the machine has plenty: unpacking, installing and building there spare the
    # disk, and the tree goes with one unmount.
    if [ "$(awk '/^MemAvailable:/ {print int($2 / 1048576)}' /proc/meminfo)" -ge 12 ]; then
        mount_in "" -t tmpfs -o size=8g,mode=0755 tmpfs
    fi
    tar -C "$root" -xf "$tar"
    mount_in /proc -t proc proc
    mount_in /sys -t sysfs sysfs
    mount_in /dev --rbind /dev
    mount --make-rslave "$root/dev"
    mount_in /dev/pts -t devpts -o newinstance,ptmxmode=0666 devpts
    mount_in /dev/shm -t tmpfs -o mode=1777 tmpfs
    mkdir -p "$cache/apt-$release"
    # Every chroot of a release shares its downloaded packages, and apt inside takes that
    # folder's lock at once or fails: a second run's chroot of the same release (another clone's
    # CI, say) waits for the first to end.
    local apt_lock
    exec {apt_lock}>"$cache/apt-$release.lock"
    if ! flock -n "$apt_lock"; then
        echo "debian-chroot: waiting for another chroot of $release, which uses the same package cache" >&2
        flock "$apt_lock"
    fi
    mount_in /var/cache/apt/archives --bind "$cache/apt-$release"
    cp /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true
    # A folder of the host's for what the run hands back (a built package), when asked for,
    # and one for what a build keeps from run to run (libraries built once per version).
    [ -n "${KELVRA_CHROOT_OUT:-}" ] && mount_in /root/out --bind "$KELVRA_CHROOT_OUT"
    [ -n "${KELVRA_CHROOT_CACHE:-}" ] && mount_in /root/cache --bind "$KELVRA_CHROOT_CACHE"

    # The commit under test, as a fresh clone would have it: committed files only; or, with
    # KELVRA_SOURCE_TARBALL, a release's source tarball unpacked, as one who downloads it has it.
    local commit
    mkdir -p "$root/root/kelvra"
    if [ -n "${KELVRA_SOURCE_TARBALL:-}" ]; then
        mkdir "$root/root/kelvra/kelvra"
        tar -xzf "$KELVRA_SOURCE_TARBALL" -C "$root/root/kelvra/kelvra" --strip-components=1
        commit="the source tarball $KELVRA_SOURCE_TARBALL"
    else
        commit=$(git -C "$source_dir" rev-parse HEAD)
        git clone --quiet --no-local --no-checkout "$source_dir" "$root/root/kelvra/kelvra"
        git -C "$root/root/kelvra/kelvra" checkout --quiet --detach "$commit"
        commit="commit $commit"
    fi
    local shared=${KELVRA_SHARED:-$source_dir/../shared}
    [ -d "$shared" ] && cp -a "$shared" "$root/root/kelvra/shared"

    echo "debian-chroot: $release ($tar), $commit" >&2
    local status=0
    chroot "$root" /usr/bin/env -i HOME=/root TERM="${TERM:-dumb}" LANG=C.UTF-8 \
        PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
        /bin/sh -c 'cd /root/kelvra/kelvra && exec "$@"' sh "$@" || status=$?
    return $status
}

case "${1:-}" in
tarball)
    [ $# -eq 2 ] || usage
    tarball "$2"
    ;;
test)
    [ $# -ge 2 ] || usage
    release=$2
    shift 2
    in_chroot "$release" make "${@:-test}"
    ;;
base)
    [ $# -eq 2 ] || usage
    base "$2"
    ;;
mirror)
    mirror
    ;;
shell)
    [ $# -ge 3 ] || usage
    release=$2
    shift 2
    in_chroot "$release" "$@"
    ;;
*) usage ;;
esac
