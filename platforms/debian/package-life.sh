#!/bin/bash
# The package's whole life on fresh Debian installs, as Debian's piuparts checks a package: the
# .deb built from this commit on BUILD_RELEASE (on this machine when it runs that release, else in
# a fresh chroot of it) is installed with its dependencies on a fresh minbase of each
# ON_RELEASE, the game started, then removed and purged, and nothing may be left behind.
#
#   platforms/debian/package-life.sh BUILD_RELEASE [ON_RELEASE...]
#
# Without ON_RELEASE, Debian 12's package goes on 12 and on 13, where a player who upgrades takes
# it; another release's package goes on that release. Logs and the .deb are kept in
# build-package-life/BUILD_RELEASE/.
set -euo pipefail

[ $# -ge 1 ] || { sed -n '2,11p' "$0" >&2; exit 2; }
build_release=$1
shift
on=("$@")
if [ ${#on[@]} -eq 0 ]; then
    case "$build_release" in
    bookworm) on=(bookworm trixie) ;;
    *) on=("$build_release") ;;
    esac
fi
folder=$(cd "$(dirname "$0")" && pwd)
tools=$(cd "$folder/../../tools" && pwd)
out=${KELVRA_PACKAGE_LIFE_DIR:-$PWD/build-package-life}/$build_release
rm -rf "$out"
mkdir -p "$out"
command -v piuparts >/dev/null || { echo "package-life: piuparts is missing" >&2; exit 1; }

# The package as a player of that release would build it: make deb on a clone of this commit,
# here when this machine runs that release (its own make test has just passed here), else in a
# fresh chroot of it.
here=$(. /etc/os-release 2>/dev/null && echo "${VERSION_CODENAME:-}")
if [ "$here" = "$build_release" ]; then
    git clone --quiet --no-local "$tools/.." "$out/source" >"$out/build.log" 2>&1 &&
        make -C "$out/source" deb JOBS="${JOBS:-4}" >>"$out/build.log" 2>&1 &&
        cp "$out"/source/build-deb/kelvra_*.deb "$out/"
else
    KELVRA_CHROOT_OUT=$out "$tools/debian-chroot.sh" shell "$build_release" \
        sh -c 'make deb JOBS=${JOBS:-4} && cp build-deb/kelvra_*.deb /root/out/' >"$out/build.log" 2>&1
fi || { tail -40 "$out/build.log" >&2; echo "package-life: building on $build_release failed" >&2; exit 1; }
rm -rf "$out/source"
deb=$(ls "$out"/kelvra_*.deb)

# piuparts' own chroots in memory, as tools/debian-chroot.sh keeps its own, when there is plenty.
scratch=$(mktemp -d "${TMPDIR:-/tmp}/package-life.XXXXXX")
trap 'umount "$scratch" 2>/dev/null; rmdir "$scratch"' EXIT
if [ "$(awk '/^MemAvailable:/ {print int($2 / 1048576)}' /proc/meminfo)" -ge 12 ]; then
    mount -t tmpfs -o size=4g,mode=0700 tmpfs "$scratch"
fi

# The archive the bases came from; the script stops here if it cannot say.
mirror=$("$tools/debian-chroot.sh" mirror)
status=0
for release in "${on[@]}"; do
    base=$("$tools/debian-chroot.sh" base "$release")
    echo "package-life: ${deb##*/} built on $build_release, on a fresh $release"
    # Ignored, and only it: debconf's own scratch folder, which a dependency's installation
    # (through debconf's frontend) may leave in /var/cache/debconf. It belongs to debconf, not
    # to this package, which has no maintainer scripts and no debconf questions.
    if piuparts --basetgz="$base" --distribution="$release" --mirror="$mirror main" \
        --no-upgrade-test --scriptsdir="$folder/piuparts" --ignore=/var/cache/debconf/tmp.ci/ \
        --tmpdir="$scratch" --log-file="$out/piuparts-$release.log" "$deb" >/dev/null 2>&1; then
        grep -o 'PASS: All tests.' "$out/piuparts-$release.log" || true
    else
        grep -E ' (ERROR|FAIL):' "$out/piuparts-$release.log" | head -20 >&2 || true
        tail -30 "$out/piuparts-$release.log" >&2
        echo "package-life: FAILED on $release; the log: $out/piuparts-$release.log" >&2
        status=1
    fi
done
exit $status
