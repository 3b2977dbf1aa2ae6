# The commands of README.md. Each installs what is missing, configures and builds.
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: run test bench deps build build-test build-fuzz fuzz clean

deps:
	@bash tools/setup-deps.sh

build: deps
	@cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTHREADLY_TESTS=OFF $(CMAKE_FLAGS) >/dev/null
	@cmake --build build -j $(JOBS)

# The program on a demo phone: a device root with seeded messages and contacts is made
# when none exists yet.
run: build
	@bash tools/run-demo.sh build/bin

build-test: deps
	@cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTHREADLY_SANITIZE=ON -DTHREADLY_BENCH=OFF $(CMAKE_FLAGS) >/dev/null
	@cmake --build build-test -j $(JOBS)

build-fuzz: deps
	@CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTHREADLY_FUZZ=ON $(CMAKE_FLAGS) >/dev/null
	@cmake --build build-fuzz -j $(JOBS) --target fuzzers

# Unit, engine and screen tests under the sanitizers, then each fuzzer briefly.
test: build-test build-fuzz
	@cd build-test && ctest --output-on-failure -j $(JOBS) --timeout 600
	@cd build-fuzz && ctest --output-on-failure -j $(JOBS)

fuzz: build-fuzz
	@cd build-fuzz && ctest --output-on-failure

bench: deps
	@cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTHREADLY_TESTS=OFF $(CMAKE_FLAGS) >/dev/null
	@cmake --build build-bench -j $(JOBS) --target bench
	@for b in build-bench/bench/bench_*; do echo "== $$b"; $$b || exit 1; done

clean:
	rm -rf build build-test build-fuzz build-bench
