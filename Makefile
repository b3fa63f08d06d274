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
	  . tools/lib/kelvra-language.sh && kelvra_language_folder assets)" && \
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

# One stage again and again under load: `make test-stress STAGE=test-windows RUNS=5` runs it on
# cores STRESS_CPUS while busy loops take every other core; see tools/stress.sh.
STAGE ?= test
RUNS ?= 5
STRESS_CPUS ?= 0,1

.PHONY: test-stress
test-stress:
	tools/stress.sh $(STAGE) $(RUNS) $(STRESS_CPUS)

# Every C and C++ file laid out by .clang-format, in place.
.PHONY: format
format:
	tools/install-deps.sh format
	git ls-files -z -- '*.cpp' '*.h' '*.c' | xargs -0 clang-format -i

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

# Each platform's targets, in its own folder.
include platforms/debian/debian.mk
include platforms/portable/portable.mk
include platforms/windows/windows.mk
include platforms/web/web.mk
include release/release.mk
