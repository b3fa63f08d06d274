#!/bin/sh
# Prints the game's version, as project(VERSION) in CMakeLists.txt names it: the one place the
# Makefile, the release and CI read it from.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
version=$(sed -n 's/^project(kelvra VERSION \([0-9][0-9.]*\) .*/\1/p' "$root/CMakeLists.txt")
if [ -z "$version" ]; then
    echo "version: no project(kelvra VERSION x.y.z ...) in $root/CMakeLists.txt" >&2
    exit 1
fi
echo "$version"
