# Two commands on a fresh Debian machine:
#   make run    installs what is missing, builds, and starts the game
#   make test   installs what is missing, builds, and runs every test
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: run test build deps-game deps-test clean

run: deps-game
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELVRA_BUILD_TESTS=OFF
	cmake --build $(BUILD) -j $(JOBS) --target kelvra
	cd assets && "$(abspath $(BUILD))/kelvra"

test: deps-test
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELVRA_BUILD_TESTS=ON
	cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

deps-game:
	tools/install-deps.sh game

deps-test:
	tools/install-deps.sh test

clean:
	rm -rf $(BUILD)
