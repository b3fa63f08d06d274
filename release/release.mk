# The Makefile's part for a release (included by the Makefile at the top of the tree, and run
# from there).

# ---- A release: every platform's file of this commit, side by side, and its download page ----
#   make release       $(DIST)/<version>/: the Debian packages (amd64, arm64, armhf), the Windows
#                      zip and installer, the portable Linux tarballs, the browser game as a zip
#                      and in play/, the source tarball, SHA256SUMS (signed with RELEASE_KEY=
#                      where named), NOTES.md and the download page index.html; each part from
#                      its own target above, reusing what is built (release/release.sh). $(DIST)
#                      is the release site, which keeps every version's folder: at its root the
#                      highest version's download page and its browser game in play/
#   make test-release  a release made, then checked: its sums, the licences inside each file,
#                      the download page in Chromium, the same bytes from a second release, the
#                      next version of this commit released into the same site, and a failed
#                      part leaving no release behind and the site's root as it was (tests/release/release_test.py);
#                      SOURCE_TARBALL=FILE: a tarball of this commit made elsewhere, which the
#                      release's must equal (tools/source-tarball.sh)
#   make serve-release serves the release site $(DIST)/ as a static host does
#   make version VERSION=x.y.z   the new version written into every place that names it, the
#                      notes of CHANGELOG.md's "Not yet released" with it (release/version.py)
DIST ?= dist
PORTABLE_CPUS ?= x86_64 arm64
RELEASE_TEST_DIST ?= build-release/test

.PHONY: release test-release serve-release version
release:
	tools/install-deps.sh release
	JOBS=$(JOBS) PORTABLE_CPUS="$(PORTABLE_CPUS)" release/release.sh $(DIST)

test-release:
	tools/install-deps.sh release-test
	KELVRA_OTHER_TARBALL=$(if $(SOURCE_TARBALL),$(abspath $(SOURCE_TARBALL))) JOBS=$(JOBS) \
	  PORTABLE_CPUS="$(PORTABLE_CPUS)" /usr/bin/python3 tests/release/release_test.py $(RELEASE_TEST_DIST)

serve-release:
	@/usr/bin/python3 tools/web_server.py $(DIST) $(WEB_PORT)

version:
	@/usr/bin/python3 release/version.py "$(VERSION)"
