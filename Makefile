# Uhr: build, run, test and benchmark. Every target installs what is missing first.
SHELL := /bin/bash
JOBS  ?= $(shell nproc)

ifeq ($(SANITIZE),1)
BUILD       ?= build-sanitize
CMAKE_FLAGS += -DUHR_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
else
BUILD       ?= build
CMAKE_FLAGS += -DCMAKE_BUILD_TYPE=RelWithDebInfo
endif

# The sanitizers stop the test at the first report, so that no report goes unnoticed.
export ASAN_OPTIONS  ?= halt_on_error=1:abort_on_error=0:detect_leaks=1:detect_stack_use_after_return=1
export UBSAN_OPTIONS ?= halt_on_error=1:print_stacktrace=1
export LSAN_OPTIONS  ?= suppressions=$(CURDIR)/tools/lsan.supp:print_suppressions=0

.PHONY: all deps configure build test bench run clean

all: build

deps:
	@tools/install-deps

configure: deps
	@cmake -S . -B $(BUILD) $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

test: build
	@ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) --timeout 600

bench: deps
	@cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DUHR_BUILD_TESTS=OFF -DUHR_BUILD_BENCH=ON >/dev/null
	@cmake --build build-bench -j $(JOBS)
	@tools/run-bench build-bench

run: build
	@tools/run-uhr $(BUILD)

clean:
	rm -rf build build-sanitize build-bench
