# Thin wrapper over CMake: make run | test | asan-test | bench
GENERATOR := $(if $(shell command -v ninja 2>/dev/null),-G Ninja,)
JOBS := $(shell nproc 2>/dev/null || echo 2)

.PHONY: all build run test asan-test bench clean

all: build

build:
	@test -f build/CMakeCache.txt || cmake -S . -B build $(GENERATOR) -DCMAKE_BUILD_TYPE=Release
	cmake --build build -j $(JOBS)

run: build
	./build/morv

test: build
	ctest --test-dir build --output-on-failure -j $(JOBS)

asan-test:
	@test -f build-asan/CMakeCache.txt || cmake -S . -B build-asan $(GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMORV_SANITIZE=ON
	cmake --build build-asan -j $(JOBS)
	ctest --test-dir build-asan --output-on-failure -j $(JOBS)

bench:
	bench/run.sh

clean:
	rm -rf build build-asan build-release
