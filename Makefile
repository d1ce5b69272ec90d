# make run     : install what is missing, build the program alone, start it
# make test    : install what is missing, build, start a throwaway PostgreSQL, run every test
# make test-repeat N=10 [CORES=0,1] [LOAD=cpu|compile] : the whole suite N times, every failure
# make bench   : the benchmarks
# make install : the program, its menu entry, icons and schema scripts into PREFIX (/usr/local)
# make package : the Debian package, build-package/magazin_<version>_<arch>.deb
BUILD   ?= build
JOBS    ?= $(shell nproc)
# The scripts (tests, sanitizer build, fuzzing) take the same number of jobs.
export JOBS
PREFIX  ?= /usr/local
CMAKE_FLAGS ?=

.PHONY: all deps build run test test-repeat test-asan bench install package clean

all: build

deps:
	@scripts/install-deps

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS)

build: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

# Only the program and what it installs: no tests, fuzzers or benchmarks.
run: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS) --target magazin
	$(BUILD)/magazin

test: build
	scripts/run-fuzz $(BUILD) 20
	scripts/run-tests $(BUILD)

N     ?= 10
LOAD  ?= none
CORES ?=
test-repeat: build
	scripts/run-tests-repeat -n $(N) --load $(LOAD) $(if $(CORES),--cores $(CORES)) $(BUILD)

test-asan: deps
	scripts/run-asan-tests $(BUILD)-asan

bench: deps
	cmake -S . -B $(BUILD)-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DMAGAZIN_BENCH=ON
	cmake --build $(BUILD)-bench -j $(JOBS)
	scripts/run-bench $(BUILD)-bench

install: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS) --target magazin magazin_install_files
	cmake --install $(BUILD) --prefix $(PREFIX)

# A Release tree of its own, without the tests.
package: deps
	cmake -S . -B $(BUILD)-package -G Ninja -DCMAKE_BUILD_TYPE=Release -DMAGAZIN_TESTS=OFF
	cmake --build $(BUILD)-package -j $(JOBS) --target package

clean:
	rm -rf $(BUILD) $(BUILD)-asan $(BUILD)-bench $(BUILD)-package $(BUILD)-load $(BUILD)-repeat
