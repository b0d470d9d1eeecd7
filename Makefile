# make run   sets up, builds and starts Quillmere
# make test  sets up, builds and runs the test suite
BUILD      ?= build
JOBS       ?= $(shell nproc)

.PHONY: run test build setup bench clean

setup:
	@tools/setup $(BUILD) RelWithDebInfo

build: setup
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	@$(BUILD)/quillmere

test:
	@QUILLMERE_CMAKE_ARGS="-DQUILLMERE_WERROR=ON" tools/setup $(BUILD)-test Debug
	@cmake --build $(BUILD)-test -j $(JOBS)
	@tools/run-tests $(BUILD)-test

bench: setup
	@cmake --build $(BUILD) -j $(JOBS) --target benchmarks
	@tools/run-benchmarks $(BUILD)

clean:
	rm -rf $(BUILD) $(BUILD)-test
