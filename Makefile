# The two commands of the README: `make demo` and `make test`.
BUILD      ?= build
SANBUILD   ?= build-asan
FUZZ_SECONDS ?= 60
JOBS       ?= $(shell nproc)
CMAKE_ARGS ?=

# What the demo runs, and so all that `make demo` builds. Add a program here when the demo runs it.
DEMO_TARGETS = sourcefit arrayfit regexgrid regexgrid-host polytrace

# cmake --build runs make below this one; keep its "Entering directory" lines out of the output.
MAKEFLAGS += --no-print-directory

.PHONY: all deps configure build build-sanitize test test-plain test-sanitize demo fuzz clean

all: build

deps:
	@bash scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_ARGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# The sanitizer build is clang's, so that it also builds the fuzz targets; their corpora run as tests.
build-sanitize: deps
	@CC=clang CXX=clang++ cmake -S . -B $(SANBUILD) -DCMAKE_BUILD_TYPE=Debug -DSUITE_SANITIZE=ON \
	  -DSUITE_FUZZ=ON -DSUITE_BENCHMARKS=OFF $(CMAKE_ARGS) >/dev/null
	@cmake --build $(SANBUILD) -j $(JOBS)

# Sanitizer findings end the test that hit them, so any finding fails the run.
test-sanitize: build-sanitize
	@echo "== tests with AddressSanitizer and UndefinedBehaviorSanitizer"
	@cd $(SANBUILD) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:halt_on_error=1 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ctest --output-on-failure -j $(JOBS)

test-plain: build
	@echo "== tests"
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The plain build's summary comes last, so that the output ends with ctest's summary line.
test: test-sanitize test-plain

# Fuzzes every target for FUZZ_SECONDS seconds; new inputs join fuzz/corpus/.
fuzz: build-sanitize
	@bash fuzz/run-fuzz.sh $(SANBUILD) $(FUZZ_SECONDS)

# Only the programs and the plug-in the demo runs, not the tests and benchmarks.
demo: configure
	@cmake --build $(BUILD) -j $(JOBS) --target $(DEMO_TARGETS)
	@bash examples/run-demo.sh $(BUILD)

clean:
	rm -rf $(BUILD) $(SANBUILD)
