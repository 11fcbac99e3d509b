# The two commands of the README:
#   make run    install what is missing, build, start Lorvane
#   make test   install what is missing, build, run every test
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
ifdef CI
CMAKE_FLAGS += -DLORVANE_WERROR=ON
endif

PREFIX ?= /usr/local

.PHONY: all deps build run install test test-unit test-integration test-asan test-tsan bench clean

all: build

# `make run` and `make build` install the build and run packages only; a goal that runs the
# tests or the benchmarks installs the test packages too. One deps target, so that `make -j`
# never runs two package installs at once.
DEPS_GROUPS := $(if $(filter test test-% bench,$(MAKECMDGOALS)),,--run)

deps:
	@scripts/install-deps $(DEPS_GROUPS)

build/default/build.ninja: | deps
	cmake --preset default $(CMAKE_FLAGS) >/dev/null

build: deps build/default/build.ninja
	cmake --build build/default -j$(JOBS)

run: build
	./build/default/src/lorvane

# The program, its desktop entry and its icons under $(PREFIX) (bin/, share/applications/,
# share/icons/hicolor/); DESTDIR=... stages them in a folder instead.
install: build
	cmake --install build/default --prefix $(PREFIX)

test: build test-unit test-integration test-asan test-tsan

test-unit: build
	ctest --test-dir build/default -L unit --output-on-failure -j$(JOBS)

# The Linux backings need a desktop: each run gets a fresh throw-away session.
test-integration: build
	scripts/headless-session ctest --test-dir build/default -L 'integration|e2e' --output-on-failure

build/asan/build.ninja: | deps
	cmake --preset asan $(CMAKE_FLAGS) >/dev/null

# The unit tests, then the integration tests once more inside a desktop, with leak detection:
# tests/lsan.supp names the leaks that are the C libraries' own.
test-asan: deps build/asan/build.ninja
	cmake --build build/asan -j$(JOBS)
	ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --test-dir build/asan -L unit --output-on-failure -j$(JOBS)
	ASAN_OPTIONS=detect_leaks=1:fast_unwind_on_malloc=0 LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp \
	  UBSAN_OPTIONS=print_stacktrace=1 \
	  scripts/headless-session ctest --test-dir build/asan -L integration --output-on-failure

build/tsan/build.ninja: | deps
	cmake --preset tsan $(CMAKE_FLAGS) >/dev/null

# The tree is configured again first: the list of tsan tests comes from the current tests/CMakeLists.txt.
test-tsan: deps build/tsan/build.ninja
	cmake build/tsan >/dev/null
	cmake --build build/tsan -j$(JOBS) --target $$(ctest --test-dir build/tsan -N -L tsan | sed -n 's/^ *Test *#[0-9]*: //p')
	scripts/headless-session ctest --test-dir build/tsan -L 'tsan' --output-on-failure

bench: build
	@for b in build/default/bench/bench_*; do [ -f "$$b" ] && [ -x "$$b" ] || continue; echo "== $$b"; scripts/headless-session "$$b" || exit 1; done

clean:
	rm -rf build
