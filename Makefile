# Top-level entry points. Every target installs missing dependencies first.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: build demo check bench deps clean

deps:
	@scripts/install-deps

build: deps
	cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DTIVAK_TESTS=OFF >/dev/null
	cmake --build build -j $(JOBS)

# Runs every example model. Analyses that are not built yet end with an
# "[error] ... not available yet" line and status 1; the demo shows each
# file's exit status instead of failing make.
demo: build
	@for f in examples/*.tv; do \
	  echo "== $$f"; build/tivak $$f; echo "(tivak exit status $$?)"; echo; \
	done

check: deps
	cmake -S . -B build-check -DCMAKE_BUILD_TYPE=Debug -DTIVAK_SANITIZE=ON >/dev/null
	cmake --build build-check -j $(JOBS)
	cd build-check && ctest --output-on-failure -j $(JOBS)

bench: build
	@if [ -x bench/run ]; then bench/run build; else echo "no benchmarks yet"; fi

clean:
	rm -rf build build-check
