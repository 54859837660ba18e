#!/bin/sh
# The headless runner as a user drives it: steps, output and exit statuses.
# Usage: cli_test.sh RUNNER ASM_DIR SHARED_DIR
set -u
runner=$1
asm=$2
shared=$3

failures=0
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# expect STATUS PATTERN -- ARGS...: runs the runner, checks the exit status
# and that stdout+stderr contain PATTERN (a grep -E expression; "" for any).
expect() {
    want_status=$1 pattern=$2
    shift 3
    "$runner" "$@" >"$work/out" 2>&1
    status=$?
    if [ "$status" -ne "$want_status" ]; then
        echo "FAIL: ravlox-headless $*: exit $status, wanted $want_status"
        sed 's/^/    /' "$work/out" | tail -20
        failures=$((failures + 1))
    elif [ -n "$pattern" ] && ! grep -Eq -- "$pattern" "$work/out"; then
        echo "FAIL: ravlox-headless $*: output lacks /$pattern/"
        sed 's/^/    /' "$work/out" | tail -20
        failures=$((failures + 1))
    else
        echo "ok: $*"
    fi
}

head -c 65536 /dev/zero >"$work/zero64k.bin"
head -c 1000 /dev/zero >"$work/short.bin"

# The standard functional test image runs to its success loop.
image=$shared/6502-tests/6502_functional_test.bin
if [ -f "$image" ]; then
    expect 0 '^PC=3469 ' -- --ram-image "$image" --pc 0x400 --run-until-loop 200 --print-cpu
elif [ -n "${CI:-}" ]; then
    echo "FAIL: CI is set but $image is missing"
    failures=$((failures + 1))
else
    echo "skipped: $image is not there"
fi

# Loading a program, setting PC, running to its final JMP *.
expect 0 '^PC=2014 A=37 X=00 Y=00 S=FF P=[0-9A-F]{2} CYCLES=[0-9]+$' -- \
    --ram-image "$work/zero64k.bin" --load "$asm/selfloop.bin@0x2000" --pc 0x2000 \
    --run-until-loop 1 --print-cpu
expect 0 '^PC=2014 ' -- \
    --ram-image "$work/zero64k.bin" --load "$asm/selfloop.bin@8192" --pc 8192 \
    --run-until-loop 1 --print-cpu

# --run runs that much emulated time (in whole batches).
expect 0 '^PC=.* CYCLES=(200[0-9]{4}|201[0-9]{4})$' -- \
    --ram-image "$work/zero64k.bin" --load "$asm/spin.bin@0x2000" --pc 0x2000 --run 1 --print-cpu
expect 0 '^SPEED=[0-9.]+ EMULATED_SECONDS=0\.5[0-9]* .* PEAK_KB=[0-9]+$' -- \
    --ram-image "$work/zero64k.bin" --load "$asm/spin.bin@0x2000" --pc 0x2000 --run 0.5 --speed

# A program that never stops: the step times out.
expect 3 'no self-loop within 0.100 s' -- \
    --ram-image "$work/zero64k.bin" --load "$asm/spin.bin@0x2000" --pc 0x2000 \
    --run-until-loop 0.1 --print-cpu

# Start-up from the ROM configuration of a start directory.
mkdir -p "$work/tree/config" "$work/tree/roms"
cp "$asm/tinyos.bin" "$work/tree/roms/tinyos.rom"
printf 'OS tinyos.rom\n' >"$work/tree/config/romimg.rc"
expect 0 '^PC=C007 A=42 X=FF Y=00 S=FF P=' -- --dir "$work/tree" --run-until-loop 1 --print-cpu
expect 0 '^PC=C007 ' -- --dir "$work/tree/" --run-until-loop 1 --print-cpu

# A start directory without ROMs is the ROM loader's fatal error.
mkdir -p "$work/empty"
expect 2 'Could not open romimg.rc file' -- --dir "$work/empty" --print-cpu

# A start directory too long for the paths under it is refused as that,
# with the length of the longest of them, and nothing is tried from it.
long_dir=$work/$(printf '%0300d' 0)
expect 2 'would be up to [0-9]+ characters long, and at most 256' -- --dir "$long_dir" --print-cpu
if grep -q "ROM list ''" "$work/out"; then
    echo "FAIL: a refused --dir is followed by a message about an empty path"
    failures=$((failures + 1))
fi

# A ROM line naming a folder: it cannot be opened, and the message names the
# path tried.
mkdir -p "$work/folder/config" "$work/folder/roms/basic.rom"
cp "$asm/tinyos.bin" "$work/folder/roms/tinyos.rom"
printf 'OS tinyos.rom\nROM basic.rom 15\n' >"$work/folder/config/romimg.rc"
expect 2 "Cannot open ROM image file '$work/folder/roms/basic.rom'!" -- \
    --dir "$work/folder" --print-cpu

