#!/bin/sh
# The source tarball of a commit: its committed files, dated by the commit, in one top folder
# kelvra-<version>/, gzipped without a time stamp, so that the same commit always gives the
# same bytes. The release ships it; CI hands it to the Debian 13 stage without waiting for the
# release, and the release's test checks that the two are one.
#
#   tools/source-tarball.sh COMMIT FOLDER     writes FOLDER/kelvra-<version>.tar.gz, prints its path
set -eu
[ $# -eq 2 ] || { sed -n '2,7p' "$0" >&2; exit 2; }
here=$(cd "$(dirname "$0")" && pwd)
version=$("$here/version.sh")
mkdir -p "$2"
out=$(cd "$2" && pwd)/kelvra-$version.tar.gz
git -C "$here/.." archive --format=tar --prefix="kelvra-$version/" "$1" | gzip -9 -n >"$out.part"
mv "$out.part" "$out"
echo "$out"
