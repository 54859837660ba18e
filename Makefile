# Ravlox: convenience wrapper around CMake.
#
#   make run    build and start Ravlox
#   make test   build and run every test
#   make bench  build and measure the emulator's speed
#   make test-sanitize  every test again, built with ASan and UBSan
#   make test-tsan      the toolkit's and dialogs' tests, and saving a state
#                       under its progress dialog, with ThreadSanitizer
#   make check-arm      the machine layer, the toolkit and the dialogs for
#                       the handheld's ARM: no floating point anywhere;
#                       and the static ARM bench build
#   make bench-arm      the machine layer's speed on the handheld's ARM
#                       (under qemu-arm, with ../shared/arm-measure)
#   make fuzz-smoke     each fuzz target (tests/fuzz) for 30 seconds
#   make gp2x-probe     the handheld probe (docs/handheld.md) in
#                       build-gp2x-probe/
#   make check-gp2x-probe  the probe under qemu-arm's ARMv4T model with
#                       scratch device files, and its instruction check

BUILD   ?= build
JOBS    ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=
ifneq ($(RAVLOX_WERROR),)
CMAKE_FLAGS += -DRAVLOX_WERROR=ON
endif

.PHONY: all deps build run test test-sanitize test-tsan check-arm gp2x-probe check-gp2x-probe bench bench-arm clean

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

# Only what the program needs to start is built: the program, the test OS
# and the generated pictures (not the tests).
run: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS) --target ravlox firmware resources
	tools/make-run-tree.sh $(BUILD) $(RUN_DIR)
	cd $(RUN_DIR) && $(abspath $(BUILD))/ravlox

# The window test needs a virtual X server, a window manager, a way to
# press keys and one to take screenshots.
TEST_PACKAGES = xvfb xauth xdotool openbox wmctrl imagemagick

