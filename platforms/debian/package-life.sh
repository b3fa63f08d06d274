#!/bin/bash
# The packages' whole life, as Debian checks a package before it enters the archive: the source
# package built in a fresh chroot of BUILD_RELEASE with its tests (build-package.sh), lintian and
# autopkgtest there (check-package.sh), then piuparts installing both packages with their
# dependencies on a fresh minbase of each ON_RELEASE, starting the game, removing and purging
# them, with nothing left behind; last, tests/debian/package_test.py on what they all made.
#
#   platforms/debian/package-life.sh BUILD_RELEASE [ON_RELEASE...]
#
#   KELVRA_SOURCE_TARBALL=FILE  the source tarball to build from (default: made of HEAD)
#
# Without ON_RELEASE, Debian 12's packages go on 12 and on 13, where a player who upgrades takes
# them; another release's packages go on that release. Logs are kept in
# build-package-life/BUILD_RELEASE/, the packages in its packages/, where the same build again
# is taken as it is.
set -euo pipefail

[ $# -ge 1 ] || { sed -n '2,14p' "$0" >&2; exit 2; }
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
top=$(cd "$folder/../.." && pwd)
tools=$top/tools
out=${KELVRA_PACKAGE_LIFE_DIR:-$PWD/build-package-life}/$build_release
packages=$out/packages
mkdir -p "$packages"
find "$out" -mindepth 1 -maxdepth 1 ! -name packages -exec rm -rf {} +
command -v piuparts >/dev/null || { echo "package-life: piuparts is missing" >&2; exit 1; }

# step NAME CMD...: CMD's output in NAME.log; a failure shows its end and stops here.
step() {
    local name=$1
    shift
    echo "package-life: $name" >&2
    if ! "$@" >"$out/$name.log" 2>&1; then
        tail -40 "$out/$name.log" >&2
        echo "package-life: $name failed on $build_release; the log: $out/$name.log" >&2
        exit 1
    fi
}

step build "$folder/build-package.sh" "$build_release" amd64 "$packages"
step check "$folder/check-package.sh" "$build_release" "$packages"
debs=("$packages"/kelvra_*_amd64.deb "$packages"/kelvra-data_*_all.deb)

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
    echo "package-life: the packages built on $build_release, on a fresh $release" >&2
    # Ignored, and only it: debconf's own scratch folder, which a dependency's installation
    # (through debconf's frontend) may leave in /var/cache/debconf. It belongs to debconf, not
    # to these packages, which have no maintainer scripts and no debconf questions.
    if piuparts --basetgz="$base" --distribution="$release" --mirror="$mirror main" \
        --no-upgrade-test --scriptsdir="$folder/piuparts" --ignore=/var/cache/debconf/tmp.ci/ \
        --tmpdir="$scratch" --log-file="$out/piuparts-$release.log" "${debs[@]}" >/dev/null 2>&1; then
        grep -o 'PASS: All tests.' "$out/piuparts-$release.log" >&2 || true
    else
        grep -E ' (ERROR|FAIL):' "$out/piuparts-$release.log" | head -20 >&2 || true
        tail -30 "$out/piuparts-$release.log" >&2
        echo "package-life: FAILED on $release; the log: $out/piuparts-$release.log" >&2
        status=1
    fi
done
[ $status -eq 0 ] || exit $status

KELVRA_PACKAGES=$packages KELVRA_ASSETS=$top/assets \
    /usr/bin/python3 "$top/tests/debian/package_test.py" 2>&1 | tee "$out/package-test.log" >&2
exit "${PIPESTATUS[0]}"
