# The two entry points of the README: `make run` and `make test`.
# CI (CI=true) builds the tree once, under the sanitizers, and runs every test
# there; the benchmarks are compiled in that tree but not run. clang compiles
# it: unoptimised instrumented code takes it about half the time gcc does.
ifeq ($(CI),true)
BUILD_DIR ?= build-ci
BUILD_TYPE ?= Debug
CMAKE_FLAGS ?= -DSANITIZE=address,undefined -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
endif
BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all deps configure build content run test sanitize tsan fuzz fuzz-run bench ci-time clean

all: build

deps:
	tools/install-deps

configure: deps
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

# The generated sample game: the generator's tools, then the generator, into
# $(BUILD_DIR)/content/ (the program's working folder).
content: configure
	cmake --build $(BUILD_DIR) -j $(JOBS) --target pak a3d-write
	python3 content/generate.py --out $(BUILD_DIR)/content --pak $(BUILD_DIR)/bin/pak --a3d-tool $(BUILD_DIR)/bin/a3d-write

# Only the program and the generator's tools; `make test` builds everything,
# tests, benchmarks and fuzz targets' corpus replays included.
run: content
	cmake --build $(BUILD_DIR) -j $(JOBS) --target orlen_vale
	cd $(BUILD_DIR)/content && ../bin/orlen_vale

TEST_TIMEOUT ?= 300
test: build
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS) --timeout $(TEST_TIMEOUT)

# Address and undefined-behaviour sanitizers (leak checking on) over the whole
# test suite: the tree CI builds and runs, in build-ci/.
sanitize:
	$(MAKE) test CI=true

# ThreadSanitizer (clang) over the whole test suite, in build-tsan/: every
# test program, run with the suppressions of tests/support/tsan.supp (only
# third-party libraries and the crash report's worker after fork). Not part
# of CI: its build and its slower run would not fit CI's time beside the
# other sanitizers. A report fails its test.
tsan:
	TSAN_OPTIONS="suppressions=$(CURDIR)/tests/support/tsan.supp second_deadlock_stack=1 $(TSAN_OPTIONS)" \
	$(MAKE) test BUILD_DIR=build-tsan BUILD_TYPE=Debug TEST_TIMEOUT=900 \
	  CMAKE_FLAGS="-DSANITIZE=thread -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++"

# libFuzzer binaries (clang); `make fuzz` builds them into build-fuzz/bin.
fuzz: deps
	cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DFUZZ=ON -DBUILD_TESTING=OFF
	cmake --build build-fuzz -j $(JOBS)

# Every fuzz target for FUZZ_SECONDS each (default 60), from its seeds; what
# they find goes to build-fuzz/found/.
FUZZ_SECONDS ?= 60
fuzz-run: fuzz
	tools/fuzz-run $(FUZZ_SECONDS)

bench: build
	@for b in $(BUILD_DIR)/bin/bench_*; do [ -x "$$b" ] && "$$b"; done

# How long a clean `.ci/run` takes on two cores without the compiler cache.
ci-time:
	tools/ci-time

clean:
	rm -rf build build-ci build-tsan build-fuzz
