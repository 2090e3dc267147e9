# Entry points: `make run` sets up, builds and starts the register;
# `make test` sets up, builds and runs every test; `make test-sanitize` does
# the same under ASan and UBSan.
JOBS ?= $(shell nproc)

.PHONY: configure build run test test-sanitize clean

configure:
	scripts/setup-deps
	cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

build: configure
	cmake --build build -j $(JOBS)

run: configure
	cmake --build build -j $(JOBS) --target solvaris solvaris-backup
	build/bin/solvaris

test: build
	cd build && ctest --output-on-failure -j $(JOBS)

test-sanitize:
	scripts/setup-deps
	cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSOLVARIS_SANITIZE=ON >/dev/null
	cmake --build build-sanitize -j $(JOBS)
	cd build-sanitize && ctest --output-on-failure -j $(JOBS)

clean:
	rm -rf build build-sanitize
