#!/bin/sh
# The machine layer and the front end's toolkit on the handheld's processor:
# compiles every source file of the machine (the CMake targets ravlox_core
# and ravlox_machine: no SDL) and of the front end (src/controls, src/gui,
# src/dialogs and src/pages, against SDL 1.2's headers for armel) for an ARM920T without an
# FPU (armv4t, soft float), and fails if any object calls a software
# floating-point routine. The emulation (the sound generator included) and
# the menus are integer only.
#
# Usage: tools/check-arm-soft-float.sh HOST_BUILD_DIR ARM_DIR
#   HOST_BUILD_DIR  a configured build with compile_commands.json (the
#                   source lists and the definitions come from there)
#   ARM_DIR         where the ARM objects go
# With RAVLOX_WERROR set, warnings are errors here too.
#
# SDL's headers for armel: ARM_SDL_INCLUDE names a folder holding SDL.h;
# otherwise Debian's armel SDL 1.2 development package is downloaded (not
# installed) with apt-get into ARM_DIR/apt and unpacked with dpkg -x into
# ARM_DIR/sysroot, once. Without them the check fails: nothing is skipped.
set -eu

host_build=$1
arm_dir=$2
root=$(cd "$(dirname "$0")/.." && pwd)
cxx=${ARM_CXX:-arm-linux-gnueabi-g++}
nm=${ARM_NM:-arm-linux-gnueabi-nm}
flags="-std=c++17 -O3 -march=armv4t -mfloat-abi=soft -Wall -Wextra"
[ -n "${RAVLOX_WERROR:-}" ] && flags="$flags -Werror"

commands=$host_build/compile_commands.json
if [ ! -f "$commands" ]; then
    echo "check-arm: $commands is missing (configure with -DCMAKE_EXPORT_COMPILE_COMMANDS=ON)" >&2
    exit 2
fi
for tool in "$cxx" "$nm"; do
    command -v "$tool" >/dev/null 2>&1 || { echo "check-arm: $tool is not installed" >&2; exit 2; }
done

# Routines the compiler calls for float and double arithmetic, comparison
# and conversion on a soft-float ARM: the EABI names it emits
# (__aeabi_dadd, __aeabi_fcmplt, __aeabi_i2d, __aeabi_ul2f, __aeabi_cdcmple,
# ...), libgcc's generic names (__adddf3, __floatsidf, __fixdfsi,
# __extendsfdf2, __powidf2, __muldc3, ...), and the C library's mathematics
# and number parsing.
soft_float='^__aeabi_(d|f|cd|cf|u?[il]2[df])'
soft_float="$soft_float|^__(add|sub|mul|div|neg)[sdtx]f[23]\$|^__(mul|div)[sdtx]c3\$"
soft_float="$soft_float|^__(eq|ne|lt|le|gt|ge|unord|cmp)[sdtx]f2\$"
soft_float="$soft_float|^__float(un)?[sdt]i[sdtx]f\$|^__fix(uns)?[sdtx]f[sdt]i\$"
soft_float="$soft_float|^__(extend|trunc)[sdtx]f[sdtx]f2\$|^__powi[sdtx]f2\$"
soft_float="$soft_float|^(sqrt|pow|exp|exp2|log|log2|log10|sin|cos|tan|asin|acos|atan|atan2|sinh|cosh|tanh|hypot|cbrt|floor|ceil|round|lround|llround|rint|lrint|llrint|nearbyint|trunc|fabs|fmod|remainder|ldexp|frexp|modf|fmin|fmax)[fl]?\$"
soft_float="$soft_float|^(strtod|strtof|strtold|atof)\$"

undefined() { "$nm" -u "$1" | awk '{ print $NF }'; }

mkdir -p "$arm_dir"

# The pattern must know this compiler's names: a probe with floating point
# must be caught, one with only integer work (division, 64-bit shifts and
# multiplies, which also call helpers) must not.
cat >"$arm_dir/probe_float.cpp" <<'EOF'
#include <cstdint>
double Mix(double a, int b) { return a * 0.5 + b; }
float Scale(float a, uint64_t b) { return a < 1.0f ? a * static_cast<float>(b) : a; }
int Round(double a) { return static_cast<int>(a); }
EOF
cat >"$arm_dir/probe_integer.cpp" <<'EOF'
#include <cstdint>
int Divide(int a, int b) { return a / b + a % b; }
int64_t Wide(int64_t a, int64_t b, int s) { return (a << s) / b + (a >> s) * b; }
uint64_t Unsigned(uint64_t a, uint64_t b) { return a / b + a % b; }
EOF
for probe in float integer; do
    # shellcheck disable=SC2086
    "$cxx" $flags -c "$arm_dir/probe_$probe.cpp" -o "$arm_dir/probe_$probe.o"
done
probe_hits=$(undefined "$arm_dir/probe_float.o" | grep -E "$soft_float" | tr '\n' ' ')
probe_misses=$(undefined "$arm_dir/probe_float.o" | grep -vE "$soft_float" | tr '\n' ' ')
false_hits=$(undefined "$arm_dir/probe_integer.o" | grep -E "$soft_float" | tr '\n' ' ' || true)
if [ -z "$probe_hits" ] || [ -n "$probe_misses" ] || [ -n "$false_hits" ]; then
    echo "check-arm: the soft-float pattern does not fit $cxx:" >&2
    echo "  floating-point probe: caught [$probe_hits], missed [$probe_misses]" >&2
    echo "  integer probe: wrongly caught [$false_hits]" >&2
    exit 2
