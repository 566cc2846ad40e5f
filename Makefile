# Set-up, build and test in one place; see README.md.
BUILD_DIR ?= build
CMAKE_FLAGS ?=
JOBS ?= $(shell nproc)
FUZZ_DIR ?= build-fuzz
FUZZ_SECONDS ?= 30
CTEST_ARGS ?=

CMAKE_CONFIGURE = cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_CXX_COMPILER_LAUNCHER=ccache $(CMAKE_FLAGS)

.PHONY: all deps build test run bench bench-build fuzz clean

all: build

deps:
	@tools/install-deps.sh

$(BUILD_DIR)/build.ninja:
	$(CMAKE_CONFIGURE)

build: deps $(BUILD_DIR)/build.ninja
	cmake --build $(BUILD_DIR) -j $(JOBS)

test: build
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS) $(CTEST_ARGS)

run: build
	exec $(BUILD_DIR)/app/brisca

# Every benchmark program, built without the test suite as on a fresh clone.
bench-build:
	$(MAKE) build BUILD_DIR=build-bench CMAKE_FLAGS="-DCMAKE_BUILD_TYPE=Release -DBRISCA_TESTS=OFF -DBRISCA_BENCH=ON"

bench:
	@tools/install-deps.sh --bench
	$(MAKE) bench-build
	@for b in build-bench/bench/bench_*; do echo "== $$b"; $$b || exit 1; done

fuzz: deps
	@[ -f $(FUZZ_DIR)/build.ninja ] || CC=clang CXX=clang++ cmake -S . -B $(FUZZ_DIR) -G Ninja \
	    -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	    -DBRISCA_FUZZ=ON -DBRISCA_TESTS=OFF -DBRISCA_BENCH=OFF
	cmake --build $(FUZZ_DIR) -j $(JOBS)
	@tools/run-fuzzers.sh $(FUZZ_DIR) $(FUZZ_SECONDS)

clean:
	rm -rf build build-* 
