# Uhr: build, run, test and benchmark. Every target installs what is missing first.
SHELL := /bin/bash
JOBS  ?= $(shell nproc)
# Builds that the tests start themselves (the package's) take as many jobs.
export CMAKE_BUILD_PARALLEL_LEVEL ?= $(JOBS)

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

# The fuzz targets build with clang in a project of their own. make test runs
# each for FUZZ_TEST_SECONDS; make fuzz for FUZZ_SECONDS.
FUZZ_BUILD        ?= build-fuzz
FUZZ_TEST_SECONDS ?= 30
FUZZ_SECONDS      ?= 600

# Warnings are errors for the developers' build and tests (and so for
# .ci/run); make run and make package only report them, so that a user's
# newer compiler does not stop the program from building. The two build in
# folders of their own, so that neither undoes what the other compiled.
WERROR ?= ON
run package: WERROR = OFF
CMAKE_FLAGS += -DUHR_WERROR=$(WERROR)
# The program alone for release, in the folder that make run, make package
# and the package tests share.
PACKAGE_FLAGS = -DCMAKE_BUILD_TYPE=Release -DUHR_BUILD_TESTS=OFF -DUHR_WERROR=$(WERROR)
# More cache settings for every configuration, e.g. the package's identity:
# CONFIGURE_FLAGS='-DUHR_APP_ID=org.example.Uhr -DUHR_MAINTAINER="..."'
CONFIGURE_FLAGS ?=

# What each target installs (tools/install-deps): building and running the
# program needs the build set; make run on a machine without a display also
# the picture set; the tests and benchmarks all of them.
RUN_SETS  = build $(if $(DISPLAY)$(WAYLAND_DISPLAY),,picture)
TEST_SETS = build picture test

# Configures quietly; the output stays in the build folder's configure.log,
# and a failure prints it. $(call configure,SOURCE,BUILD,FLAGS)
configure = mkdir -p $(2) && cmake -S $(1) -B $(2) $(3) $(CONFIGURE_FLAGS) >$(2)/configure.log 2>&1 \
  || { cat $(2)/configure.log; echo "configure failed: see $(2)/configure.log" >&2; exit 1; }

.PHONY: all deps configure build test test-on bench run clean fuzz fuzz-build fuzz-run package

all: build

deps:
	@tools/install-deps $(TEST_SETS)

configure: deps
	@$(call configure,.,$(BUILD),$(CMAKE_FLAGS))

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# The end-to-end tests drive a real X server and window manager; they run
# after the others. None is retried (tests/e2e/CMakeLists.txt).
test: build fuzz-build
	@ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) --timeout 600 -LE e2e
	@ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) --timeout 600 -L e2e
	@$(MAKE) --no-print-directory fuzz-run FUZZ_RUN_SECONDS=$(FUZZ_TEST_SECONDS)

# make test on another Debian release (SUITE, e.g. trixie), in a root of it
# made once from this machine's apt sources, on the commit checked out
# (tools/test-on). TEST_ON_TARGET is what make runs there.
SUITE          ?= trixie
TEST_ON_TARGET ?= test
test-on:
	@tools/test-on $(SUITE) make $(TEST_ON_TARGET) JOBS=$(JOBS)

fuzz-build: deps
	@$(call configure,fuzz,$(FUZZ_BUILD),-DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo)
	@cmake --build $(FUZZ_BUILD) -j $(JOBS)

# Replays every stored input, then fuzzes each target, all side by side.
fuzz-run:
	@$(call configure,fuzz,$(FUZZ_BUILD),-DCMAKE_CXX_COMPILER=clang++ -DUHR_FUZZ_SECONDS=$(FUZZ_RUN_SECONDS))
	@ctest --test-dir $(FUZZ_BUILD) --output-on-failure -j $(JOBS)

fuzz: fuzz-build
	@$(MAKE) --no-print-directory fuzz-run FUZZ_RUN_SECONDS=$(FUZZ_SECONDS)

# The Debian package, from a release build of the program alone.
package:
	@tools/install-deps build
	@$(call configure,.,build-package,$(PACKAGE_FLAGS))
	@cmake --build build-package -j $(JOBS)
	@cd build-package && cpack -G DEB >/dev/null && ls -1 $(CURDIR)/build-package/*.deb

bench: deps
	@$(call configure,.,build-bench,-DCMAKE_BUILD_TYPE=Release -DUHR_BUILD_TESTS=OFF -DUHR_BUILD_BENCH=ON -DUHR_WERROR=$(WERROR))
	@cmake --build build-bench -j $(JOBS)
	@set -o pipefail; tools/run-bench build-bench | tee build-bench/bench-output.txt
	@tools/bench-desktop build-bench build-bench/bench-output.txt

# The program alone, built as the package's, and started.
run:
	@tools/install-deps $(RUN_SETS)
	@$(call configure,.,build-package,$(PACKAGE_FLAGS))
	@cmake --build build-package -j $(JOBS)
	@tools/run-uhr build-package

clean:
	rm -rf build build-sanitize build-bench build-package $(FUZZ_BUILD)