# Bad arguments and unreadable files.
expect 2 "unknown step '--frobnicate'" -- --frobnicate
expect 2 '--dir must come first' -- --print-cpu --dir "$work"
expect 2 '--pc wants an address' -- --ram-image "$work/zero64k.bin" --pc 0x10000
expect 2 '--pc wants an address' -- --ram-image "$work/zero64k.bin" --pc 12ab
expect 2 '--run wants a number of seconds' -- --ram-image "$work/zero64k.bin" --run soon
expect 2 '--run-until-loop needs a value' -- --ram-image "$work/zero64k.bin" --run-until-loop
expect 2 '--load wants FILE@ADDR' -- --ram-image "$work/zero64k.bin" --load "$asm/spin.bin"
expect 2 "cannot read '$work/nothing.bin'" -- --ram-image "$work/nothing.bin"
expect 2 "cannot read '$work'" -- --ram-image "$work"
expect 2 'is not a 64 KB image' -- --ram-image "$work/short.bin"
expect 2 'does not fit at 0xFC19' -- --ram-image "$work/zero64k.bin" --load "$work/short.bin@0xFC19"
expect 0 '' -- --ram-image "$work/zero64k.bin" --load "$work/short.bin@0xFC18"

# Host keys by their SDL names, and the handheld's buttons with the stick's
# diagonals; names of anything else are refused.
expect 0 '^PC=C007 ' -- --dir "$work/tree" --host-key F2 --host-key a:down --host-key A:up \
    --host-key KP5 --button UPLEFT --button downright:down --run-until-loop 1 --print-cpu
expect 2 "--host-key: 'BBC_A' is not a host key" -- --host-key BBC_A
expect 2 "--host-key: 'NOTHING' is not a host key" -- --host-key NOTHING
expect 2 "--host-key: 'F99' is not a host key" -- --host-key F99:down
expect 2 "--host-key: '' is not a host key" -- --host-key ''
expect 2 "--button: 'R_UP' is not a button of the handheld" -- --button R_UP
expect 2 "--button: 'UP-LEFT' is not a button of the handheld" -- --button UP-LEFT:down

# SIGTERM ends a script at once, as it ends any command: SDL's handler,
# which would make it a quit event the script never looks at, is not set.
"$runner" --ram-image "$work/zero64k.bin" --run 0.001 --print-cpu --run 100000 \
    >"$work/term" 2>&1 &
pid=$!
tries=0
while ! grep -q '^PC=' "$work/term" && [ "$tries" -lt 100 ]; do
    sleep 0.1
    tries=$((tries + 1))
done
kill -TERM "$pid"
tries=0
while kill -0 "$pid" 2>/dev/null && [ "$tries" -lt 50 ]; do
    sleep 0.1
    tries=$((tries + 1))
done
kill -KILL "$pid" 2>/dev/null
wait "$pid"
status=$?
if [ "$status" -eq 143 ]; then
    echo "ok: SIGTERM ends the runner"
else
    echo "FAIL: after SIGTERM the runner exits $status, wanted 143 (killed by the signal)"
    failures=$((failures + 1))
fi

# The help and the runner's documented table (docs/runner.md) name the same steps: each step the
# table documents has a line of the help (or is listed with the step
# before, as --disc1 with --disc), each step the help lists is in the table,
# and the runner takes it.
readme=$(dirname "$0")/../../docs/runner.md
"$runner" --help >"$work/help" 2>&1 || echo "FAIL: --help exits $?"
grep '^| `--' "$readme" | cut -d'|' -f2 |
    grep -Eo -- '--[a-z0-9-]+' | sort -u >"$work/readme-steps"
{ grep -Eo -- '^  --[a-z0-9-]+' "$work/help"; grep -Eo -- ', --[a-z0-9-]+' "$work/help"; } |
    sed 's/^[ ,]*//' | sort -u >"$work/help-steps"
if [ "$(wc -l <"$work/readme-steps")" -lt 20 ]; then
    echo "FAIL: the runner's table in docs/runner.md names only $(wc -l <"$work/readme-steps") steps"
    failures=$((failures + 1))
fi
for step in $(cat "$work/readme-steps"); do
    if grep -qx -- "$step" "$work/help-steps"; then
        echo "ok: --help lists $step"
    else
        echo "FAIL: docs/runner.md documents $step, --help does not list it"
        failures=$((failures + 1))
    fi
done
for step in $(cat "$work/help-steps"); do
    if ! grep -qx -- "$step" "$work/readme-steps"; then
        echo "FAIL: --help lists $step, the runner's table in docs/runner.md does not"
        failures=$((failures + 1))
    elif "$runner" --dir "$work/empty" "$step" 2>&1 | grep -q 'unknown step'; then
        echo "FAIL: --help lists $step, the runner does not take it"
        failures=$((failures + 1))
    fi
done

if [ "$failures" -ne 0 ]; then
    echo "$failures failure(s)"
    exit 1
fi
echo "all passed"
