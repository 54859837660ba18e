#!/bin/sh
# The machine layer and the bench driver (bench/machine_bench.cpp) built
# statically for the handheld's ARM920T: soft float, the optimisation we
# ship (-O3). No SDL and no host or device code: nothing in it opens
# /dev/mem or a mixer, so it runs safely under qemu-arm on a desktop.
#
# Usage: tools/build-arm-bench.sh HOST_BUILD_DIR ARM_DIR
#   HOST_BUILD_DIR  a configured build with compile_commands.json (the
#                   machine's sources and definitions come from there)
#   ARM_DIR         gets ARM_DIR/bench/ravlox-machine-bench
# With RAVLOX_WERROR set, warnings are errors here too. ARM_OPT overrides
# the optimisation (-O3, say, to compare).
set -eu

host_build=$1
arm_dir=$2/bench
root=$(cd "$(dirname "$0")/.." && pwd)
cxx=${ARM_CXX:-arm-linux-gnueabi-g++}
flags="-std=c++17 ${ARM_OPT:--O3} -DNDEBUG -mcpu=arm920t -mfloat-abi=soft -Wall -Wextra"
[ -n "${RAVLOX_WERROR:-}" ] && flags="$flags -Werror"

commands=$host_build/compile_commands.json
if [ ! -f "$commands" ]; then
    echo "build-arm-bench: $commands is missing (configure with -DCMAKE_EXPORT_COMPILE_COMMANDS=ON)" >&2
    exit 2
fi
command -v "$cxx" >/dev/null 2>&1 || { echo "build-arm-bench: $cxx is not installed" >&2; exit 2; }

sources=$(sed -n 's@.*"command": ".* -o CMakeFiles/ravlox_\(core\|machine\)\.dir/[^ ]* -c \([^ "]*\)".*@\2@p' "$commands")
if [ -z "$sources" ]; then
    echo "build-arm-bench: no source of ravlox_core or ravlox_machine in $commands" >&2
    exit 2
fi

mkdir -p "$arm_dir"
rm -f "$arm_dir"/*.o "$arm_dir/jobs"
for source in $sources "$root/bench/machine_bench.cpp"; do
    relative=${source#"$root"/}
    defines=$(grep -F -- "-c $source\"" "$commands" | head -n 1 | tr ' ' '\n' | grep '^-D' | tr '\n' ' ' || true)
    echo "$defines -I$root/src -c $source -o $arm_dir/$(echo "$relative" | tr / _).o" >>"$arm_dir/jobs"
done
# shellcheck disable=SC2086
if ! xargs -P "$(nproc 2>/dev/null || echo 2)" -L 1 "$cxx" $flags <"$arm_dir/jobs"; then
    echo "build-arm-bench: the machine layer does not compile for ARM" >&2
    exit 1
fi
# shellcheck disable=SC2086
"$cxx" $flags -static -o "$arm_dir/ravlox-machine-bench" "$arm_dir"/*.o -latomic
echo "build-arm-bench: $arm_dir/ravlox-machine-bench ($cxx $flags -static)"
