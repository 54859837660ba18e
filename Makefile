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

.PHONY: all deps build run test bench clean

all: build

deps:
	@tools/install-deps.sh

$(BUILD)/CMakeCache.txt: | deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)

build: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

# The program runs in run/, its start directory: ROMs in run/roms/, named
# in run/config/romimg.rc (the project's test OS until you name yours).
RUN_DIR ?= run

run: build
	tools/make-run-tree.sh $(BUILD) $(RUN_DIR)
	cd $(RUN_DIR) && $(abspath $(BUILD))/ravlox

# The window test needs a virtual X server, a window manager, a way to
# press keys and one to take screenshots.
TEST_PACKAGES = xvfb xauth xdotool openbox wmctrl imagemagick

test: build
	@tools/install-deps.sh $(TEST_PACKAGES)
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

bench: build
	@tools/install-deps.sh valgrind
	bench/run.sh $(BUILD)

clean:
	rm -rf $(BUILD)
