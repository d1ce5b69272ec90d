# make run     : install what is missing, build the program alone, start it
# make test    : install what is missing, build, start a throwaway PostgreSQL, run every test
# make test-repeat N=10 [CORES=0,1] [LOAD=cpu|compile] : the whole suite N times, every failure
# make bench   : the benchmarks (the whole program again on two cores: figures ending in _2c)
# make bench-10m: the whole program on ten million goods (figures ending in _10m; the database
#                 is made once, minutes, and kept in $(BUILD)-bench/data)
# make install : the program, its menu entry, icons and schema scripts into PREFIX (/usr/local)
# make package : the Debian package, built with debhelper from debian/, into build-package/
BUILD   ?= build
JOBS    ?= $(shell nproc)
# The scripts (tests, sanitizer build, fuzzing) take the same number of jobs.
export JOBS
PREFIX  ?= /usr/local
CMAKE_FLAGS ?=

.PHONY: all deps build run test test-repeat test-asan bench bench-10m install package clean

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

bench-10m: deps
	cmake -S . -B $(BUILD)-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DMAGAZIN_BENCH=ON
	cmake --build $(BUILD)-bench -j $(JOBS)
	scripts/run-bench $(BUILD)-bench --10m

install: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS) --target magazin magazin_install_files
	cmake --install $(BUILD) --prefix $(PREFIX)

# dpkg-buildpackage builds in obj-<triplet>/ (with Debian's flags) and puts the package, its
# dbgsym package and the .buildinfo/.changes beside the source tree; they are moved into
# build-package/. The tests are `make test`'s: the package build leaves them out (nocheck).
package: deps
	DEB_BUILD_OPTIONS="nocheck parallel=$(JOBS)" DEB_BUILD_PROFILES=nocheck dpkg-buildpackage -b -us -uc
	@version=$$(dpkg-parsechangelog -S Version); mkdir -p build-package && \
	  mv ../magazin_$${version}_*.deb ../magazin-dbgsym_$${version}_*.deb ../magazin_$${version}_*.buildinfo \
	     ../magazin_$${version}_*.changes build-package/ && ls build-package/*.deb

clean:
	rm -rf $(BUILD) $(BUILD)-asan $(BUILD)-bench $(BUILD)-load $(BUILD)-repeat build-package obj-*
