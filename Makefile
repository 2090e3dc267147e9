# Entry points: `make test` sets up, builds and runs every test;
# `make test-sanitize` does the same under ASan and UBSan.
JOBS ?= $(shell nproc)

.PHONY: build test test-sanitize clean

build:
	scripts/setup-deps
	cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	cmake --build build -j $(JOBS)

test: build
	cd build && ctest --output-on-failure -j $(JOBS)

test-sanitize:
	scripts/setup-deps
	cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSOLVARIS_SANITIZE=ON >/dev/null
	cmake --build build-sanitize -j $(JOBS)
	cd build-sanitize && ctest --output-on-failure -j $(JOBS)

clean:
	rm -rf build build-sanitize
