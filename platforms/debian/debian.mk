# The Makefile's part for the Debian package, the Linux desktop's SDL runtimes and the Arm
# builds (included by the Makefile at the top of the tree, and run from there).

# The Debian packages, as Debian's build daemons make them (platforms/debian/build-package.sh):
# the source package from the source tarball of this commit (or SOURCE_TARBALL=FILE), and its
# binaries built in a fresh chroot of DEB_RELEASE, into $(DEB_BUILD)/. ARCH="amd64 arm64 armhf"
# also cross-builds the program's package for the Raspberry Pi, in the same chroot; the
# release's RELEASE_URL and KELVRA_SIGNING_KEY, where given, go into the source package. Run as
# root (chroot).
DEB_BUILD ?= build-deb
DEB_RELEASE ?= bookworm
ARCH ?= amd64

.PHONY: deb
deb: deps-deb
	JOBS=$(JOBS) KELVRA_SOURCE_TARBALL=$(if $(SOURCE_TARBALL),$(abspath $(SOURCE_TARBALL))) \
	  platforms/debian/build-package.sh $(DEB_RELEASE) "$(ARCH)" $(DEB_BUILD)

# ---- Other Debian releases, each a fresh minimal install in a chroot (run as root) ----
#   make test-debian RELEASE=trixie        `make test` there, on a clone of this commit, or on
#                                          a release's source tarball: SOURCE_TARBALL=FILE
#   make test-package-life RELEASE=bookworm  the source package built there, checked by lintian
#                                          and autopkgtest, installed, started, removed and
#                                          purged by piuparts on fresh installs; see
#                                          platforms/debian/package-life.sh for which releases
RELEASE ?= trixie

.PHONY: test-debian test-package-life
test-debian:
	tools/install-deps.sh chroots
	KELVRA_SOURCE_TARBALL=$(if $(SOURCE_TARBALL),$(abspath $(SOURCE_TARBALL))) \
	  tools/debian-chroot.sh test $(RELEASE) test JOBS=$(JOBS) FUZZ_SECONDS=$(FUZZ_SECONDS)

test-package-life:
	tools/install-deps.sh chroots deb test
	JOBS=$(JOBS) KELVRA_SOURCE_TARBALL=$(if $(SOURCE_TARBALL),$(abspath $(SOURCE_TARBALL))) \
	  platforms/debian/package-life.sh $(RELEASE)

# The source and binary packages built twice, as `make deb` builds them, from clean clones of the
# commit checked out here, in other folders, later, under other umasks, locales and time zones:
# the two must be the same bytes. Run as root (chroot).
.PHONY: test-reproducible
test-reproducible: deps-deb
	KELVRA_SOURCE=$(CURDIR) JOBS=$(JOBS) /usr/bin/python3 tests/debian/reproducible_test.py

# The same built game on Debian 13's SDL 2.32 and sdl2-compat over SDL 3.2, and on testing's
# sdl2-compat over SDL 3.4 (built from Debian's sources into the cache of tools/debian-source.sh,
# once), in X11 and under Weston on Wayland; see tests/e2e/sdl_runtimes.py. Builds the game and its tests in $(BUILD) only if they are missing.
SDL_RUNTIMES_BUILD ?= build-sdl

.PHONY: test-sdl
test-sdl:
	tools/install-deps.sh sdl
	@[ -x $(BUILD)/kelvra ] && [ -x $(BUILD)/tests/kelvra_tests ] || { \
	  cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELVRA_BUILD_TESTS=ON \
	    -DKELVRA_BUILD_BENCH=ON && cmake --build $(BUILD) -j $(JOBS); }
	mkdir -p $(SDL_RUNTIMES_BUILD)
	platforms/debian/build-sdl-runtimes.sh $(SDL_RUNTIMES_BUILD) > $(SDL_RUNTIMES_BUILD)/runtimes.txt
	/usr/bin/python3 tests/e2e/sdl_runtimes.py $(SDL_RUNTIMES_BUILD)/runtimes.txt $(BUILD) assets

# ---- The Raspberry Pi (Raspberry Pi OS 64-bit, Debian 12 arm64): a cross build and its .deb ----
#   make arm64        the game and its tests in build-arm64/ (its package: make deb ARCH=arm64)
#   make test-arm64   every ctest test of that build under qemu (platforms/debian/test-under-qemu.sh)
#   make bench-arm64  menu start time and resident memory under qemu beside the native build's
# The sysroot of Debian's arm64 packages is built once into the cache (tools/debian-sysroot.sh).
# make armhf and make test-armhf do the same for 32-bit Arm (Debian armhf, ARMv7).
CROSS_ARCHES = arm64 armhf
# CROSS_TESTS=OFF builds the game alone.
CROSS_TESTS ?= ON
toolchain_arm64 = aarch64-linux-gnu
toolchain_armhf = arm-linux-gnueabihf
# The sysroot a cross build was configured with, from its cache.
cross_sysroot = $$(sed -n 's/^KELVRA_SYSROOT:[A-Z]*=//p' build-$(1)/CMakeCache.txt)

.PHONY: $(CROSS_ARCHES) $(addprefix test-,$(CROSS_ARCHES)) bench-arm64

$(CROSS_ARCHES): %:
	tools/install-deps.sh $*
	@sysroot=$$(tools/debian-sysroot.sh $*) && \
	  cmake -S . -B build-$* -DCMAKE_TOOLCHAIN_FILE=platforms/debian/$(toolchain_$*).cmake \
	    -DKELVRA_SYSROOT="$$sysroot" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELVRA_BUILD_TESTS=$(CROSS_TESTS)
	cmake --build build-$* -j $(JOBS)

$(addprefix test-,$(CROSS_ARCHES)): test-%: %
	JOBS=$(JOBS) platforms/debian/test-under-qemu.sh build-$* "$(call cross_sysroot,$*)"

bench-arm64: arm64
	@[ -x $(BUILD)/kelvra ] || { cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DKELVRA_BUILD_TESTS=OFF && cmake --build $(BUILD) -j $(JOBS) --target kelvra; }
	/usr/bin/python3 platforms/debian/qemu_bench.py $(BUILD)/kelvra build-arm64/kelvra "$(call cross_sysroot,arm64)" assets
