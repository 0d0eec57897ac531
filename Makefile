# Thin wrapper over CMake: make run | test | asan-test | bench | bench-scaling | bench-snapshot
GENERATOR := $(if $(shell command -v ninja 2>/dev/null),-G Ninja,)
JOBS := $(shell nproc 2>/dev/null || echo 2)

.PHONY: all build run test asan-test bench bench-scaling bench-snapshot clean

all: build

CONFIGURE = @test -f build/CMakeCache.txt || cmake -S . -B build $(GENERATOR) -DCMAKE_BUILD_TYPE=Release

build:
	$(CONFIGURE)
	cmake --build build -j $(JOBS)

# Builds only the interpreter and starts the REPL in the folder run/, which
# holds an empty lib (made on first run, ignored by git), so the first start
# goes straight to the prompt and the checkout stays clean.
run:
	$(CONFIGURE)
	cmake --build build --target morv -j $(JOBS)
	@mkdir -p run/lib
	cd run && ../build/morv

test: build
	ctest --test-dir build --output-on-failure -j $(JOBS)

asan-test:
	@test -f build-asan/CMakeCache.txt || cmake -S . -B build-asan $(GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMORV_SANITIZE=ON
	cmake --build build-asan -j $(JOBS)
	ctest --test-dir build-asan --output-on-failure -j $(JOBS)

# The benchmarks' own release build of the interpreter alone.
define BENCH_BUILD
@test -f build-release/CMakeCache.txt || cmake -S . -B build-release $(GENERATOR) -DCMAKE_BUILD_TYPE=Release -DMORV_TESTS=OFF
cmake --build build-release --target morv -j $(JOBS)
endef

bench:
	bench/run.sh

# Time at n and at 2n for inputs that once took time growing with the square
# of the work, and peak memory for inputs that once took memory out of
# proportion to what they keep.
bench-scaling:
	$(BENCH_BUILD)
	bench/scaling.py build-release/morv

# Snapshot and restore of a 190 MiB lib, and deep list texts read back
# (about 1 GiB of disk in a temporary directory).
bench-snapshot:
	$(BENCH_BUILD)
	bench/snapshot.py build-release/morv

clean:
	rm -rf build build-asan build-release
