# `make demo` and `make test` do everything on a fresh Debian machine.
BUILD       ?= build
BENCH_BUILD ?= build-bench
JOBS        ?= $(shell nproc)

.PHONY: all deps configure build test demo bench install clean

all: build

deps:
	scripts/install-deps

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUINDLE_SANITIZE=ON

configure: deps $(BUILD)/build.ninja

build: configure
	cmake --build $(BUILD) -j $(JOBS)

test: build
	scripts/run-tests $(BUILD)

demo: build
	scripts/demo $(BUILD)/quindle

$(BENCH_BUILD)/build.ninja:
	cmake -S . -B $(BENCH_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release \
	  -DQUINDLE_BUILD_TESTS=OFF -DQUINDLE_BUILD_BENCH=ON

# `make bench FLOOR=/path/to/floor` times the refresh side by side with a floor program.
bench: deps $(BENCH_BUILD)/build.ninja
	cmake --build $(BENCH_BUILD) -j $(JOBS)
	scripts/bench $(BENCH_BUILD) $(FLOOR)

install: deps
	cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUINDLE_BUILD_TESTS=OFF
	cmake --build build-release -j $(JOBS)
	install -m 0755 build-release/quindle /usr/local/bin/quindle

clean:
	rm -rf $(BUILD) $(BENCH_BUILD) build-release
