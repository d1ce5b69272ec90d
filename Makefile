# make run   : install what is missing, build, start the program
# make test  : install what is missing, build, start a throwaway PostgreSQL, run every test
# make bench : the benchmarks
BUILD   ?= build
JOBS    ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all deps build run test test-asan bench clean

all: build

deps:
	@scripts/install-deps

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS)

build: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

run: build
	$(BUILD)/magazin

test: build
	scripts/run-fuzz $(BUILD) 20
	scripts/run-tests $(BUILD)

test-asan: deps
	scripts/run-asan-tests $(BUILD)-asan

bench: deps
	cmake -S . -B $(BUILD)-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DMAGAZIN_BENCH=ON
	cmake --build $(BUILD)-bench -j $(JOBS)
	scripts/run-bench $(BUILD)-bench

clean:
	rm -rf $(BUILD) $(BUILD)-asan $(BUILD)-bench
