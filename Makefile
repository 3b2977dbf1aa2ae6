# The commands of README.md. Each installs what is missing, configures and builds.
# Without make: `bash tools/setup-deps.sh` installs it with everything else (as root:
# apt-get install make).
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: run test bench deps build build-test build-fuzz fuzz clean

deps:
	@bash tools/setup-deps.sh

build: deps
	@cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTHREADLY_TESTS=OFF -DTHREADLY_BENCH=OFF $(CMAKE_FLAGS) >/dev/null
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
# The tests run with a fresh, empty HOME (and caches elsewhere): every test makes its own
# scratch phone, and one that reaches for the user's own phone leaves something there.
test: build-test build-fuzz
	@bash tools/check-layers.sh
	@home=$$(mktemp -d) && cache=$$(mktemp -d) && \
	  (cd build-test && env -u THREADLY_DEVICE_ROOT -u XDG_DATA_HOME -u XDG_CONFIG_HOME HOME=$$home \
	    XDG_CACHE_HOME=$$cache ctest --output-on-failure -j $(JOBS) --timeout 600) && \
	  left=$$(find $$home -mindepth 1 | head -n 5) && rm -rf $$home $$cache && \
	  if [ -n "$$left" ]; then echo "tests wrote into HOME:"; echo "$$left"; exit 1; fi
	@cd build-fuzz && ctest --output-on-failure -j $(JOBS)

fuzz: build-fuzz
	@cd build-fuzz && ctest --output-on-failure

bench: deps
	@cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTHREADLY_TESTS=OFF $(CMAKE_FLAGS) >/dev/null
	@cmake --build build-bench -j $(JOBS) --target bench
	@for b in build-bench/bench/bench_*; do echo "== $$b"; $$b || exit 1; done

clean:
	rm -rf build build-test build-fuzz build-bench
