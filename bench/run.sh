#!/bin/sh
# Measures the emulator, unthrottled, and checks the figures against their
# budgets. Usage: bench/run.sh BUILD_DIR
#
#   emulated MHz        2 MHz x (emulated seconds per host second), best of 3
#   host instr / instr  callgrind's instruction count for the whole run,
#                       divided by the emulated instructions executed
set -eu
build=${1:-build}
runner=$build/ravlox-headless
image=../shared/6502-tests/6502_functional_test.bin
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

if [ ! -f "$image" ]; then
    echo "bench: $image is not there" >&2
    exit 1
fi

cpu_only="--ram-image $image --pc 0x400 --run-until-loop 200 --speed"

field() {  # field NAME FILE: the value of NAME=... on the SPEED line
    sed -n "s/.*[ ^]*$1=\([0-9.]*\).*/\1/p" "$2" | tail -1
}

best=0
for i in 1 2 3; do
    # shellcheck disable=SC2086
    "$runner" $cpu_only >"$out/run$i" 2>&1
    speed=$(sed -n 's/^SPEED=\([0-9.]*\) .*/\1/p' "$out/run$i")
    best=$(echo "$speed $best" | awk '{ print ($1 > $2) ? $1 : $2 }')
done
mhz=$(echo "$best" | awk '{ printf "%.0f", $1 * 2 }')

# shellcheck disable=SC2086
valgrind --tool=callgrind --callgrind-out-file="$out/callgrind.out" \
    "$runner" $cpu_only >"$out/cg" 2>"$out/cg.err"
ir=$(sed -n 's/^summary: *\([0-9]*\).*/\1/p' "$out/callgrind.out")
instructions=$(sed -n 's/^SPEED=.* INSTRUCTIONS=\([0-9]*\).*/\1/p' "$out/cg")
per=$(echo "$ir $instructions" | awk '{ printf "%.1f", $1 / $2 }')

verdict() {  # verdict VALUE OP LIMIT
    echo "$1 $3" | awk -v op="$2" '{ ok = (op == ">=") ? $1 >= $2 : $1 <= $2; print ok ? "PASS" : "FAIL" }'
}

printf '%-28s %14s %10s %6s\n' "workload" "figure" "budget" ""
printf '%-28s %10s MHz %10s %6s\n' "CPU only (functional test)" "$mhz" ">= 200" "$(verdict "$mhz" '>=' 200)"
printf '%-28s %8s ins/ins %6s %6s\n' "" "$per" "<= 60" "$(verdict "$per" '<=' 60)"
echo
echo "speed: $best emulated s per host s (best of 3); callgrind: $ir host instructions for $instructions emulated"
