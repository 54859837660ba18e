#!/bin/sh
# Measures the machine layer on the handheld's processor: the static ARM
# build of bench/machine_bench.cpp (tools/build-arm-bench.sh) run under
# qemu-arm with the counting plugins and timing model of
# ../shared/arm-measure/, and the figures checked against their budgets.
# Usage: bench/arm-run.sh BUILD_DIR ARM_DIR
#   BUILD_DIR  the desktop build (the test OS ROM and the raster program)
#   ARM_DIR    holds bench/ravlox-machine-bench; the plugins are built there
#
# Each workload runs twice, for a short and a long emulated time after the
# same set-up, so that the set-up and start-up cancel out: every figure is
# the long run's less the short run's, per emulated second of difference.
#   M instr/em.s   ARM instructions executed (tbcount: exact)
#   M cyc/em.s     the ARM9 core's cycles as armcycles.py models them, plus
#                  the I- and D-cache line misses (cachesim) at 30 cycles each
#   % of 200 MHz   that share of the handheld's processor: what the
#                  emulation alone takes of it, before the display and the
#                  sound device (estimates good to perhaps 25 %)
# Exits 1 if any budget is missed, 2 if the tools or the measures are not there.
set -eu
build=${1:-build}
arm_dir=${2:-build-arm}
measure=${ARM_MEASURE_DIR:-../shared/arm-measure}
driver=$arm_dir/bench/ravlox-machine-bench
image=../shared/6502-tests/6502_functional_test.bin
miss_cycles=30

for f in tbcount.c tbsucc.c cachesim.c armcycles.py; do
    if [ ! -f "$measure/$f" ]; then
        echo "bench-arm: $measure/$f is not there: the ARM measures come from" >&2
        echo "  ../shared/arm-measure/ (or set ARM_MEASURE_DIR)" >&2
        exit 2
    fi
done
for tool in qemu-arm gcc python3 arm-linux-gnueabi-objdump; do
    command -v "$tool" >/dev/null 2>&1 || { echo "bench-arm: $tool is not installed" >&2; exit 2; }
done
for f in "$driver" "$build/firmware/ravlox-testos.rom" "$build/bench/raster.bin" "$image"; do
    [ -f "$f" ] || { echo "bench-arm: $f is not there" >&2; exit 2; }
done

plugins=$arm_dir/plugins
mkdir -p "$plugins"
for p in tbcount tbsucc cachesim; do
    if [ ! -f "$plugins/lib$p.so" ] || [ "$measure/$p.c" -nt "$plugins/lib$p.so" ]; then
        gcc -shared -fPIC -O2 -o "$plugins/lib$p.so" "$measure/$p.c"
    fi
done

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
"$(dirname "$0")/machine-tree.sh" "$out/tree" "$build/firmware/ravlox-testos.rom"

field() { sed -n "s/^$1=//p" "$2" | tail -1; }

# measured NAME WORKLOAD FILE SHORT LONG: runs both lengths; leaves the
# figures in $out/NAME.row as "INSTR CYCLES SHARE" and the long run's
# output in $out/NAME.long.stdout
measured() {
    for length in short long; do
        seconds=$4
        [ "$length" = long ] && seconds=$5
        qemu-arm -plugin "$plugins/libtbcount.so,out=$out/$1.$length.count" \
            -plugin "$plugins/libtbsucc.so,out=$out/$1.$length.succ" \
            -plugin "$plugins/libcachesim.so,out=$out/$1.$length.cache" \
            "$driver" "$2" "$seconds" "$3" >"$out/$1.$length.stdout" 2>&1 || {
            echo "bench-arm: the $2 workload failed under qemu-arm:" >&2
            cat "$out/$1.$length.stdout" >&2
            exit 2
        }
    done
    ms=$(( $(field EMULATED_MS "$out/$1.long.stdout") - $(field EMULATED_MS "$out/$1.short.stdout") ))
    secs=$(echo "$ms" | awk '{ printf "%.3f", $1 / 1000 }')
    count() { sed -n 's/^TOTAL //p' "$out/$1.$2.count"; }
    misses() { awk '{ print $4 + $8 }' "$out/$1.$2.cache"; }
    model=$(python3 "$measure/armcycles.py" "$driver" "$out/$1.long.succ" "$out/$1.short.succ" "$secs")
    echo "$model" >"$out/$1.model"
    echo "$(count "$1" long) $(count "$1" short) $(misses "$1" long) $(misses "$1" short) $secs $model" |
        awk -v miss="$miss_cycles" '{
            instr = ($1 - $2) / $5 / 1e6
            cycles = $9 + ($3 - $4) * miss / $5 / 1e6   # $9: the model'\''s M cycles/em.s
            printf "%.1f %.1f %.0f\n", instr, cycles, cycles / 2
        }' >"$out/$1.row"
}

failed=0
# row NAME LABEL [BUDGET_PERCENT]
row() {
    read -r instr cycles share <"$out/$1.row"
    verdict=PASS
    budget="-"
    if [ -n "${3:-}" ]; then
        budget="<= $3 %"
        [ "$(echo "$share $3" | awk '{ print ($1 <= $2) ? 1 : 0 }')" = 1 ] || { verdict=FAIL; failed=1; }
    else
        verdict=""
    fi
    printf '%-40s %13s %11s %10s   %-9s %s\n' "$2" "$instr" "$cycles" "$share %" "$budget" "$verdict"
}

measured cpu cpu "$image" 1 3
measured mode7 mode7 "$out/tree" 1 3
measured mode1 mode1 "$out/tree" 1 3
measured disc disc "$out/tree" 1 5
measured raster raster "$build/bench/raster.bin" 1 3

printf '%-40s %13s %11s %10s   %-9s %s\n' "workload" "M instr/em.s" "M cyc/em.s" "of 200 MHz" \
    "budget" "verdict"
row cpu "CPU only (functional test)" 25
row mode7 "mode 7 idle (test OS prompt)" 20
row mode1 "mode 1 test card with sound" 30
row disc "whole-disc read (80 tracks)" 25
row raster "palette rewritten every line (mode 2)" 50
echo
echo "ARM920T model: $(sed -n 's/.*\(CPI [0-9.]*\).*/\1/p' "$out/mode7.model") at the prompt;"
echo "cache line misses (I and D) at $miss_cycles cycles; 2 emulated s counted (the disc read: 4)"
echo "raster program: $(field RASTER_FIELDS "$out/raster.long.stdout") fields in the long run;" \
    "mode 1: $(field SOUNDING_CHANNELS "$out/mode1.long.stdout") channels sounding"
echo "whole-disc read: on track $(field DISC_TRACK "$out/disc.short.stdout") after the short run," \
    "$(field DISC_TRACK "$out/disc.long.stdout") after the long one"
exit $failed
