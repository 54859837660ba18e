#!/bin/sh
# Builds the handheld probe (tools/gp2x-probe/probe.c) into OUT_DIR:
# ravlox-probe, a static ARM program for the ARM920T (ARMv4T, ARM code, no
# floating point) with no C library and no compiler runtime, old-ABI object
# code, and its menu launcher ravlox-probe.gpe. The two together go on the
# storage card; docs/handheld.md says how.
#
# Usage: tools/gp2x-probe.sh OUT_DIR
# ARM_CC (arm-linux-gnueabi-gcc) names the compiler; with RAVLOX_WERROR set,
# warnings are errors.
set -eu

out=${1:?usage: $0 OUT_DIR}
root=$(cd "$(dirname "$0")/.." && pwd)
cc=${ARM_CC:-arm-linux-gnueabi-gcc}
command -v "$cc" >/dev/null 2>&1 || { echo "gp2x-probe: $cc is not installed" >&2; exit 2; }

# -mabi=apcs-gnu: the old ARM procedure call standard the firmware's own
# programs were built with; -nostdlib: nothing from the C library or libgcc
# (whose routines use ARMv5 instructions), so an undefined helper fails the
# link instead of slipping in.
flags="-std=gnu11 -Os -march=armv4t -marm -mabi=apcs-gnu -mfloat-abi=soft"
flags="$flags -ffreestanding -fno-builtin -fno-pic -fno-stack-protector"
flags="$flags -fno-asynchronous-unwind-tables -Wall -Wextra"
[ -n "${RAVLOX_WERROR:-}" ] && flags="$flags -Werror"
link="-nostdlib -static -no-pie -Wl,--build-id=none"

mkdir -p "$out"
# shellcheck disable=SC2086
"$cc" $flags $link "$root/tools/gp2x-probe/probe.c" -o "$out/ravlox-probe"
cp "$root/tools/gp2x-probe/ravlox-probe.gpe" "$out/ravlox-probe.gpe"
chmod 755 "$out/ravlox-probe" "$out/ravlox-probe.gpe"
echo "gp2x-probe: $out/ravlox-probe ($(wc -c <"$out/ravlox-probe") bytes) and $out/ravlox-probe.gpe"
