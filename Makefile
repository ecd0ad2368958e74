# `make demo` and `make test` do everything on a fresh Debian machine.
BUILD       ?= build
BENCH_BUILD ?= build-bench
FUZZ_BUILD  ?= build-fuzz
# How long `make fuzz` runs each target, in seconds.
FUZZ_SECONDS ?= 60
JOBS        ?= $(shell nproc)

.PHONY: all deps configure build test demo bench fuzz install clean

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

bench: deps $(BENCH_BUILD)/build.ninja
	cmake --build $(BENCH_BUILD) -j $(JOBS)
	scripts/bench $(BENCH_BUILD)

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

install: deps
	cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUINDLE_BUILD_TESTS=OFF
	cmake --build build-release -j $(JOBS)
	install -m 0755 build-release/quindle /usr/local/bin/quindle

clean:
	rm -rf $(BUILD) $(BENCH_BUILD) $(FUZZ_BUILD) build-release
