#!/bin/bash
# Debian's own checks of the packages build-package.sh made, in a fresh chroot of the release
# they were built for: lintian on the source package, the .changes and every .deb, and
# autopkgtest's tests of the installed packages (debian/tests), run by its null runner in that
# chroot, which is thrown away afterwards.
#
#   platforms/debian/check-package.sh RELEASE FOLDER
#
# FOLDER then holds lintian.txt (every tag, informational and pedantic ones too) and
# autopkgtest/ (its log and summary); the exit status is autopkgtest's.
set -euo pipefail
[ $# -eq 2 ] || { sed -n '2,11p' "$0" >&2; exit 2; }
here=$(cd "$(dirname "$0")" && pwd)
folder=$(cd "$2" && pwd)
rm -rf "$folder/autopkgtest" "$folder/lintian.txt"
# shellcheck disable=SC2016 # expanded in the chroot
KELVRA_CHROOT_OUT=$folder "$here/../../tools/debian-chroot.sh" shell "$1" /bin/sh -c '
    set -e
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends lintian autopkgtest dpkg-dev >/dev/null
    cd /root/out
    dsc=$(ls kelvra_*.dsc)
    changes=$(ls kelvra_*_amd64.changes)
    lintian --no-cfg --display-info --pedantic --fail-on none "$dsc" "$changes" kelvra_*.deb kelvra-data_*.deb \
        >lintian.txt 2>lintian.log
    autopkgtest --output-dir=/root/out/autopkgtest kelvra_*_amd64.deb kelvra-data_*.deb "$dsc" -- null
'
