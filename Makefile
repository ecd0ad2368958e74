# `make demo` and `make test` do everything on a fresh Debian machine.
BUILD       ?= build
RELEASE     ?= build-release
BENCH_BUILD ?= build-bench
FUZZ_BUILD  ?= build-fuzz
# How long `make fuzz` runs each target, in seconds.
FUZZ_SECONDS ?= 60
JOBS        ?= $(shell nproc)
PREFIX      ?= /usr/local
DESTDIR     ?=

.PHONY: all deps configure build release test demo bench fuzz npm deb install clean

all: build

deps:
	scripts/install-deps

# The sanitizer build of everything, tests included. Its packaging tests check the binary and
# the packages of the release build.
$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUINDLE_SANITIZE=ON \
	  -DQUINDLE_RELEASE_DIR=$(abspath $(RELEASE))

configure: deps $(BUILD)/build.ninja
	@grep -qx 'QUINDLE_RELEASE_DIR:PATH=$(abspath $(RELEASE))' $(BUILD)/CMakeCache.txt || \
	  cmake -S . -B $(BUILD) -DQUINDLE_RELEASE_DIR=$(abspath $(RELEASE))

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# The optimised, portable binary that the packages and `make install` ship. A unity build
# without tests: each library compiles as a few large units, so the heavy header-only
# libraries are parsed a few times instead of once per file.
$(RELEASE)/build.ninja:
	cmake -S . -B $(RELEASE) -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
	  -DQUINDLE_PORTABLE=ON \
	  -DQUINDLE_BUILD_TESTS=OFF -DCMAKE_UNITY_BUILD=ON

release: deps $(RELEASE)/build.ninja
	cmake --build $(RELEASE) -j $(JOBS) --target quindle

test: build npm deb
	scripts/run-tests $(BUILD)

demo: release
	scripts/demo $(RELEASE)/quindle

# npm tarballs in $(RELEASE)/npm, the Debian package in $(RELEASE)/packages.
npm: release
	cmake --build $(RELEASE) --target npm

deb: release
	cmake --build $(RELEASE) -j $(JOBS) --target package

install: release
	cmake --build $(RELEASE) -j $(JOBS)
	DESTDIR=$(DESTDIR) cmake --install $(RELEASE) --prefix $(PREFIX)

$(BENCH_BUILD)/build.ninja:
	cmake -S . -B $(BENCH_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release \
	  -DQUINDLE_BUILD_TESTS=OFF -DQUINDLE_BUILD_BENCH=ON

# `make bench FLOOR=/path/to/floor` (the program or its .cpp source) times the refresh side by
# side with a floor program.
bench: deps $(BENCH_BUILD)/build.ninja
	cmake --build $(BENCH_BUILD) -j $(JOBS)
	scripts/bench $(BENCH_BUILD) $(FLOOR)

# The fuzz targets need clang and libFuzzer; the product and its tests stay on g++. libstdc++
# offers std::expected only to compilers that announce C++20 concepts in full, which clang 16
# implements but does not yet announce, hence the feature macro.
$(FUZZ_BUILD)/build.ninja:
	cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_CXX_COMPILER=clang++-16 -DQUINDLE_FUZZ=ON -DQUINDLE_BUILD_TESTS=OFF \
	  -DQUINDLE_WARNINGS_AS_ERRORS=OFF \
	  "-DCMAKE_CXX_FLAGS=-U__cpp_concepts -D__cpp_concepts=202002L -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer" \
	  -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address,undefined

fuzz:
	scripts/install-deps --fuzz
	$(MAKE) $(FUZZ_BUILD)/build.ninja
	cmake --build $(FUZZ_BUILD) -j $(JOBS)
	scripts/fuzz $(FUZZ_BUILD) $(FUZZ_SECONDS)

clean:
	rm -rf $(BUILD) $(RELEASE) $(BENCH_BUILD) $(FUZZ_BUILD)
