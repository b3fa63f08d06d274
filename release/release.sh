#!/bin/bash
# Makes the release of the commit checked out here into the release site DIST: every platform's
# file side by side in DIST/<version>/, with SHA256SUMS, its signature where a key is named, the
# release notes and the download page, which makes the folder a site for any static host; and at
# DIST's root, the address that outlives each version, the newest version's download page (its
# downloads linked in <version>/) and its browser game in DIST/play/, where a player's offline
# copy updates itself to each new version. The earlier versions' folders stay as they are.
#
#   release/release.sh [DIST]          what `make release` runs; DIST is dist by default
#
#   RELEASE_KEY=KEYID                signs SHA256SUMS with gpg (SHA256SUMS.asc)
#   RELEASE_KEY=minisign:SECRET_KEY  signs it with minisign (SHA256SUMS.minisig)
#   RELEASE_URL=https://HOST/PATH     the address the site will be published at: the Debian
#                                    packages' homepage; with a gpg key, the site's signed apt
#                                    repository in DIST/debian/, the source tarball's signature
#                                    and the source package's watch file that checks it
#   DEB_BUILD_OPTIONS=nocheck        the Debian packages built without running the game's tests
#   PORTABLE_CPUS="x86_64 arm64"     the portable Linux folders to make (both by default)
#
# Each part is made by its own make target, which builds only what changed: a build folder that
# already holds this commit's build is packed again, never rebuilt. The portable folders, built
# from the commit in a chroot, are taken as they are when they name this commit. The release is
# put together in DIST/.<version>.partial and moved to DIST/<version> only once every part is
# there: a part that fails stops it, naming the part and its log, and leaves no DIST/<version>.
# The root follows the highest version the site holds, not the last one released: a fix made
# later to an older version adds its folder and leaves the root on the newer one. The root is
# put together in DIST/.root.partial beside the release, and only once both are whole does the
# root's page and play/ change, by renaming: a release that fails leaves the root as it was.
# The apt repository, every version's packages the site holds, is put together in
# DIST/.debian.partial and takes DIST/debian's place the same way.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
dist=${1:-dist}
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
portable_cpus=${PORTABLE_CPUS-x86_64 arm64}
logs=$here/build-release
export MAKEFLAGS= MAKELEVEL=

fail() {
    echo "release: $*" >&2
    exit 1
}

version=$(tools/version.sh) || fail "the version could not be read"
# The files are built from the working tree and the source tarball from the commit: the two
# are the same only in a tree with nothing changed or added.
if [ -n "$(git status --porcelain)" ]; then
    git status --short >&2
    fail "the tree has changes that are not committed; a release is made of a commit alone"
fi
commit=$(git rev-parse HEAD)
# The release's date: its version's in CHANGELOG.md, the commit's while its changes are not yet
# released there (release/release_files.py).
date=$(/usr/bin/python3 release/release_files.py date CHANGELOG.md "$version") ||
    fail "CHANGELOG.md's heading for $version has a date that cannot be read"
[ -n "$date" ] || date=$(TZ=UTC git log -1 --format=%cd --date=format-local:%Y-%m-%d "$commit")
stamp=$(git log -1 --format=%ct "$commit")

mkdir -p "$dist" "$logs"
dist=$(cd "$dist" && pwd)
final=$dist/$version
partial=$dist/.$version.partial
root=$dist/.root.partial
old_root=$dist/.root.old
repository_partial=$dist/.debian.partial
rm -rf "$final" "$partial" "$root" "$old_root" "$repository_partial"
# A part still running in the background when the release stops, with all it started.
deb_part=
end_tree() {
    local child
    for child in $(pgrep -P "$1"); do end_tree "$child"; done
    kill -TERM "$1" 2>/dev/null || true
}
trap 'status=$?; if [ -n "$deb_part" ]; then end_tree "$deb_part"; wait "$deb_part" 2>/dev/null || true; fi
    rm -rf "$partial" "$root" "$old_root" "$repository_partial"; [ $status -eq 0 ] || echo "release: no $final was made" >&2' EXIT
mkdir -p "$partial"
echo "release: kelvra $version of $commit ($date) into $final" >&2

# part NAME CMD...: runs CMD, its output in build-release/NAME.log; stops the release if it fails.
part() {
    local name=$1
    shift
    echo "release: $name" >&2
    if ! "$@" >"$logs/$name.log" 2>&1; then
        tail -25 "$logs/$name.log" >&2
        fail "the $name part failed (its log: build-release/$name.log)"
    fi
}

