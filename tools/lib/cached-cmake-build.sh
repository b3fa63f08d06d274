# shellcheck shell=bash disable=SC2154  # the variables are the caller's, listed below
# Sourced by the scripts that build SDL from Debian's source packages (platforms/*/build-sdl*.sh): one way to build a package once per Debian source version into the cache
# of tools/debian-source.sh.
#
# The caller sets:
#   suite      the Debian suite to take the package from
#   cache      the platform's cache folder, e.g. $(tools/debian-source.sh cache-dir)/windows-x86_64
#   work       a folder of its own for the fetched sources and the build trees
#   jobs       how many compile jobs to run
#   configure  (optional) the configure command, default (cmake); e.g. (emcmake cmake)
#   install_options  (optional) extra options for cmake --install, e.g. (--strip)
# and may define prepare_source SOURCE_DIR PACKAGE, run on the unpacked sources before
# configuring.

tools_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# cached_cmake_build PACKAGE CMAKE_OPTIONS...: prints the package's cache folder,
# $cache/PACKAGE-VERSION, after building it there unless a complete build is there already.
# The build is installed under its final path inside a staging root and moved into place with
# a stamp when complete, so the paths in its package files are right and an interrupted build
# is never taken for a finished one.
cached_cmake_build() {
    local package=$1
    shift
    local version final
    # Each step stops the build on failure, errexit or not (a command substitution drops it).
    version=$("$tools_dir/debian-source.sh" version "$suite" "$package") || return 1
    final=$cache/$package-$version
    mkdir -p "$cache"
    # The cache is shared by every clone on the machine: a second build of the same package
    # waits for the first and then takes what it made, rather than build it again beside it
    # and move its copy over the one the first is using.
    local lock
    exec {lock}>"$final.lock"
    flock "$lock"
    if [ ! -f "$final/.complete" ]; then
        local source tree=$work/build/$package-$version stage
        source=$("$tools_dir/debian-source.sh" fetch "$suite" "$package" "$work/src") || return 1
        if declare -F prepare_source >/dev/null; then
            prepare_source "$source" "$package" || return 1
        fi
        echo "building $package $version into $final" >&2
        rm -rf "$tree"
        mkdir -p "$tree" "$cache"
        "${configure[@]:-cmake}" -S "$source" -B "$tree" -DCMAKE_INSTALL_PREFIX="$final" "$@" \
            >"$tree.configure.log" 2>&1 || { tail -40 "$tree.configure.log" >&2; return 1; }
        cmake --build "$tree" -j "$jobs" >"$tree.build.log" 2>&1 ||
            { tail -40 "$tree.build.log" >&2; return 1; }
        stage=$(mktemp -d "$cache/.stage-$package-XXXXXX")
        DESTDIR="$stage" cmake --install "$tree" ${install_options[@]+"${install_options[@]}"} \
            >"$tree.install.log" 2>&1 || { tail -40 "$tree.install.log" >&2; return 1; }
        echo "$version" >"$stage$final/.complete"
        rm -rf "$final"
        mv "$stage$final" "$final"
        rm -rf "$stage"
    fi
    exec {lock}>&-
    echo "$final"
}
