# Two commands on a fresh Debian machine:
#   make run    installs what is missing, builds, and starts the game
#   make test   installs what is missing, builds, and runs every test
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
# The checked builds of `make test`, each in its own folder (see cmake/checks.cmake).
SANITIZE_BUILD ?= build-sanitize
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60

.PHONY: run test build deps-game deps-test clean test-sanitize fuzz bench

run: deps-game
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELVRA_BUILD_TESTS=OFF
	cmake --build $(BUILD) -j $(JOBS) --target kelvra
	cd "$$(kelvra_language_aliases=$$(cat po/ALIASES) && \
	  . packaging/kelvra-language.sh && kelvra_language_folder assets)" && \
	  "$(abspath $(BUILD))/kelvra"

test: deps-test
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELVRA_BUILD_TESTS=ON \
	  -DKELVRA_BUILD_BENCH=ON
	cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	$(MAKE) --no-print-directory fuzz test-sanitize

# Every test again, built with AddressSanitizer and UndefinedBehaviorSanitizer.
test-sanitize: deps-test
	cmake -S . -B $(SANITIZE_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELVRA_BUILD_TESTS=ON \
	  -DKELVRA_SANITIZE=ON
	cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	cd $(SANITIZE_BUILD) && UBSAN_OPTIONS=print_stacktrace=1 \
	  LSAN_OPTIONS=suppressions=$(abspath tests/lsan.supp):print_suppressions=0 \
	  ctest --output-on-failure -j $(JOBS)

# The fuzz target for FUZZ_SECONDS on the seed corpus; what it finds goes to $(FUZZ_BUILD).
fuzz: deps-test
	cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
	  -DKELVRA_BUILD_TESTS=OFF -DKELVRA_BUILD_FUZZ=ON
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target kelvra_fuzz
	mkdir -p $(FUZZ_BUILD)/corpus
	@echo "fuzzing for $(FUZZ_SECONDS) s; libFuzzer's log: $(FUZZ_BUILD)/fuzz.log"
	@$(FUZZ_BUILD)/fuzz/kelvra_fuzz -max_total_time=$(FUZZ_SECONDS) -timeout=20 -max_len=4096 \
	  -print_final_stats=1 -artifact_prefix=$(FUZZ_BUILD)/ $(FUZZ_BUILD)/corpus fuzz/corpus \
	  > $(FUZZ_BUILD)/fuzz.log 2>&1; status=$$?; \
	  grep -E '^(INFO: seed corpus|#[0-9]+[[:space:]]+(INITED|DONE))|^stat::|ERROR|SUMMARY' $(FUZZ_BUILD)/fuzz.log; \
	  [ $$status -eq 0 ] || { tail -60 $(FUZZ_BUILD)/fuzz.log; exit $$status; }

# The frame, start-up and memory benchmarks, with ratios from the medians of nine repetitions.
bench: deps-test
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELVRA_BUILD_BENCH=ON
	cmake --build $(BUILD) -j $(JOBS) --target kelvra_bench
	$(BUILD)/bench/kelvra_bench

# The .deb built twice from clean clones of the commit checked out here, in other folders, later,
# under other umasks, locales and time zones: the two must be the same bytes.
.PHONY: test-reproducible
test-reproducible: deps-test
	KELVRA_SOURCE=$(CURDIR) JOBS=$(JOBS) /usr/bin/python3 tests/e2e/reproducible_test.py

# What the hardening costs: the frame benchmark built with it (in $(BUILD)) and without it, the
# two run in turns, three times each, so that both meet the same machine.
BENCH_PLAIN_BUILD ?= build-bench-plain
BENCH_FILTER = --benchmark_filter='BM_Frame$$|BM_BareBlits$$|BM_Memcpy$$'

.PHONY: bench-hardening
bench-hardening: deps-test
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELVRA_BUILD_BENCH=ON
	cmake -S . -B $(BENCH_PLAIN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELVRA_BUILD_TESTS=OFF \
	  -DKELVRA_BUILD_BENCH=ON -DKELVRA_HARDEN=OFF
	cmake --build $(BUILD) -j $(JOBS) --target kelvra_bench
	cmake --build $(BENCH_PLAIN_BUILD) -j $(JOBS) --target kelvra_bench
	@for turn in 1 2 3; do \
	  for build in $(BENCH_PLAIN_BUILD) $(BUILD); do \
	    printf '%-18s ' "$$build:"; \
	    $$build/bench/kelvra_bench $(BENCH_FILTER) 2>/dev/null | grep 'frame / bare blits' || exit 1; \
	  done; \
	done

# The .deb alone, as a player builds it: $(DEB_BUILD)/kelvra_<version>_<arch>.deb.
DEB_BUILD ?= build-deb

.PHONY: deb
deb: deps-deb
	cmake -S . -B $(DEB_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELVRA_BUILD_TESTS=OFF
	cmake --build $(DEB_BUILD) -j $(JOBS)
	cd $(DEB_BUILD) && cpack -G DEB

# ---- Other Debian releases, each a fresh minimal install in a chroot (run as root) ----
#   make test-debian RELEASE=trixie        `make test` there, on a clone of this commit, or on
#                                          a release's source tarball: SOURCE_TARBALL=FILE
#   make test-package-life RELEASE=bookworm  the .deb built there installed, started, removed
#                                          and purged by piuparts on fresh installs; see
#                                          tools/package-life.sh for which releases
RELEASE ?= trixie

.PHONY: test-debian test-package-life
test-debian:
	tools/install-deps.sh chroots
	KELVRA_SOURCE_TARBALL=$(if $(SOURCE_TARBALL),$(abspath $(SOURCE_TARBALL))) \
	  tools/debian-chroot.sh test $(RELEASE) test JOBS=$(JOBS) FUZZ_SECONDS=$(FUZZ_SECONDS)

test-package-life:
	tools/install-deps.sh chroots
	JOBS=$(JOBS) tools/package-life.sh $(RELEASE)

# One stage again and again under load: `make test-stress STAGE=test-windows RUNS=5` runs it on
# cores STRESS_CPUS while busy loops take every other core; see tools/stress.sh.
STAGE ?= test
RUNS ?= 5
STRESS_CPUS ?= 0,1

.PHONY: test-stress
test-stress:
	tools/stress.sh $(STAGE) $(RUNS) $(STRESS_CPUS)

# Every C++ file laid out by .clang-format, in place.
.PHONY: format
format:
	tools/install-deps.sh format
	git ls-files -z -- '*.cpp' '*.h' | xargs -0 clang-format -i

deps-game:
	tools/install-deps.sh game

deps-deb:
	tools/install-deps.sh deb

deps-test:
	tools/install-deps.sh test

# The SDL builds cached outside the clone stay; see tools/debian-source.sh cache-dir.
clean:
	rm -rf $(BUILD) $(DEB_BUILD) build-package-life $(SANITIZE_BUILD) $(FUZZ_BUILD) $(BENCH_PLAIN_BUILD) $(SDL_RUNTIMES_BUILD) $(WINDOWS_BUILD) $(WEB_BUILD) $(PORTABLE_BUILD) $(PORTABLE_ARM64_BUILD) \
	  $(addprefix build-,$(CROSS_ARCHES)) build-stress build-release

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
	tools/build-sdl-runtimes.sh $(SDL_RUNTIMES_BUILD) > $(SDL_RUNTIMES_BUILD)/runtimes.txt
	/usr/bin/python3 tests/e2e/sdl_runtimes.py $(SDL_RUNTIMES_BUILD)/runtimes.txt $(BUILD) assets

# ---- Linux beyond Debian: the game and its SDL in one folder, built on Debian 11 ----
#   make linux-portable   $(PORTABLE_BUILD)/kelvra-<version>-linux-x86_64.tar.gz, from the commit
#                         checked out here, built in a fresh Debian 11 chroot (run as root)
#   make test-portable    that folder on fresh Debian 11, 12, 13 and testing, none with SDL
#   make linux-portable-arm64, make test-portable-arm64   the same for 64-bit Arm, cross-built
#                         there, and played under qemu on Debian 12's arm64 C library
PORTABLE_BUILD ?= build-portable
PORTABLE_ARM64_BUILD ?= build-portable-arm64
# The chroot's run: its output folder, then the cache of SDL builds outside the clone.
portable_in_chroot = mkdir -p $(1) "$$(tools/debian-source.sh cache-dir)" && \
	  KELVRA_CHROOT_OUT=$(abspath $(1)) KELVRA_CHROOT_CACHE="$$(tools/debian-source.sh cache-dir)" \
	  tools/debian-chroot.sh shell bullseye tools/build-portable.sh /root/out /root/cache $(2)

.PHONY: linux-portable test-portable linux-portable-arm64 test-portable-arm64
linux-portable:
	tools/install-deps.sh chroots
	$(call portable_in_chroot,$(PORTABLE_BUILD))

test-portable: linux-portable
	tools/install-deps.sh portable
	tools/test-portable.sh $(PORTABLE_BUILD)

linux-portable-arm64:
	tools/install-deps.sh chroots
	$(call portable_in_chroot,$(PORTABLE_ARM64_BUILD),arm64)

test-portable-arm64: linux-portable-arm64
	tools/install-deps.sh portable arm64
	tools/test-portable.sh $(PORTABLE_ARM64_BUILD) "$$(tools/debian-sysroot.sh arm64)"

# ---- Windows: a cross build with MinGW-w64, a zip and an installer, tested under Wine ----
WINDOWS_BUILD ?= build-windows

.PHONY: windows test-windows deps-windows

# SDL2 and SDL2_image from Debian's sources, built once per version into the cache (see
# tools/build-windows-sdl.sh); pkg-config looks only into them, never at the host's sdl2.pc.
windows: deps-windows
	@prefixes="$$(tools/build-windows-sdl.sh $(WINDOWS_BUILD))" && \
	  PKG_CONFIG_LIBDIR="$$(echo "$$prefixes" | sed 's|;|/lib/pkgconfig:|; s|$$|/lib/pkgconfig|')" \
	  cmake -S . -B $(WINDOWS_BUILD) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
	    -DCMAKE_PREFIX_PATH="$$prefixes" -DCMAKE_BUILD_TYPE=Release -DKELVRA_BUILD_TESTS=OFF
	cmake --build $(WINDOWS_BUILD) -j $(JOBS)
	cd $(WINDOWS_BUILD) && cpack -G ZIP && cpack -G NSIS

test-windows: windows
	KELVRA_BUILD_DIR=$(abspath $(WINDOWS_BUILD)) KELVRA_ASSETS=$(abspath assets) \
	  /usr/bin/python3 tests/e2e/windows_test.py

deps-windows:
	tools/install-deps.sh windows

# ---- The browser build (Emscripten) ----
#   make web        the page, its .js, .wasm and packed data, manifest, icons and service
#                   worker in build-web/site/, and only there
#   make serve-web  serves build-web/site/ on 127.0.0.1, compressed as a static host serves it
#   make test-web   the site as a host serves it, and the page played in headless Chromium,
#                   with a mouse, on phones by touch and in the languages it picks
#   make test-webkit  plays it in WebKit (WebKitGTK's MiniBrowser under its WebDriver, in Xvfb),
#                     with twenty whole games in a row on one page
#   make bench-web  load to menu on a phone model, the idle menu, the bytes sent; other
#                   builds beside it with BENCH_WEB_BUILDS="dir ..."
WEB_BUILD ?= build-web
WEB_SITE = $(WEB_BUILD)/site
WEB_PORT ?= 8000
# Debian's emcc runs its JavaScript tools with Node.js, which finds acorn only here.
WEB_ENV = NODE_PATH=/usr/share/nodejs

.PHONY: web serve-web test-web test-webkit bench-web deps-web deps-webkit

web: deps-web
	@sdl=$$($(WEB_ENV) tools/web-sdl.sh $(WEB_BUILD)) && set -- $$sdl && \
	  $(WEB_ENV) emcmake cmake -S . -B $(WEB_BUILD)/game -DCMAKE_BUILD_TYPE=Release \
	    -DKELVRA_BUILD_TESTS=OFF -DKELVRA_WEB_SDL2=$$1 -DKELVRA_WEB_SDL2_IMAGE=$$2 >/dev/null && \
	  $(WEB_ENV) cmake --build $(WEB_BUILD)/game -j $(JOBS) --target kelvra && \
	  /usr/bin/python3 tools/web_site.py $(WEB_BUILD)/game $(WEB_SITE) $(WEB_BUILD)/licenses

# Only the site folder: the build's trees, sources and apt state beside it stay private. Its
# Brotli and gzip copies go out as a static host must send them, with their Content-Encoding.
serve-web: web
	@/usr/bin/python3 tools/web_server.py $(WEB_SITE) $(WEB_PORT)

test-web: web
	/usr/bin/python3 tests/web/site_test.py $(WEB_BUILD)
	/usr/bin/python3 tests/web/web_test.py $(WEB_BUILD)
	/usr/bin/python3 tests/web/touch_test.py $(WEB_BUILD)
	/usr/bin/python3 tests/web/language_test.py $(WEB_BUILD)

test-webkit: deps-webkit web
	/usr/bin/python3 tests/web/webkit_test.py $(WEB_BUILD)

bench-web: web
	/usr/bin/python3 bench/web_bench.py $(WEB_BUILD) $(BENCH_WEB_BUILDS)

deps-web:
	tools/install-deps.sh web

deps-webkit:
	tools/install-deps.sh webkit

# ---- The Raspberry Pi (Raspberry Pi OS 64-bit, Debian 12 arm64): a cross build and its .deb ----
#   make arm64        the game, its tests and kelvra_<version>_arm64.deb in build-arm64/
#   make test-arm64   every ctest test of that build under qemu (tools/test-under-qemu.sh)
#   make bench-arm64  menu start time and resident memory under qemu beside the native build's
# The sysroot of Debian's arm64 packages is built once into the cache (tools/debian-sysroot.sh).
# make armhf and make test-armhf do the same for 32-bit Arm (Debian armhf, ARMv7).
CROSS_ARCHES = arm64 armhf
# The package alone is CROSS_TESTS=OFF, as `make release` builds it where no tests were built.
CROSS_TESTS ?= ON
toolchain_arm64 = aarch64-linux-gnu
toolchain_armhf = arm-linux-gnueabihf
# The sysroot a cross build was configured with, from its cache.
cross_sysroot = $$(sed -n 's/^KELVRA_SYSROOT:[A-Z]*=//p' build-$(1)/CMakeCache.txt)

.PHONY: $(CROSS_ARCHES) $(addprefix test-,$(CROSS_ARCHES)) bench-arm64

$(CROSS_ARCHES): %:
	tools/install-deps.sh $*
	@sysroot=$$(tools/debian-sysroot.sh $*) && \
	  cmake -S . -B build-$* -DCMAKE_TOOLCHAIN_FILE=cmake/$(toolchain_$*).cmake \
	    -DKELVRA_SYSROOT="$$sysroot" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELVRA_BUILD_TESTS=$(CROSS_TESTS)
	cmake --build build-$* -j $(JOBS)
	cd build-$* && cpack -G DEB

$(addprefix test-,$(CROSS_ARCHES)): test-%: %
	JOBS=$(JOBS) tools/test-under-qemu.sh build-$* "$(call cross_sysroot,$*)"

bench-arm64: arm64
	@[ -x $(BUILD)/kelvra ] || { cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DKELVRA_BUILD_TESTS=OFF && cmake --build $(BUILD) -j $(JOBS) --target kelvra; }
	/usr/bin/python3 bench/qemu_bench.py $(BUILD)/kelvra build-arm64/kelvra "$(call cross_sysroot,arm64)" assets

# ---- A release: every platform's file of this commit, side by side, and its download page ----
#   make release       $(DIST)/<version>/: the Debian packages (amd64, arm64, armhf), the Windows
#                      zip and installer, the portable Linux tarballs, the browser game as a zip
#                      and in play/, the source tarball, SHA256SUMS (signed with RELEASE_KEY=
#                      where named), NOTES.md and the download page index.html; each part from
#                      its own target above, reusing what is built (tools/release.sh)
#   make test-release  a release made, then checked: its sums, the licences inside each file,
#                      the download page in Chromium, the same bytes from a second release, and
#                      a failed part leaving no release behind (tests/e2e/release_test.py);
#                      SOURCE_TARBALL=FILE: a tarball of this commit made elsewhere, which the
#                      release's must equal (tools/source-tarball.sh)
#   make serve-release serves $(DIST)/<version>/ as a static host does
DIST ?= dist
PORTABLE_CPUS ?= x86_64 arm64
RELEASE_TEST_DIST ?= build-release/test
version = $(shell tools/version.sh)

.PHONY: release test-release serve-release
release:
	JOBS=$(JOBS) PORTABLE_CPUS="$(PORTABLE_CPUS)" tools/release.sh $(DIST)

test-release:
	tools/install-deps.sh release-test
	KELVRA_SOURCE_TARBALL=$(if $(SOURCE_TARBALL),$(abspath $(SOURCE_TARBALL))) JOBS=$(JOBS) \
	  PORTABLE_CPUS="$(PORTABLE_CPUS)" /usr/bin/python3 tests/e2e/release_test.py $(RELEASE_TEST_DIST)

serve-release:
	@/usr/bin/python3 tools/web_server.py $(DIST)/$(version) $(WEB_PORT)

