# Ravlox: convenience wrapper around CMake.
#
#   make run    build and start Ravlox
#   make test   build and run every test
#   make bench  build and measure the emulator's speed

BUILD   ?= build
JOBS    ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=
ifneq ($(RAVLOX_WERROR),)
CMAKE_FLAGS += -DRAVLOX_WERROR=ON
endif

FUNCTIONAL_TEST = ../shared/6502-tests/6502_functional_test.bin

.PHONY: all deps build run test bench clean

all: build

deps:
	@tools/install-deps.sh

$(BUILD)/CMakeCache.txt: | deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)

build: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

# Until the windowed program exists, "run" drives the headless runner
# through the 6502 functional test and prints where the processor ended.
run: build
	$(BUILD)/ravlox-headless --ram-image $(FUNCTIONAL_TEST) --pc 0x400 \
		--run-until-loop 200 --print-cpu --speed

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

bench: build
	@tools/install-deps.sh valgrind
	bench/run.sh $(BUILD)

clean:
	rm -rf $(BUILD)
