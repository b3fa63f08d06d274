#!/bin/bash
# Runs a cross build's tests (ctest: the unit tests, the end-to-end suite in Xvfb and the
# install tests) on this machine, under qemu's user-mode emulator.
#
#   platforms/debian/test-under-qemu.sh BUILD SYSROOT      SYSROOT as tools/debian-sysroot.sh printed it
#
# Two routes, and it says which one it took:
#   binfmt_misc  in a user namespace of its own (unshare --user --map-root-user --mount), with
#                a binfmt_misc mounted there alone and Debian's qemu-*-static registered in it
#                with the F flag, so every program of the sysroot's architecture that any test
#                starts runs under qemu, also those started by a shell or re-executed. Linux
#                gives a user namespace its own binfmt_misc from 6.7 on. This machine's own
#                binfmt_misc is never touched.
#   per program  where that fails: ctest starts each test program through qemu (the build's
#                CMAKE_CROSSCOMPILING_EMULATOR) and the end-to-end suite starts the game
#                through it (KELVRA_LAUNCHER). What starts a program of the build by itself
#                cannot run then: those tests are skipped, each with its reason printed.
# KELVRA_QEMU_ROUTE=per-program takes the second route without trying the first.
set -euo pipefail

# Run again inside the namespace as: --namespace probe|run BUILD SYSROOT.
namespace_step=
if [ "${1:-}" = --namespace ]; then
    namespace_step=$2
    shift 2
fi
[ $# -eq 2 ] || { sed -n '2,5p' "$0" >&2; exit 2; }
build=$(cd "$1" && pwd)
sysroot=$(cd "$2" && pwd)
root=$sysroot/root
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
# The end-to-end suite's limit for each frame (tests/e2e/xgame.py): the emulated game is some
# six times slower to start, and far slower with OpenGL, than the native one.
export KELVRA_FRAME_TIMEOUT=${KELVRA_FRAME_TIMEOUT:-60}
arch=$(cat "$sysroot/dpkg/arch")
# qemu's names for Debian's architectures.
case "$arch" in
arm64) cpu=aarch64 ;;
armhf) cpu=arm ;;
*) echo "test-under-qemu: no qemu known for $arch" >&2; exit 2 ;;
esac

# In the new namespace: binfmt_misc mounted and qemu registered, or a non-zero status. Then
# the sysroot's own dynamic loader must run through it, as every test program will.
inside_namespace() {
    local conf=/usr/lib/binfmt.d/qemu-$cpu.conf loader
    [ -f "$conf" ] || { echo "no $conf (qemu-user-static)"; return 1; }
    mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc 2>&1 || return 1
    # Debian's line is :name:type:offset:magic:mask:interpreter:flags; the static qemu, opened
    # now (F), so it runs in any mount namespace the tests make, whatever their root.
    awk -F: -v OFS=: -v qemu="/usr/bin/qemu-$cpu-static" '{ $7 = qemu; $8 = "F"; print }' "$conf" \
        >/proc/sys/fs/binfmt_misc/register || return 1
    export QEMU_LD_PREFIX=$root
    loader=$(find "$root/lib" -maxdepth 1 -name 'ld-linux*.so*' | head -n 1)
    "$loader" --help >/dev/null 2>&1 || { echo "the sysroot's $loader does not run"; return 1; }
    [ "$namespace_step" = probe ] && return 0
    cd "$build" && ctest --output-on-failure -j "$jobs"
}

if [ -n "$namespace_step" ]; then
    inside_namespace
    exit
fi

if [ "${KELVRA_QEMU_ROUTE:-}" = per-program ]; then
    why="KELVRA_QEMU_ROUTE=per-program"
elif why=$(unshare --user --map-root-user --mount "$0" --namespace probe "$build" "$sysroot" 2>&1); then
    echo "test-under-qemu: route binfmt_misc (a user namespace's own, qemu-$cpu-static); kernel $(uname -r)"
    exec unshare --user --map-root-user --mount "$0" --namespace run "$build" "$sysroot"
fi

echo "test-under-qemu: route per program (qemu-$cpu -L $root); kernel $(uname -r): ${why:-no reason given}"
# These start the built programs themselves: popen of the game through /bin/sh, and death tests
# that re-execute the test program (every start-up without a display does one or the other).
# The install tests check every file but skip playing the installed game, whose launcher starts
# the program itself.
skipped=(StartUpTest.GameThatCannotStartSdlSaysWhyAndExitsWithStatusOne
    StartUpTest.InitWithoutSoundStartsWithVideoEventsAndTimerAlone
    StartUpTest.InitWithoutVideoSaysWhyAndExitsWithStatusOne
    'NoDisplayTest\..*')
for test in "${skipped[@]}"; do
    echo "test-under-qemu: skipped ${test//\\./}: it starts a built program itself, which this kernel runs only through binfmt_misc"
done
echo "test-under-qemu: install.InstallTest checks the installed files, and reports skipped as it does not play the installed game"
pattern=$(IFS='|'; echo "^(${skipped[*]})\$")
cd "$build" && KELVRA_LAUNCHER="qemu-$cpu -L $root" ctest --output-on-failure -j "$jobs" -E "$pattern"