# take PART FILE: FILE, which PART made, into the release under its own name.
take() {
    [ -s "$2" ] || fail "the $1 part made no $2"
    cp "$2" "$partial/$(basename "$2")"
}

part source tools/source-tarball.sh "$commit" "$partial"

# The Debian packages, from the source package made of the release's own source tarball: the
# source package itself (the tarball as its .orig.tar.gz, unchanged), the program for each
# architecture and its pictures' package. With a gpg key and the site's address, the source
# package's watch file checks each new version's tarball against the key's public part. They
# build in a chroot of their own while the other parts are made, and are taken after them.
debian_version=$(dpkg-parsechangelog -l platforms/debian/debian/changelog -S Version) ||
    fail "platforms/debian/debian/changelog cannot be read"
signing_key=
if [ -n "${RELEASE_KEY:-}" ] && [ "${RELEASE_KEY#minisign:}" = "$RELEASE_KEY" ] && [ -n "${RELEASE_URL:-}" ]; then
    signing_key=$logs/signing-key.asc
    gpg --armor --export --export-options export-minimal "$RELEASE_KEY" >"$signing_key" ||
        fail "gpg has no public key for RELEASE_KEY=$RELEASE_KEY"
fi
part deb make deb ARCH="amd64 arm64 armhf" JOBS="$jobs" SOURCE_TARBALL="$partial/kelvra-$version.tar.gz" \
    RELEASE_URL="${RELEASE_URL:-}" KELVRA_SIGNING_KEY="$signing_key" &
deb_part=$!

part windows make windows JOBS="$jobs"
take windows "build-windows/kelvra-$version-windows-x86_64.zip"
take windows "build-windows/kelvra-$version-windows-x86_64-setup.exe"
# A signed Windows build's detached signatures, beside the downloads rather than among them: with
# them, anyone makes the signed files again from the source (platforms/windows/README.md).
if [ -d build-windows/signatures ]; then
    cp -R build-windows/signatures "$partial/windows-signatures"
fi

for cpu in $portable_cpus; do
    case $cpu in
    x86_64) folder=build-portable target=linux-portable ;;
    arm64) folder=build-portable-arm64 target=linux-portable-arm64 ;;
    *) fail "PORTABLE_CPUS: no portable build for $cpu (x86_64, arm64)" ;;
    esac
    tarball=$folder/kelvra-$version-linux-$cpu.tar.gz
    if [ "$(cat "$tarball.commit" 2>/dev/null)" != "$commit" ]; then
        part "portable-$cpu" make "$target" JOBS="$jobs"
    fi
    take "portable-$cpu" "$tarball"
done

# The browser game twice: as a zip for a player's own site, and unpacked in play/, where the
# download page's link plays it.
web_zip() {
    make web JOBS="$jobs" &&
        /usr/bin/python3 release/release_files.py zip build-web/site "kelvra-$version-web" \
            "$partial/kelvra-$version-web.zip" "$stamp" &&
        cp -R build-web/site "$partial/play"
}
part web web_zip

# The Debian packages' part, once it has ended (it said why where it failed).
wait "$deb_part" || exit 1
deb_part=
for name in "kelvra_${debian_version}_amd64.deb" "kelvra_${debian_version}_arm64.deb" \
    "kelvra_${debian_version}_armhf.deb" "kelvra-data_${debian_version}_all.deb" \
    "kelvra_$debian_version.dsc" "kelvra_$debian_version.debian.tar.xz" "kelvra_$version.orig.tar.gz"; do
    take deb "build-deb/$name"
done
cmp -s "$partial/kelvra_$version.orig.tar.gz" "$partial/kelvra-$version.tar.gz" ||
    fail "the source package's kelvra_$version.orig.tar.gz is not the source tarball"

# The checksums of the downloads, in the format sha256sum -c reads.
(cd "$partial" && find . -maxdepth 1 -type f -printf '%P\n' | LC_ALL=C sort | xargs sha256sum) \
    >"$logs/SHA256SUMS"
mv "$logs/SHA256SUMS" "$partial/SHA256SUMS"

/usr/bin/python3 release/release_files.py notes CHANGELOG.md "$version" >"$partial/NOTES.md" ||
    fail "CHANGELOG.md has no section for $version"

signature=
if [ -z "${RELEASE_KEY:-}" ]; then
    echo "release: no RELEASE_KEY named: the release is not signed" >&2