test: build
	@tools/install-deps.sh $(TEST_PACKAGES)
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The whole suite in a build of its own with AddressSanitizer (and its
# leak check) and UndefinedBehaviorSanitizer: the first report stops the
# program that made it, so its test fails. The runner and the program the
# tests start are this build's. The window test names the few leaks of the
# system's SDL and D-Bus libraries in tools/lsan.supp (tests/CMakeLists.txt).
SAN_BUILD ?= build-sanitize
SAN_FLAGS = -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer
SAN_ENV = ASAN_OPTIONS=detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1 \
	UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

$(SAN_BUILD)/CMakeCache.txt: | deps
	cmake -S . -B $(SAN_BUILD) -DCMAKE_BUILD_TYPE=Debug \
	    -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" \
	    -DCMAKE_CXX_FLAGS="$(SAN_FLAGS)" \
	    -DCMAKE_EXE_LINKER_FLAGS="$(SAN_FLAGS)" $(CMAKE_FLAGS)

test-sanitize: deps $(SAN_BUILD)/CMakeCache.txt
	@tools/install-deps.sh $(TEST_PACKAGES)
	cmake --build $(SAN_BUILD) -j $(JOBS)
	cd $(SAN_BUILD) && $(SAN_ENV) ctest --output-on-failure -j $(JOBS)

# The toolkit's and dialogs' tests (the progress dialog's worker thread
# and the main thread meeting in them) in a build of their own with
# ThreadSanitizer, all in one process: the first report stops it and fails.
# SDL's dummy video driver makes no threads of its own, and nothing needs
# suppressing.
TSAN_BUILD ?= build-tsan
TSAN_FLAGS = -fsanitize=thread -fno-omit-frame-pointer
TSAN_ENV = TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1

$(TSAN_BUILD)/CMakeCache.txt: | deps
	cmake -S . -B $(TSAN_BUILD) -DCMAKE_BUILD_TYPE=Debug \
	    -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" \
	    -DCMAKE_CXX_FLAGS="$(TSAN_FLAGS)" \
	    -DCMAKE_EXE_LINKER_FLAGS="$(TSAN_FLAGS)" $(CMAKE_FLAGS)

test-tsan: deps $(TSAN_BUILD)/CMakeCache.txt
	cmake --build $(TSAN_BUILD) -j $(JOBS) --target gui_tests states_tests
	$(TSAN_ENV) $(TSAN_BUILD)/tests/gui_tests --gtest_brief=1
	$(TSAN_ENV) $(TSAN_BUILD)/tests/states_tests --gtest_brief=1

# The handheld build (-DRAVLOX_TARGET=gp2x: /dev/mem clock register, its
# menu program at exit, audio at rate / 2) must compile here too; then the
# machine layer (no SDL) and the front end (src/controls, src/gui, src/dialogs, src/pages,
# against Debian's armel SDL 1.2 headers, which the check downloads and
# unpacks under $(ARM_BUILD)/sysroot without installing them) are
# cross-compiled for the handheld's ARM920T with soft float, and any call to
# a software floating-point routine fails.
GP2X_BUILD ?= build-gp2x
ARM_BUILD ?= build-arm

check-arm: deps
	cmake -S . -B $(GP2X_BUILD) -DCMAKE_BUILD_TYPE=Release -DRAVLOX_TARGET=gp2x \
	    -DRAVLOX_BUILD_TESTS=OFF -DCMAKE_EXPORT_COMPILE_COMMANDS=ON $(CMAKE_FLAGS)
	cmake --build $(GP2X_BUILD) -j $(JOBS)
	@tools/install-deps.sh g++-arm-linux-gnueabi binutils-arm-linux-gnueabi
	tools/check-arm-soft-float.sh $(GP2X_BUILD) $(ARM_BUILD)
	tools/build-arm-bench.sh $(GP2X_BUILD) $(ARM_BUILD)

# The handheld probe (docs/handheld.md): a static ARMv4T program with no C
# library that shows an 8-bit picture and reads a button the way the
# handheld's firmware allows, and its menu launcher, in $(PROBE_BUILD)/.
# The check runs it under qemu-arm's ARMv4T model (ti925t) with its device
# paths pointed at scratch files, as an unprivileged user, and fails on any
# instruction newer than ARMv4T or an EABI system call.
PROBE_BUILD ?= build-gp2x-probe
ARM_CROSS_PACKAGES = gcc-arm-linux-gnueabi binutils-arm-linux-gnueabi

gp2x-probe:
	@tools/install-deps.sh $(ARM_CROSS_PACKAGES)
	tools/gp2x-probe.sh $(PROBE_BUILD)

check-gp2x-probe: gp2x-probe
	@tools/install-deps.sh qemu-user libc6-dev-armel-cross
	tools/check-armv4t.sh $(PROBE_BUILD)/ravlox-probe
	tests/gp2x-probe/test-probe.sh $(PROBE_BUILD)

# The fuzz targets of tests/fuzz, built with clang in build-fuzz/ and each
# run for FUZZ_SECONDS on its seed corpus; any crash, hang or sanitizer
# report fails (tools/fuzz.sh SECONDS runs them for longer).
FUZZ_SECONDS ?= 30

.PHONY: fuzz-smoke
fuzz-smoke: deps
	tools/fuzz.sh $(FUZZ_SECONDS)

bench: build
	@tools/install-deps.sh valgrind xvfb xauth
	bench/run.sh $(BUILD)

# The machine layer and our bench driver, static for the ARM920T (soft
# float, -O3), run under qemu-arm with the counting plugins and the timing
# model of ../shared/arm-measure/ (built from there each time they change):
# M ARM instructions and modelled M cycles per emulated second, the share of
# 200 MHz, and the budgets (bench/arm-run.sh). Not part of CI.
bench-arm: build
	cmake -S . -B $(BUILD) -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
	@tools/install-deps.sh g++-arm-linux-gnueabi binutils-arm-linux-gnueabi qemu-user python3
	tools/build-arm-bench.sh $(BUILD) $(ARM_BUILD)
	bench/arm-run.sh $(BUILD) $(ARM_BUILD)

clean:
	rm -rf $(BUILD) $(SAN_BUILD) $(TSAN_BUILD) $(GP2X_BUILD) $(ARM_BUILD) $(PROBE_BUILD)
