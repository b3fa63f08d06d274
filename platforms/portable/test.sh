#!/bin/bash
# The portable Linux folder (make linux-portable, make linux-portable-arm64) checked as players
# get it:
#
#   platforms/portable/test.sh BUILD_DIR            the x86_64 folder
#   platforms/portable/test.sh BUILD_DIR SYSROOT    the arm64 folder, SYSROOT as tools/debian-sysroot.sh
#                                               arm64 printed it
#
# Its tarball and programs first, here (tests/portable/portable_test.py FolderTest SymbolTest), and a
# second build of the same commit, which must give the same bytes. Then the x86_64 folder is
# played on a fresh minimal install of each Debian release from 11 to testing, in a chroot
# (tools/debian-chroot.sh) that gets only the X server and what the test itself reads the
# window with, and no SDL: the game must start from the folder alone. The arm64 folder's game
# is played under qemu here, on the C library and X libraries of Debian 12's arm64 packages.
set -euo pipefail
[ $# -eq 1 ] || [ $# -eq 2 ] || { sed -n '2,15p' "$0" >&2; exit 2; }
cd "$(dirname "$0")/../.."
build=$(cd "$1" && pwd)
tarballs=("$build"/kelvra-*-linux-*.tar.gz)
if [ ${#tarballs[@]} -ne 1 ] || [ ! -f "${tarballs[0]}" ]; then
    echo "test-portable: expected one tarball in $build: ${tarballs[*]}" >&2
    exit 1
fi
tarball=${tarballs[0]##*/}
target=linux-portable
[ $# -eq 1 ] || target=linux-portable-arm64

/usr/bin/python3 tests/portable/portable_test.py "${tarballs[0]}" FolderTest SymbolTest

# The same commit built again, in another fresh chroot and folder, gives the same bytes.
again=$build/again
rm -rf "$again"
make --no-print-directory "$target" PORTABLE_BUILD="$again" PORTABLE_ARM64_BUILD="$again" \
    >"$build/again.log" 2>&1 ||
    { tail -20 "$build/again.log" >&2; echo "test-portable: the second build failed" >&2; exit 1; }
if ! cmp "${tarballs[0]}" "$again/$tarball"; then
    echo "test-portable: two builds of one commit differ: ${tarballs[0]} and $again/$tarball" >&2
    exit 1
fi
echo "test-portable: built twice, the same bytes: $(sha256sum <"${tarballs[0]}" | cut -c1-16)" >&2

if [ $# -eq 2 ]; then
    # An emulated game's first frame can take a while: a longer limit, only a safety net.
    KELVRA_QEMU_ROOT=$(cd "$2" && pwd)/root KELVRA_FRAME_TIMEOUT=60 \
        /usr/bin/python3 tests/portable/portable_test.py "${tarballs[0]}" QemuPlayTest
    echo "test-portable: $tarball passed under qemu" >&2
    exit 0
fi

failed=()
for release in bullseye bookworm trixie forky; do
    echo "test-portable: Debian $release" >&2
    # shellcheck disable=SC2016  # expanded inside the chroot
    if ! KELVRA_CHROOT_OUT=$build tools/debian-chroot.sh shell "$release" sh -c '
        export DEBIAN_FRONTEND=noninteractive
        apt-get update -qq &&
        apt-get install -y -qq --no-install-recommends xvfb python3 python3-xlib python3-pil \
            desktop-file-utils >/dev/null &&
        python3 tests/portable/portable_test.py "/root/out/$1" PlayTest NoDisplayTest MenuEntryTest' \
        sh "$tarball"; then
        failed+=("$release")
    fi
done
if [ ${#failed[@]} -gt 0 ]; then
    echo "test-portable: failed on ${failed[*]}" >&2
    exit 1
fi
echo "test-portable: passed on Debian 11, 12, 13 and testing" >&2
