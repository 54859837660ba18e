#!/bin/sh
# Measures the emulator, unthrottled, and checks the figures against their
# budgets. Usage: bench/run.sh BUILD_DIR
#
#   speed          emulated seconds per host second (best of 3 runs)
#   instructions   host instructions counted by callgrind for the run,
#                  minus those of the same start-up with no emulation, per
#                  emulated instruction (CPU only) or per emulated second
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

# A start directory with the test OS as its only ROM.
mkdir -p "$out/tree/config" "$out/tree/roms"
cp "$build/firmware/ravlox-testos.rom" "$out/tree/roms/testos.rom"
echo "OS testos.rom" >"$out/tree/config/romimg.rc"

field() {  # field NAME FILE: NAME=value from the runner's --speed line
    sed -n "s/^SPEED=.* $1=\([0-9.]*\).*/\1/p" "$2" | tail -1
}

best_speed() {  # best_speed ARGS...: best SPEED= of three runs
    best=0
    for i in 1 2 3; do
        "$runner" "$@" --speed >"$out/speed" 2>&1
        s=$(sed -n 's/^SPEED=\([0-9.]*\) .*/\1/p' "$out/speed")
        best=$(echo "$s $best" | awk '{ print ($1 > $2) ? $1 : $2 }')
    done
    echo "$best"
}

instructions() {  # instructions ARGS...: callgrind's total for one run
    valgrind --tool=callgrind --callgrind-out-file="$out/cg.out" "$runner" "$@" --speed \
        >"$out/cg.stdout" 2>"$out/cg.stderr"
    sed -n 's/^summary: *\([0-9]*\).*/\1/p' "$out/cg.out"
}

verdict() {  # verdict VALUE OP LIMIT
    echo "$1 $3" | awk -v op="$2" '{ ok = (op == ">=") ? $1 >= $2 : $1 <= $2; print ok ? "PASS" : "FAIL" }'
}

row() {  # row WORKLOAD FIGURE UNIT OP LIMIT
    printf '%-30s %12s %-22s %2s %-6s %s\n' "$1" "$2" "$3" "$4" "$5" "$(verdict "$2" "$4" "$5")"
}

# ---- CPU only: the functional test image ---------------------------------------
# The video still keeps its timing, but draws one field in a million: the
# test's memory is not a picture.
cpu="--ram-image $image --pc 0x400"
export TolmVideoRefreshFreq=1000000
# shellcheck disable=SC2086
cpu_speed=$(best_speed $cpu --run-until-loop 200)
cpu_mhz=$(echo "$cpu_speed" | awk '{ printf "%.0f", $1 * 2 }')
# shellcheck disable=SC2086
cpu_ir=$(instructions $cpu --run-until-loop 200)
cpu_count=$(field INSTRUCTIONS "$out/cg.stdout")
# shellcheck disable=SC2086
cpu_base=$(instructions $cpu)
cpu_per=$(echo "$cpu_ir $cpu_base $cpu_count" | awk '{ printf "%.1f", ($1 - $2) / $3 }')

unset TolmVideoRefreshFreq

# ---- The whole machine: the test OS idle in mode 7 --------------------------------
mode7="--dir $out/tree"
# shellcheck disable=SC2086
mode7_speed=$(best_speed $mode7 --run 20)
# shellcheck disable=SC2086
mode7_ir=$(instructions $mode7 --run 5)
# shellcheck disable=SC2086
mode7_base=$(instructions $mode7)
mode7_per=$(echo "$mode7_ir $mode7_base" | awk '{ printf "%.1f", ($1 - $2) / 5 / 1000000 }')

# ---- Mode 1: the test card, three tones and noise playing -------------------------------
# f1 selects mode 1; SHIFT+f0 starts the tones and the noise.
mode1_setup="--dir $out/tree --run 0.3 --key BBC_F1 --key BBC_SHIFT:down --key BBC_F0 --key BBC_SHIFT:up"
# shellcheck disable=SC2086
mode1_speed=$(best_speed $mode1_setup --run 20)
# shellcheck disable=SC2086
mode1_ir=$(instructions $mode1_setup --run 5)
# shellcheck disable=SC2086
mode1_base=$(instructions $mode1_setup)
mode1_per=$(echo "$mode1_ir $mode1_base" | awk '{ printf "%.1f", ($1 - $2) / 5 / 1000000 }')

# ---- A whole 80-track disc read through the test OS's 8271 driver --------------------------
# 80 tracks of 2560 bytes, one NMI a byte every 160 cycles: 16.4 emulated s,
# after 0.8 s of typing the command; the polls land a little after their
# deadlines, so it takes about 18 s.
head -c 204800 /dev/zero >"$out/blank.ssd"
disc_setup="--dir $out/tree --disc $out/blank.ssd --run 0.3 --type *T0050\n"
# shellcheck disable=SC2086
disc_speed=$(best_speed $disc_setup --run 20)
# shellcheck disable=SC2086
"$runner" $disc_setup --run 20 --print-screen >"$out/disc.screen" 2>&1
disc_answer=$(grep -A1 '[*]T0050' "$out/disc.screen" | tail -1 | sed 's/ *$//')

printf '%-30s %12s %-22s %s\n' "workload" "figure" "unit" "budget"
row "CPU only (functional test)" "$cpu_mhz" "emulated MHz" ">=" 200
row "" "$cpu_per" "host instr / instr" "<=" 60
row "mode 7 idle (test OS)" "$mode7_speed" "x real time" ">=" 100
row "" "$mode7_per" "M host instr / em. s" "<=" 40
row "mode 1 test card with sound" "$mode1_speed" "x real time" ">=" 80
row "" "$mode1_per" "M host instr / em. s" "<=" 50
printf '%-30s %12s %-22s\n' "whole-disc read (80 tracks)" "$disc_speed" "x real time"
echo
echo "CPU only: $cpu_count emulated instructions; callgrind $cpu_ir, start-up alone $cpu_base"
echo "mode 7: 5 emulated seconds; callgrind $mode7_ir, start-up alone $mode7_base"
echo "mode 1: 5 emulated seconds; callgrind $mode1_ir, set-up alone $mode1_base"
echo "whole-disc read: the test OS answered '$disc_answer'"
