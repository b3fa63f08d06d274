# The Makefile's part for Windows (included by the Makefile at the top of the tree, and run from
# there).

# ---- Windows: a cross build with MinGW-w64, a zip and an installer, tested under Wine ----
WINDOWS_BUILD ?= build-windows

.PHONY: windows test-windows deps-windows

# SDL2 and SDL2_image from Debian's sources, built once per version into the cache (see
# platforms/windows/build-sdl.sh); pkg-config looks only into them, never at the host's sdl2.pc.
windows: deps-windows
	@prefixes="$$(platforms/windows/build-sdl.sh $(WINDOWS_BUILD))" && \
	  PKG_CONFIG_LIBDIR="$$(echo "$$prefixes" | sed 's|;|/lib/pkgconfig:|; s|$$|/lib/pkgconfig|')" \
	  cmake -S . -B $(WINDOWS_BUILD) -DCMAKE_TOOLCHAIN_FILE=platforms/windows/mingw-w64-x86_64.cmake \
	    -DCMAKE_PREFIX_PATH="$$prefixes" -DCMAKE_BUILD_TYPE=Release -DKELVRA_BUILD_TESTS=OFF
	cmake --build $(WINDOWS_BUILD) -j $(JOBS)
	@# A signed build's unsigned files and signatures, afresh (platforms/windows/sign.sh).
	rm -rf $(WINDOWS_BUILD)/unsigned $(WINDOWS_BUILD)/signatures
	cd $(WINDOWS_BUILD) && cpack -G ZIP && cpack -G NSIS

test-windows: windows
	KELVRA_BUILD_DIR=$(abspath $(WINDOWS_BUILD)) KELVRA_ASSETS=$(abspath assets) \
	  /usr/bin/python3 tests/windows/windows_test.py

deps-windows:
	tools/install-deps.sh windows
