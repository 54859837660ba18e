#!/bin/sh
# Tests of the handheld probe (tools/gp2x-probe) under qemu-arm's ARMv4T
# model (-cpu ti925t), with its device paths pointed at scratch files: a
# display memory file and a sparse "physical memory" file whose register
# block sits at 0xC0000000, where the probe maps it. The probe and the
# launcher run as an unprivileged user (nobody, when started as root), so
# not even a mistake could open this machine's devices.
#
# Usage: tests/gp2x-probe/test-probe.sh BUILD_DIR   (holding ravlox-probe)
set -eu

build=$(cd "${1:?usage: $0 BUILD_DIR}" && pwd)
root=$(cd "$(dirname "$0")/../.." && pwd)
probe=$build/ravlox-probe
qemu=${QEMU_ARM:-qemu-arm}
command -v "$qemu" >/dev/null 2>&1 || { echo "test-probe: $qemu is not installed" >&2; exit 2; }
[ -x "$probe" ] || { echo "test-probe: $probe is missing (make gp2x-probe)" >&2; exit 2; }

# Everything the unprivileged user runs or opens lives in a scratch folder
# of the system's temporary space: the build tree may sit where that user
# cannot reach (under /root, say).
scratch=$(mktemp -d "${TMPDIR:-/tmp}/ravlox-probe-test.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
chmod 755 "$scratch"
cp "$build/ravlox-probe" "$scratch/ravlox-probe"
probe=$scratch/ravlox-probe

# Unprivileged: as root, drop to nobody; otherwise this user already is.
if [ "$(id -u)" -eq 0 ]; then
    unprivileged() { setpriv --reuid=nobody --regid=nogroup --clear-groups -- "$@"; }
else
    unprivileged() { "$@"; }
fi
run_probe() { unprivileged "$qemu" -cpu ti925t "$probe" "$@"; }

failures=0
passes=0
fail() { echo "FAIL: $current: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $current"; passes=$((passes + 1)); }

REGS=$((0xC0000000))
fb=$scratch/fb
mem=$scratch/mem
out=$scratch/out

put16() {  # OFFSET VALUE: a 16-bit register of the block, little-endian
    # shellcheck disable=SC2059  # the format is the two bytes as escapes
    printf "$(printf '\\%03o\\%03o' $(($2 & 255)) $(($2 >> 8)))" |
        dd of="$mem" bs=1 seek=$((REGS + $1)) conv=notrunc status=none
}
get16() { od -An -tu2 -j $((REGS + $1)) -N 2 "$mem" | tr -d ' '; }

# A fresh device: 16-bit display mode (stride 640), every button line high
# (released), display memory of the 16-bit screen's size, zeroed.
fresh() {
    rm -f "$fb" "$mem" "$out"
    truncate -s 153600 "$fb"
    truncate -s $((REGS + 0x10000)) "$mem"
    put16 0x28DA 0x04AB
    put16 0x290C 640
    put16 0x1184 0xFFFF
    put16 0x1186 0xFFFF
    put16 0x1198 0xFFFF
    chmod 666 "$fb" "$mem"
}

# Starts the probe in the background and waits until its picture is up.
start_probe() {
    : >"$out"
    chmod 666 "$out"
    run_probe --fb "$fb" --mem "$mem" --scratch --wait "${1:-100}" >"$out" 2>&1 &
    pid=$!
    tries=0
    until grep -q 'picture shown' "$out"; do
        tries=$((tries + 1))
        if [ "$tries" -gt 200 ] || ! kill -0 "$pid" 2>/dev/null; then
            return 1
        fi
        sleep 0.05
    done
}
finish_probe() { status=0; wait "$pid" || status=$?; }
still_running() { kill -0 "$pid" 2>/dev/null; }

# --- the environment the other tests rely on --------------------------------

current="the tests run the probe unprivileged"
uid=$(unprivileged id -u)
if [ "$uid" -ne 0 ]; then pass; else fail "id -u gives 0"; fi

current="qemu's ARMv4T model refuses an ARMv5 instruction (clz)"
printf '\t.arm\n\t.global _start\n_start:\n\tclz r0, r1\n\tmov r0, #0\n\tswi 0x900001\n' >"$scratch/v5.s"
arm-linux-gnueabi-as -march=armv5t "$scratch/v5.s" -o "$scratch/v5.o"
arm-linux-gnueabi-ld -static "$scratch/v5.o" -o "$scratch/v5"
status=0
unprivileged "$qemu" -cpu ti925t "$scratch/v5" 2>/dev/null || status=$?
if [ "$status" -eq 132 ]; then pass; else fail "exit status $status, expected 132 (illegal instruction)"; fi

current="a static program linked with Debian's armel C library is refused by the instruction check"
if [ -f /usr/arm-linux-gnueabi/lib/libc.a ]; then
    printf '#include <stdio.h>\nint main(void) { puts("hello"); return 0; }\n' >"$scratch/hello.c"
    arm-linux-gnueabi-gcc -static -march=armv4t -marm -O2 "$scratch/hello.c" -o "$scratch/hello"
    if "$root/tools/check-armv4t.sh" "$scratch/hello" >"$scratch/check.out" 2>&1; then
        fail "the check passed it"
    elif grep -q 'newer than ARMv4T' "$scratch/check.out" &&
        grep -q "not in the kernel's own form" "$scratch/check.out"; then
        pass
    else
        fail "refused for other reasons: $(head -n 3 "$scratch/check.out")"
    fi
else
    fail "/usr/arm-linux-gnueabi/lib/libc.a is missing (libc6-dev-armel-cross)"
fi

# --- the picture ------------------------------------------------------------

current="the picture: 8-bit mode, 320-byte lines, 256 blocks of 20x15 pixels, one per palette entry"
fresh
if ! start_probe 100; then
    fail "no picture: $(cat "$out")"
else
    control=$(get16 0x28DA)
    stride=$(get16 0x290C)
    # Every pixel against block column x/20 + 16 * row y/15.
    wrong=$(od -An -v -tu1 -w1 -N 76800 "$fb" | awk '
        { i = NR - 1; x = i % 320; y = int(i / 320); want = int(x / 20) + 16 * int(y / 15)
          if ($1 + 0 != want) { bad++; if (bad == 1) first = "pixel " x "," y " is " $1 " not " want } }
        END { if (NR != 76800) print "only " NR " pixels"; else if (bad) print bad " wrong pixels; first: " first }')
    beyond=$(od -An -v -tu1 -j 76800 "$fb" | tr ' ' '\n' | grep -c '[1-9]' || true)
    # The palette goes through one data register: the file keeps the last
    # word written (entry 255's red, 7 * 36) and the index written first.
    last=$(get16 0x295A)
    index=$(get16 0x2958)
    put16 0x1184 0xEFFF  # A
    finish_probe
    if [ "$control" != $((0x02AB)) ]; then fail "display control $control, expected $((0x02AB))"
    elif [ "$stride" != 320 ]; then fail "line stride $stride, expected 320"
    elif [ -n "$wrong" ]; then fail "$wrong"
    elif [ "$beyond" -ne 0 ]; then fail "$beyond bytes past the 8-bit picture were written"
    elif [ "$last" != 252 ] || [ "$index" != 0 ]; then fail "palette registers: index $index, last data $last (expected 0, 252)"
    else pass; fi
fi

current="leaving puts the display mode back as it found it"
if [ "$(get16 0x28DA)" = $((0x04AB)) ] && [ "$(get16 0x290C)" = 640 ] && [ "$status" -eq 0 ]; then
    pass
else
    fail "control $(get16 0x28DA) stride $(get16 0x290C) exit status $status"
fi

# --- the buttons ------------------------------------------------------------

# register offset | value with the button's line low | number | name
while IFS='|' read -r register value number name; do
    [ -n "$register" ] || continue
    current="button $number ($name) pressed while the picture is up"
    fresh
    if ! start_probe 100; then
        fail "no picture: $(cat "$out")"
        continue
    fi
    put16 "$register" "$value"
    finish_probe
    if [ "$status" -eq 0 ] && grep -qx "probe: button $number ($name)" "$out"; then
        pass
    else
        fail "exit status $status, output: $(tr '\n' ' ' <"$out")"
    fi
done <<'EOF'
0x1198|0xFFFE|0|UP
0x1198|0xFFFD|1|UP-LEFT
0x1198|0xFFFB|2|LEFT
0x1198|0xFFF7|3|DOWN-LEFT
0x1198|0xFFEF|4|DOWN
0x1198|0xFFDF|5|DOWN-RIGHT
0x1198|0xFFBF|6|RIGHT
0x1198|0xFF7F|7|UP-RIGHT
0x1184|0xFEFF|8|START
0x1184|0xFDFF|9|SELECT
0x1184|0xFBFF|10|L
0x1184|0xF7FF|11|R
0x1184|0xEFFF|12|A
0x1184|0xDFFF|13|B
0x1184|0xBFFF|14|X
0x1184|0x7FFF|15|Y
0x1186|0xFF7F|16|VOL+
0x1186|0xFFBF|17|VOL-
0x1186|0xF7FF|18|STICK
EOF

current="lines of other pins do not count as buttons"
fresh
put16 0x1184 0xFF00  # GPIO C: bits 0-7 are no buttons
put16 0x1186 0x08C0  # GPIO D: only bits 6, 7 and 11 are
put16 0x1198 0x00FF  # GPIO M: only bits 0-7 are
if start_probe 5; then
    finish_probe
    if [ "$status" -eq 1 ] && grep -qx 'probe: no button pressed' "$out"; then pass
    else fail "exit status $status, output: $(tr '\n' ' ' <"$out")"; fi
else
    fail "no picture: $(cat "$out")"
fi

current="the button that started it is not taken: held at the start, then released, then X"
fresh
put16 0x1184 0xDFFF  # B held when the program starts
if ! start_probe 100; then
    fail "no picture: $(cat "$out")"
else
    sleep 0.4
    held=running
    still_running || held=stopped
    put16 0x1184 0xFFFF
    sleep 0.4
    released=running
    still_running || released=stopped
    put16 0x1184 0xBFFF  # X
    finish_probe
    if [ "$held" = running ] && [ "$released" = running ] && [ "$status" -eq 0 ] &&
        grep -qx 'probe: button 14 (X)' "$out"; then
        pass
    else
        fail "while held: $held, after release: $released, exit status $status, output: $(tr '\n' ' ' <"$out")"
    fi
fi

current="no button within the wait: exit status 1, display mode put back"
fresh
if start_probe 3; then
    finish_probe
    if [ "$status" -eq 1 ] && grep -qx 'probe: no button pressed' "$out" &&
        [ "$(get16 0x28DA)" = $((0x04AB)) ]; then
        pass
    else
        fail "exit status $status, control $(get16 0x28DA), output: $(tr '\n' ' ' <"$out")"
    fi
else
    fail "no picture: $(cat "$out")"
fi

current="the only system calls made are ones Linux 2.4's ARM table has (open read write close mmap2 fstat64 nanosleep exit)"
fresh
unprivileged "$qemu" -cpu ti925t -strace "$probe" --fb "$fb" --mem "$mem" --scratch --wait 2 \
    >"$scratch/strace.out" 2>&1 || true
unprivileged "$qemu" -cpu ti925t -strace "$probe" --fb "$fb" --mem "$mem" \
    >>"$scratch/strace.out" 2>&1 || true
made=$(sed -n 's/^[0-9][0-9]* \([a-z0-9_]*\)(.*/\1/p' "$scratch/strace.out" | sort -u | tr '\n' ' ')
others=$(echo "$made" | tr ' ' '\n' | grep -vxE 'open|read|write|close|mmap2|fstat64|nanosleep|exit|' || true)
if [ -z "$others" ] && echo "$made" | grep -q mmap2 && echo "$made" | grep -q nanosleep; then
    pass
else
    fail "calls made: $made; not expected: $others"
fi

# --- it touches nothing it is not sure of -------------------------------------

fresh
sums=$(cksum <"$fb"; od -An -tx1 -j "$REGS" -N 65536 "$mem" | cksum)
unchanged() { [ "$(cksum <"$fb"; od -An -tx1 -j "$REGS" -N 65536 "$mem" | cksum)" = "$sums" ]; }

# arguments | exit status | what it must say
while IFS='|' read -r arguments expected message; do
    [ -n "$expected" ] || continue
    current="refuses: ${arguments:-no arguments}"
    status=0
    # shellcheck disable=SC2086
    run_probe $arguments >"$scratch/refused.out" 2>&1 || status=$?
    if [ "$status" -eq "$expected" ] && grep -q -- "$message" "$scratch/refused.out" && unchanged; then
        pass
    else
        fail "exit status $status (expected $expected), output: $(cat "$scratch/refused.out")"
    fi
done <<EOF
--fb $fb --mem $mem|3|not on the handheld
--fb $fb --mem /dev/zero --scratch|3|is not a plain file
--fb /dev/zero --mem $mem --scratch|3|is not a plain file
--fb $fb --mem $scratch/missing --scratch|4|cannot open
--fb $fb --scratch|2|usage
--fb $fb --mem $mem --scratch --wait ten|2|usage
--fb $fb --mem $mem --scratch --colour|2|usage
|2|usage
EOF

current="the menu launcher does nothing off the handheld"
mkdir -p "$scratch/card"
cp "$root/tools/gp2x-probe/ravlox-probe.gpe" "$scratch/card/"
# shellcheck disable=SC2016  # the stand-in's own script, expanded when it runs
printf '#!/bin/sh\ntouch "$(dirname "$0")/started"\n' >"$scratch/card/ravlox-probe"
chmod 755 "$scratch/card/ravlox-probe" "$scratch/card/ravlox-probe.gpe"
chmod 777 "$scratch/card"
status=0
unprivileged sh "$scratch/card/ravlox-probe.gpe" >"$scratch/launcher.out" 2>&1 || status=$?
if [ "$status" -eq 1 ] && [ ! -e "$scratch/card/started" ] && grep -q 'not on the handheld' "$scratch/launcher.out"; then
    pass
else
    fail "exit status $status, started: $([ -e "$scratch/card/started" ] && echo yes || echo no), output: $(cat "$scratch/launcher.out")"
fi

echo "test-probe: $passes passed, $failures failed"
[ "$failures" -eq 0 ]