else
    # Not through part(): the signing tool may ask for the key's passphrase on the terminal.
    echo "release: signature" >&2
    signature=$(/usr/bin/python3 release/release_files.py sign "$partial" "$RELEASE_KEY") ||
        fail "SHA256SUMS could not be signed with RELEASE_KEY=$RELEASE_KEY"
    # The source tarball's own signature, which Debian's uscan checks a new version by; beside
    # SHA256SUMS's, not among the downloads it lists.
    if [ "${RELEASE_KEY#minisign:}" = "$RELEASE_KEY" ]; then
        gpg --yes --local-user "$RELEASE_KEY" --armor --detach-sign \
            --output "$partial/kelvra-$version.tar.gz.asc" "$partial/kelvra-$version.tar.gz" ||
            fail "the source tarball could not be signed with RELEASE_KEY=$RELEASE_KEY"
    fi
fi

# The versions the site holds once this one is in; the site's root moves to this version when
# none is higher.
versions=$( (find "$dist" -mindepth 1 -maxdepth 1 -type d -printf '%f\n' |
    grep -E '^[0-9]+\.[0-9]+\.[0-9]+$' || true; echo "$version") | sort -uV)
newest=$(echo "$versions" | tail -1)

# The apt repository: only ever signed, so only with a gpg key, and only where the address its
# source names is known. Without them an earlier release's repository stays as it was.
repository=()
repository_made=
refusal=$(/usr/bin/python3 release/apt_repository.py refusal "${RELEASE_KEY:-}" "${RELEASE_URL:-}")
if [ -n "$refusal" ]; then
    echo "release: no apt repository: $refusal" >&2
else
    debs=()
    for held in $versions; do
        folder=$dist/$held
        [ "$held" = "$version" ] && folder=$partial
        # Up to 1.1.0 one package, kelvra_<version>_<arch>.deb; from then on the program's
        # kelvra_<version>-<revision>_<arch>.deb and kelvra-data_<version>-<revision>_all.deb.
        debs+=($(compgen -G "$folder/kelvra_${held}[_-]*.deb"; compgen -G "$folder/kelvra-data_${held}-*_all.deb" || true))
    done
    part repository /usr/bin/python3 release/apt_repository.py make "$repository_partial" \
        "$RELEASE_KEY" "$RELEASE_URL" "$newest" "$stamp" "$dist/debian" "${debs[@]}"
    if [ "$(tail -1 "$logs/repository.log")" = unchanged ]; then
        echo "release: the apt repository in $dist/debian/ is as it was" >&2
        rm -rf "$repository_partial"
    else
        # Not through part(): gpg may ask for the key's passphrase on the terminal.
        echo "release: the apt repository's signature" >&2
        /usr/bin/python3 release/apt_repository.py sign "$repository_partial" "$RELEASE_KEY" ||
            fail "the apt repository could not be signed with RELEASE_KEY=$RELEASE_KEY"
        chmod -R u=rwX,go=rX "$repository_partial"
        repository_made=1
    fi
    repository=(--repository=debian/kelvra-apt-source.deb)
fi

part page /usr/bin/python3 release/download_page.py "${repository[@]}" "$partial" "$version" \
    "$debian_version" "$date" "$signature" po/*.po

if [ "$newest" = "$version" ]; then
    root_site() {
        mkdir -p "$root" &&
            /usr/bin/python3 release/download_page.py "${repository[@]}" --site="$root" "$partial" "$version" \
                "$debian_version" "$date" "$signature" po/*.po &&
            cp -R "$partial/play" "$root/play"
    }
    part site root_site
    chmod -R u=rwX,go=rX "$root"
fi

chmod -R u=rwX,go=rX "$partial"
mv "$partial" "$final"
if [ -n "$repository_made" ]; then
    rm -rf "$dist/debian.old"
    [ -d "$dist/debian" ] && mv "$dist/debian" "$dist/debian.old"
    mv "$repository_partial" "$dist/debian"
    rm -rf "$dist/debian.old"
    echo "release: $dist/debian/ is the apt repository of every version the site holds" >&2
fi
if [ "$newest" = "$version" ]; then
    # The root's own files are the pages, their style, their pictures and play/: the old ones
    # go aside whole (a language dropped since leaves no page behind), the new ones come in.
    mkdir "$old_root"
    find "$dist" -mindepth 1 -maxdepth 1 \( -name 'index*.html' -o -name download.css -o -name menu \
        -o -name play \) -exec mv -t "$old_root" {} +
    find "$root" -mindepth 1 -maxdepth 1 -exec mv -t "$dist" {} +
    echo "release: $dist/index.html and $dist/play/ are $version's" >&2
else
    echo "release: the site's root stays on $newest, the highest version it holds" >&2
fi
echo "release: $final" >&2