fi
echo "check-arm: $cxx $flags"
echo "check-arm: probe calls caught: $probe_hits"

# The machine's sources and their definitions, as CMake compiles them.
sources=$(sed -n 's@.*"command": ".* -o CMakeFiles/ravlox_\(core\|machine\)\.dir/[^ ]* -c \([^ "]*\)".*@\2@p' "$commands")
if [ -z "$sources" ]; then
    echo "check-arm: no source of ravlox_core or ravlox_machine in $commands" >&2
    exit 2
fi
# The front end's sources (the controls, the toolkit, the dialogs and the
# pages), whichever targets build them.
frontend=$(sed -n 's@.*"command": ".* -c \([^ "]*\)".*@\1@p' "$commands" |
    grep -F -e "$root/src/controls/" -e "$root/src/gui/" -e "$root/src/dialogs/" \
        -e "$root/src/pages/" | sort -u || true)
if [ -z "$frontend" ]; then
    echo "check-arm: no source of src/controls, src/gui, src/dialogs or src/pages in $commands" >&2
    exit 2
fi

# SDL 1.2's headers as Debian builds them for armel.
sdl_package_names="libsdl1.2-dev libsdl1.2-compat-dev"
sdl_headers() {
    if [ -n "${ARM_SDL_INCLUDE:-}" ]; then
        if [ ! -f "$ARM_SDL_INCLUDE/SDL.h" ]; then
            echo "check-arm: ARM_SDL_INCLUDE=$ARM_SDL_INCLUDE holds no SDL.h" >&2
            return 1
        fi
        sdl_include=$ARM_SDL_INCLUDE
        return 0
    fi
    sysroot=$arm_dir/sysroot
    sdl_include=$sysroot/usr/include/SDL
    [ -f "$sdl_include/SDL.h" ] && return 0
    for tool in apt-get dpkg; do
        command -v "$tool" >/dev/null 2>&1 || {
            echo "check-arm: $tool is needed to fetch SDL's armel headers (or set ARM_SDL_INCLUDE)" >&2
            return 1
        }
    done
    # A private package state: armel's package lists without adding the
    # architecture to this machine, and no root needed.
    apt=$(cd "$arm_dir" && pwd)/apt  # apt takes relative folders as under Dir::State
    rm -rf "$apt" "$sysroot"
    mkdir -p "$apt/lists/partial" "$apt/cache/archives/partial" "$apt/debs"
    : >"$apt/status"
    set -- -o APT::Architecture=armel -o APT::Architectures=armel \
        -o Dir::State="$apt" -o Dir::State::Lists="$apt/lists" \
        -o Dir::State::status="$apt/status" -o Dir::Cache="$apt/cache" \
        -o Debug::NoLocking=1 -o APT::Sandbox::User="$(id -un)"
    echo "check-arm: fetching armel package lists for SDL's headers"
    if ! apt-get -q "$@" update >"$apt/update.log" 2>&1; then
        echo "check-arm: apt-get update for armel failed:" >&2
        cat "$apt/update.log" >&2
        return 1
    fi
    for package in $sdl_package_names; do
        if (cd "$apt/debs" && apt-get -q "$@" download "$package:armel") >"$apt/download.log" 2>&1; then
            dpkg -x "$apt/debs/${package}_"*_armel.deb "$sysroot" || return 1
            echo "check-arm: SDL headers from $(basename "$apt/debs/${package}_"*_armel.deb)"
            [ -f "$sdl_include/SDL.h" ] && return 0
            echo "check-arm: $package for armel holds no SDL/SDL.h" >&2
            return 1
        fi
    done
    echo "check-arm: none of $sdl_package_names could be downloaded for armel:" >&2
    grep -E '^(W|E):' "$apt/update.log" >&2 || true
    cat "$apt/download.log" >&2
    return 1
}
if ! sdl_headers; then
    echo "check-arm: cannot check the front end without SDL 1.2's armel headers" >&2
    exit 2
fi
echo "check-arm: SDL headers in $sdl_include"

failures=0
checked=0
for source in $sources $frontend; do
    relative=${source#"$root"/}
    object=$arm_dir/$(echo "$relative" | tr / _).o
    defines=$(grep -F -- "-c $source\"" "$commands" | head -n 1 | tr ' ' '\n' | grep '^-D' | tr '\n' ' ')
    # Only the front end may see SDL: a machine file including it fails.
    includes="-I$root/src"
    case "$relative" in
        src/controls/* | src/gui/* | src/dialogs/* | src/pages/*)
            includes="$includes -isystem $sdl_include" ;;
    esac
    # shellcheck disable=SC2086
    if ! "$cxx" $flags $defines $includes -c "$source" -o "$object"; then
        echo "FAIL: $relative does not compile for ARM"
        failures=$((failures + 1))
        continue
    fi
    checked=$((checked + 1))
    calls=$(undefined "$object" | grep -E "$soft_float" | tr '\n' ' ' || true)
    if [ -z "$calls" ]; then
        echo "ok: $relative"
    else
        echo "FAIL: $relative calls software floating point: $calls"
        failures=$((failures + 1))
    fi
done

echo "check-arm: $checked objects checked, $failures failed"
[ "$failures" -eq 0 ]
