# `make demo` and `make test` do everything on a fresh Debian machine.
BUILD       ?= build
RELEASE     ?= build-release
BENCH_BUILD ?= build-bench
JOBS        ?= $(shell nproc)
PREFIX      ?= /usr/local
DESTDIR     ?=

.PHONY: all deps configure build release test demo bench npm deb install clean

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

bench: deps $(BENCH_BUILD)/build.ninja
	cmake --build $(BENCH_BUILD) -j $(JOBS)
	scripts/bench $(BENCH_BUILD)

clean:
	rm -rf $(BUILD) $(RELEASE) $(BENCH_BUILD)
