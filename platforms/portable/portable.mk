# The Makefile's part for the portable Linux folder (included by the Makefile at the top of the
# tree, and run from there).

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
	  tools/debian-chroot.sh shell bullseye platforms/portable/build.sh /root/out /root/cache $(2)

.PHONY: linux-portable test-portable linux-portable-arm64 test-portable-arm64
linux-portable:
	tools/install-deps.sh chroots
	$(call portable_in_chroot,$(PORTABLE_BUILD))

test-portable: linux-portable
	tools/install-deps.sh portable
	platforms/portable/test.sh $(PORTABLE_BUILD)

linux-portable-arm64:
	tools/install-deps.sh chroots
	$(call portable_in_chroot,$(PORTABLE_ARM64_BUILD),arm64)

test-portable-arm64: linux-portable-arm64
	tools/install-deps.sh portable arm64
	platforms/portable/test.sh $(PORTABLE_ARM64_BUILD) "$$(tools/debian-sysroot.sh arm64)"
