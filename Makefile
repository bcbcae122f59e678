# Top-level entry points. Every target installs missing dependencies first.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

# `make fuzz`: seconds of fuzzing, instances (half the cores by default),
# and the folders of extra seed inputs.
FUZZ_SECONDS ?= 3600
FUZZ_CORES ?= $(shell n=$$(nproc 2>/dev/null || echo 2); echo $$(( n > 1 ? n / 2 : 1 )))
FUZZ_INPUTS ?= ../shared/inputs/fuzz ../shared/inputs/fuzz2

.PHONY: build demo check bench deps clean fuzz

deps:
	@scripts/install-deps

build: deps
	cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DTIVAK_TESTS=OFF >/dev/null
	cmake --build build -j $(JOBS)

# Runs every example model; builds the program only. An analysis that is
# refused ends with an "[error] " line and status 1: the demo shows each
# file's exit status instead of failing make.
demo: deps
	cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DTIVAK_TESTS=OFF >/dev/null
	cmake --build build -j $(JOBS) --target tivak
	@for f in examples/*.tv; do \
	  echo "== $$f"; build/tivak $$f; echo "(tivak exit status $$?)"; echo; \
	done

check: deps
	cmake -S . -B build-check -DCMAKE_BUILD_TYPE=Debug -DTIVAK_SANITIZE=ON >/dev/null
	cmake --build build-check -j $(JOBS)
	cd build-check && ctest --output-on-failure -j $(JOBS)

bench: build
	@if [ -x bench/run ]; then bench/run build; else echo "no benchmarks yet"; fi

# The AFL++ target (fuzz/): the tools are installed for this target only.
# Optimised, with the assertions on: a broken invariant is a finding.
fuzz: deps
	@scripts/install-fuzz-deps
	cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g" \
	  -DTIVAK_TESTS=OFF -DTIVAK_FUZZ=ON -DCMAKE_CXX_COMPILER=afl-clang-fast++ >/dev/null
	cmake --build build-fuzz -j $(JOBS)
	fuzz/run build-fuzz $(FUZZ_SECONDS) $(FUZZ_CORES) $(FUZZ_INPUTS)

clean:
	rm -rf build build-check build-fuzz
