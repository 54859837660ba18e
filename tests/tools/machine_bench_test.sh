#!/bin/sh
# The bench driver on the desktop: each workload does the work it is named
# for (the raster program keeps up with every field, mode 1 sounds and shows
# four colours, the disc read ends with the test OS's answer), the time
# asked for is the time run after the same set-up, and bad arguments fail.
# bench/arm-run.sh says clearly when the ARM measures are not there.
# Usage: machine_bench_test.sh DRIVER TESTOS_ROM RASTER_IMAGE SHARED_DIR SOURCE_DIR
set -eu
driver=$1
rom=$2
raster=$3
shared=$4
source=$5
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$source/bench/machine-tree.sh" "$work/tree" "$rom"

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
field() { sed -n "s/^$1=//p" "$2" | tail -1; }

# expect NAME FILE FIELD LOW HIGH: FIELD of the run's output within LOW-HIGH
expect() {
    value=$(field "$3" "$2")
    if [ -n "$value" ] && [ "$value" -ge "$4" ] && [ "$value" -le "$5" ]; then
        echo "ok: $1: $3=$value"
    else
        fail "$1: $3 is '$value', expected $4-$5"
    fi
}

run() {  # run OUT WORKLOAD SECONDS FILE
    out=$1
    shift
    "$driver" "$@" >"$out" 2>&1 || fail "$* exited with $?"
}

run "$work/raster" raster 2 "$raster"
expect "the raster program" "$work/raster" RASTER_FIELDS 99 101
expect "the raster program" "$work/raster" SCREEN_COLOURS 8 8

run "$work/mode1" mode1 1 "$work/tree"
expect "mode 1 with sound" "$work/mode1" SOUNDING_CHANNELS 4 4
expect "mode 1 with sound" "$work/mode1" SCREEN_COLOURS 4 4
expect "mode 1 with sound" "$work/mode1" SAMPLES 43900 44300

run "$work/mode7" mode7 1 "$work/tree"
expect "mode 7 idle" "$work/mode7" SOUNDING_CHANNELS 0 0
grep -q '^TEXT=  Ravlox test OS' "$work/mode7" && echo "ok: mode 7 idle: the prompt's screen" ||
    fail "mode 7 idle: no test OS screen in $(cat "$work/mode7")"

run "$work/disc" disc 19 "$work/tree"
answer=$(grep -A1 '^TEXT=> [*]T0050' "$work/disc" | tail -1 | sed 's/^TEXT=//')
case "$answer" in
    "RES 00 "*) echo "ok: whole-disc read: '$answer'" ;;
    *) fail "whole-disc read: the test OS answered '$answer'" ;;
esac
expect "whole-disc read" "$work/disc" DISC_TRACK 79 79

# Two lengths after the same set-up differ by exactly the time asked for.
run "$work/short" mode7 1 "$work/tree"
run "$work/long" mode7 3 "$work/tree"
difference=$(( $(field EMULATED_MS "$work/long") - $(field EMULATED_MS "$work/short") ))
[ "$difference" -ge 1997 ] && [ "$difference" -le 2005 ] &&
    echo "ok: 3 s less 1 s is ${difference} ms" || fail "3 s less 1 s is ${difference} ms"

image=$shared/6502-tests/6502_functional_test.bin
if [ -f "$image" ]; then
    run "$work/cpu" cpu 1 "$image"
    expect "CPU only" "$work/cpu" EMULATED_MS 1000 1002
elif [ -n "${CI:-}" ]; then
    fail "CI is set but $image is missing"
else
    echo "skipped: CPU only ($image is not there)"
fi

# Bad arguments: exit status 2 and a message.
head -c 100 /dev/zero >"$work/short.bin"
for args in "sideways 1 $work/tree" "mode7 x $work/tree" "raster 1 $work/short.bin" \
    "cpu 1 $work/missing.bin" "mode7 1"; do
    # shellcheck disable=SC2086
    if "$driver" $args >"$work/bad" 2>&1; then
        fail "'$args' was taken"
    elif [ "$?" -ne 2 ] || [ ! -s "$work/bad" ]; then
        fail "'$args' did not fail with a message and status 2"
    else
        echo "ok: '$args' refused: $(head -1 "$work/bad")"
    fi
done

status=0
ARM_MEASURE_DIR=$work/none "$source/bench/arm-run.sh" "$work" "$work" >"$work/arm" 2>&1 || status=$?
if [ "$status" -eq 2 ] && grep -q 'arm-measure' "$work/arm"; then
    echo "ok: bench-arm without the measures: $(head -1 "$work/arm")"
else
    fail "bench-arm without the measures: status $status, '$(cat "$work/arm")'"
fi

[ "$failures" -eq 0 ]
