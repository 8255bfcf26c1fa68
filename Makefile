# Two commands do everything on a fresh Debian machine: `make run` and `make test`.
BUILD      ?= build
BUILD_ASAN ?= build-asan
BUILD_FUZZ ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_SMOKE_SECONDS ?= 3
JOBS       ?= $(shell nproc)
CMAKE_GEN  := -G Ninja

.PHONY: run test check deps build build-asan build-fuzz fuzz fuzz-smoke clean bench package format format-check lint

deps:
	@scripts/install-deps.sh

build: deps
	@cmake -S . -B $(BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVO_WERROR=ON >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

build-asan: deps
	@cmake -S . -B $(BUILD_ASAN) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DTARVO_SANITIZE=ON -DTARVO_BENCHMARKS=OFF -DTARVO_WERROR=ON >/dev/null
	@cmake --build $(BUILD_ASAN) -j $(JOBS)

run: build
	@scripts/run.sh $(BUILD)

test: build
	@cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)
	@$(MAKE) --no-print-directory check
	@$(MAKE) --no-print-directory fuzz-smoke

# The same suite under AddressSanitizer and UndefinedBehaviorSanitizer.
check: build-asan
	@cd $(BUILD_ASAN) && QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
	  LSAN_OPTIONS=suppressions=$(CURDIR)/scripts/lsan.supp:print_suppressions=0 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --output-on-failure -j $(JOBS)

# The fuzz targets, in a clang tree of their own; the trees above stay g++.
build-fuzz: deps
	@cmake -S . -B $(BUILD_FUZZ) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
	  -DTARVO_FUZZ=ON -DTARVO_BENCHMARKS=OFF >/dev/null
	@cmake --build $(BUILD_FUZZ) --target fuzzers -j $(JOBS)

# Each reader of outside input fuzzed for FUZZ_SECONDS.
fuzz: build-fuzz
	@fuzz/run.sh $(BUILD_FUZZ) $(FUZZ_SECONDS)

fuzz-smoke: build-fuzz
	@fuzz/run.sh $(BUILD_FUZZ) $(FUZZ_SMOKE_SECONDS)

# The benchmarks that measure the program's own work; the optin_bench_*
# programs wait on the real clock and are started by hand.
bench: build
	@for b in $(BUILD)/bin/bench_*; do "$$b" || exit 1; done

# The project's own sources, for the style and lint tools.
SOURCES = git ls-files -z '*.c' '*.cpp' '*.h' '*.inc'

format:
	@$(SOURCES) | xargs -0 clang-format -i

format-check:
	@$(SOURCES) | xargs -0 clang-format --dry-run --Werror

# No locale-dependent number conversion in product code, the panel's include
# graph, then clang-tidy (.clang-tidy) over every source the build compiles;
# non-zero on any finding.
lint: build
	@scripts/check-number-text.py .
	@scripts/check-includes.py
	@scripts/lint.sh $(BUILD) $(JOBS)

# The Debian package (build/tarvo-panel_<version>_<arch>.deb).
package: build
	@cmake --build $(BUILD) --target package

clean:
	rm -rf $(BUILD) $(BUILD_ASAN) $(BUILD_FUZZ)
