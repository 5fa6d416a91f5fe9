# The two set-up commands of the README: `make run` and `make test`.
# Both install what is missing from Debian, configure, build, then run:
# `make run` the program and the demo company maker, `make test` the tests.
# `make test-long` runs the tests with the long forms of the randomised and
# kill tests.
# `make bench` and `make fuzz` (FUZZ_SECONDS=n per target) do the same for
# the benchmarks and the fuzz targets.

SHELL := /bin/bash
JOBS  ?= $(shell nproc)

DEBIAN_PACKAGES := build-essential cmake ninja-build pkg-config \
    libgtest-dev libgmock-dev libbenchmark-dev \
    zlib1g-dev libicu-dev libjpeg-dev libsqlite3-dev sqlite3 openssl \
    qt6-base-dev qt6-qpa-plugins qt6-translations-l10n qt6-serialport-dev qt6-charts-dev fonts-dejavu-core fonts-liberation2 \
    adwaita-icon-theme poppler-utils mold locales libcurl4-openssl-dev
# `make fuzz`: clang with its libFuzzer and sanitizer runtimes.
FUZZ_PACKAGES := clang libclang-rt-14-dev
# The compilers of the test build: clang, which takes about half GCC's CPU
# time for these unoptimised, sanitized units (`make test` installs it and
# its sanitizer runtimes when missing). `make test TEST_CC=gcc TEST_CXX=g++`
# builds the tests with GCC; empty values take the system's default compilers.
TEST_CC  ?= clang
TEST_CXX ?= clang++
TEST_COMPILERS := $(if $(TEST_CXX),-DCMAKE_C_COMPILER=$(TEST_CC) -DCMAKE_CXX_COMPILER=$(TEST_CXX))
TEST_PACKAGES := $(if $(filter clang%,$(TEST_CXX)),$(FUZZ_PACKAGES))
# Seconds each fuzz target runs.
FUZZ_SECONDS ?= 60
FUZZ_JOBS ?= 3
# ccache, when the machine has it, shares compiled objects between checkouts.
LAUNCHER := $(shell command -v ccache >/dev/null 2>&1 && echo -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)

.PHONY: run test test-long bench fuzz check-units deps fuzz-deps build-debug build-test build-release build-fuzz clean

# Installs the Debian packages of $(1) that are missing.
define install-missing
@missing=""; \
	for p in $(1); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q "install ok installed" || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "Installing:$$missing"; \
	  SUDO=""; [ "$$(id -u)" = 0 ] || SUDO=sudo; \
	  $$SUDO apt-get update -qq && \
	  DEBIAN_FRONTEND=noninteractive $$SUDO apt-get install -y -qq $$missing; \
	fi
endef

deps:
	$(call install-missing,$(DEBIAN_PACKAGES))

fuzz-deps: deps
	$(call install-missing,$(FUZZ_PACKAGES))

# The program, the demo company maker and the suite's libraries the program
# loads by name, with the layers they link; no test program.
build-debug: deps
	cmake -S . -B build/debug -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTARVEL_TESTS=OFF $(LAUNCHER)
	cmake --build build/debug -j $(JOBS) --target QuenzSistema CrearEmpresaDemo

build-test: deps
	$(call install-missing,$(TEST_PACKAGES))
	cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTARVEL_SANITIZE=ON -DTARVEL_TESTS=ON \
	  $(TEST_COMPILERS) $(LAUNCHER)
	cmake --build build/test -j $(JOBS)

# The benchmark programs and what they need; no test program.
build-release: deps
	cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARVEL_BENCH=ON -DTARVEL_TESTS=OFF $(LAUNCHER)
	cmake --build build/release -j $(JOBS) --target bench_targets

# The libFuzzer targets of fuzz/, with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer, at -O1 with line tables (the sanitized Debug
# build's -g1) and the assertions kept (a Debug build: no NDEBUG), the
# level libFuzzer builds are usually made at; the sanitizers' checks stay
# (a heap overflow planted in a harness was reported, with its line).
# Inputs per CPU second (1,500 runs from the seeds, -seed=1, machine load
# about 50 on 8 cores) of index_header, data_header, blob_header,
# index_page and compressed_copy: -O0 107, 98, 244, 227, 391; -O1 187,
# 234, 410, 444, 411; -O2 209, 235, 441, 508, 519. A build from scratch
# without ccache took 859 CPU-seconds at -O0 and 1,393 at -O2: -O2's few
# per cent to a quarter more inputs did not pay for its compiles. The
# layers are
# compiled in unity batches: one unit at a time a fresh fuzz build took more
# than an hour of a loaded machine (ccache shares nothing with a clone
# outside the folder it was set up for, nor after a change to a common
# header), a batch of eight costs about what two of its units cost alone.
build-fuzz: fuzz-deps
	CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug \
	  "-DCMAKE_C_FLAGS_DEBUG=-g -O1" "-DCMAKE_CXX_FLAGS_DEBUG=-g -O1" \
	  -DTARVEL_SANITIZE=ON -DTARVEL_TESTS=OFF -DTARVEL_FUZZ=ON -DTARVEL_UNITY=ON $(LAUNCHER)
	cmake --build build/fuzz --target fuzz_targets -j $(JOBS)

run: build-debug
	@bash tools/run-program build/debug

test: build-test
	cd build/test && ctest --output-on-failure -j $(JOBS) --timeout 600

# Every test with the long forms of the randomised and kill tests.
test-long: build-test
	cd build/test && TARVEL_LONG_TESTS=1 TARVEL_EXCLUSIVE_KILL_ALL=1 \
	  ctest --output-on-failure -j $(JOBS) --timeout 3600

bench: build-release
	@set -e; for b in build/release/bench/bench_*; do \
	  [ -x "$$b" ] || continue; echo "== $$b"; "$$b"; done

fuzz: build-fuzz
	@FUZZ_JOBS=$(FUZZ_JOBS) bash tools/run-fuzz build/fuzz $(FUZZ_SECONDS)

# Compiles every unit of the layers, their test helpers and their tests on
# its own (no unity batches), without debug information and without
# linking the programs: a unit that compiles only beside the others of its batch (an
# include it lacks, a name a unit before it brought in) fails here. The shared
# precompiled header stays off, so that a test unit's own includes are checked.
# CHECK_UNITS_SINCE=<revision> compiles only the units whose compile may have
# changed since that revision, read from the test build's dependency lists
# (build/test, after `make test`); tools/check-units says which.
CHECK_UNITS_SINCE ?=
check-units: deps
	$(call install-missing,$(TEST_PACKAGES))
	cmake -S . -B build/units -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTARVEL_UNITY=OFF -DTARVEL_PCH=OFF -DTARVEL_TESTS=ON \
	  -DCMAKE_C_FLAGS_DEBUG=-g0 -DCMAKE_CXX_FLAGS_DEBUG=-g0 $(TEST_COMPILERS) $(LAUNCHER)
	@bash tools/check-units build/units $(JOBS) build/test $(CHECK_UNITS_SINCE)

clean:
	rm -rf build
