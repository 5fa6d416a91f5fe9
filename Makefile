# The two set-up commands of the README: `make run` and `make test`.
# Both install what is missing from Debian, configure, build, then run.

SHELL := /bin/bash
JOBS  ?= $(shell nproc)

DEBIAN_PACKAGES := build-essential cmake ninja-build pkg-config \
    libgtest-dev libgmock-dev libbenchmark-dev \
    zlib1g-dev libicu-dev libjpeg-dev libsqlite3-dev openssl \
    qt6-base-dev qt6-qpa-plugins fonts-dejavu-core

.PHONY: run test bench deps build-debug build-test build-release clean

deps:
	@missing=""; \
	for p in $(DEBIAN_PACKAGES); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q "install ok installed" || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "Installing:$$missing"; \
	  SUDO=""; [ "$$(id -u)" = 0 ] || SUDO=sudo; \
	  $$SUDO apt-get update -qq && \
	  DEBIAN_FRONTEND=noninteractive $$SUDO apt-get install -y -qq $$missing; \
	fi

build-debug: deps
	cmake -S . -B build/debug -G Ninja -DCMAKE_BUILD_TYPE=Debug
	cmake --build build/debug -j $(JOBS)

build-test: deps
	cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTARVEL_SANITIZE=ON -DTARVEL_TESTS=ON
	cmake --build build/test -j $(JOBS)

build-release: deps
	cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARVEL_BENCH=ON
	cmake --build build/release -j $(JOBS)

run: build-debug
	@bash tools/run-program build/debug

test: build-test
	cd build/test && ctest --output-on-failure -j $(JOBS) --timeout 600

bench: build-release
	@set -e; for b in build/release/bench/bench_*; do \
	  [ -x "$$b" ] || continue; echo "== $$b"; "$$b"; done

clean:
	rm -rf build
