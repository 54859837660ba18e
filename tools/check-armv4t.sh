#!/bin/sh
# Checks that static ARM programs can run on the handheld as its firmware
# stands: an ARM920T (ARMv4T, no FPU) under a Linux 2.4 kernel. For each
# program given, it fails on
#   - an ELF header that kernel refuses or cannot start alone: not an ARM
#     executable, a Thumb or unaligned entry point, the 26-bit flag, or a
#     dynamic loader / dynamic section;
#   - Thumb code (the programs are ARM code only, so any is a mistake);
#   - any instruction newer than ARMv4T: decoded once for every
#     architecture and once for ARMv4T only, every instruction the two
#     decode differently, every one ARMv4T calls undefined or
#     unpredictable, and every mnemonic from ARMv5 on, floating point and
#     vector instructions included;
#   - a system call in the EABI form (swi 0, number in r7), which a 2.4
#     kernel does not know: each swi must carry its number (0x9xxxxx).
# Before that it proves itself: a table of newer instructions, each
# assembled alone, must each be caught, and a piece of plain ARMv4T code
# must pass.
#
# Usage: tools/check-armv4t.sh PROGRAM...
# ARM_TOOL_PREFIX (arm-linux-gnueabi-) names the binutils to use.
set -eu

prefix=${ARM_TOOL_PREFIX:-arm-linux-gnueabi-}
objdump=${prefix}objdump
readelf=${prefix}readelf
as=${prefix}as
for tool in "$objdump" "$readelf" "$as"; do
    command -v "$tool" >/dev/null 2>&1 || { echo "check-armv4t: $tool is not installed" >&2; exit 2; }
done
[ $# -gt 0 ] || { echo "usage: $0 PROGRAM..." >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Mnemonics from ARMv5 on (and the coprocessor forms of v5), ARMv6, ARMv6K,
# ARMv6T2 and ARMv7, and the floating-point (FPA, VFP) and vector ones.
newer='clz|blx|bkpt|ldrd|strd|pld|pldw|pli|mcrr2?|mrrc2?|ldc2l?|stc2l?|mcr2|mrc2|cdp2'
newer="$newer|q(d?add|d?sub)(8|16)?|qasx|qsax|smla[bt][bt]|smlal[bt][bt]|smlaw[bt]|smul[bt][bt]|smulw[bt]|bxj"
newer="$newer|rev|rev16|revsh|rbit|[su]xta?(b|h|b16)|ldrex[bhd]?|strex[bhd]?|clrex|cps(ie|id)?|srs(da|db|ia|ib)?|rfe(da|db|ia|ib)?"
newer="$newer|setend|pkh(bt|tb)|sel|u?ssat(16)?|usat(16)?|umaal|smm(ul|la|ls)r?|sml[as]l?dx?|smu[as]dx?|smlsld|smlald"
newer="$newer|[su]h?(add|sub)(8|16)|[su]h?(asx|sax)|u?q(add|sub)(8|16)|usada?8|yield|wfe|wfi|sev|dbg"
newer="$newer|movw|movt|bfi|bfc|[su]bfx|mls|ldrht|ldrsbt|ldrsht|strht|dmb|dsb|isb|[su]div|smc|hvc|eret|udf"
newer="$newer|v[a-z0-9.]*|fmx[rs]|fmrx|fmxr|f[a-z]*[sd]"
newer="$newer|(ldf|stf|lfm|sfm|adf|suf|muf|dvf|rdf|rsf|mvf|mnf|abs|rnd|sqt|log|lgn|exp|sin|cos|tan|asn|acs|atn|urd|nrm|flt|fix|wfs|rfs|wfc|rfc|cmf|cnf|cmfe|cnfe)[a-z]*"

# Prints one line per offending instruction of an object or program.
check_code() {
    file=$1
    full=$work/full.txt
    v4t=$work/v4t.txt
    "$objdump" -d --no-show-raw-insn "$file" >"$full"
    "$objdump" -d --no-show-raw-insn -m armv4t "$file" >"$v4t"
    # Instruction lines: "  addr:\tmnemonic operands"; data words show as
    # .word and are not instructions.
    instructions() { grep -E '^ *[0-9a-f]+:	' "$1" | grep -vE ':	\.(word|short|byte|inst)' || true; }
    instructions "$full" >"$full.i"
    instructions "$v4t" >"$v4t.i"
    if ! cmp -s "$full.i" "$v4t.i"; then
        diff "$v4t.i" "$full.i" | sed -n 's/^> \(.*\)/newer than ARMv4T (decodes differently for ARMv4T):\1/p'
    fi
    grep -E '<(UNDEFINED|UNPREDICTABLE)>|undefined' "$v4t.i" | sed 's/^/not ARMv4T:/' || true
    awk -v newer="^($newer)(eq|ne|cs|hs|cc|lo|mi|pl|vs|vc|hi|ls|ge|lt|gt|le|al)?(s)?(\\.[a-z0-9.]+)?\$" '
        { split($0, parts, "\t"); op = parts[2]; sub(/ .*/, "", op)
          if (op ~ newer) print "newer than ARMv4T:" $0
          if (op ~ /^(swi|svc)/) {
              arg = parts[3]; sub(/^#/, "", arg)
              value = (arg ~ /^0x/) ? strtonum_hex(arg) : arg + 0
              if (value < 9437184 || value > 10485759)
                  print "system call not in the kernel'\''s own form (swi 0x9xxxxx):" $0
          } }
        function strtonum_hex(s,   i, c, v) {
            v = 0; s = tolower(substr(s, 3))
            for (i = 1; i <= length(s); i++) { c = index("0123456789abcdef", substr(s, i, 1)); if (!c) break; v = v * 16 + c - 1 }
            return v }' "$full.i"
}

# Prints one line per problem with the program's header, segments and
# symbols.
check_program() {
    file=$1
    header=$("$readelf" -h "$file" 2>/dev/null) || { echo "not an ELF file"; return; }
    echo "$header" | grep -q 'Machine: *ARM$' || echo "not an ARM program"
    echo "$header" | grep -q 'Type: *EXEC' || echo "not a plain executable (ET_EXEC)"
    entry=$(echo "$header" | sed -n 's/.*Entry point address: *0x\([0-9a-f]*\).*/\1/p')
    [ -n "$entry" ] && [ $((0x$entry & 3)) -eq 0 ] || echo "entry point 0x$entry is not ARM code on a word boundary"
    flags=$(echo "$header" | sed -n 's/.*Flags: *0x\([0-9a-f]*\).*/\1/p')
    [ -n "$flags" ] && [ $((0x$flags & 8)) -eq 0 ] || echo "26-bit program (EF_ARM_APCS_26 in flags 0x$flags)"
    segments=$("$readelf" -lW "$file")
    echo "$segments" | grep -qE '^ *INTERP' && echo "needs a dynamic loader (INTERP segment)"
    echo "$segments" | grep -qE '^ *DYNAMIC' && echo "has a dynamic section"
    "$readelf" -sW "$file" | awk '$NF ~ /^\$t(\.|$)/ { print "Thumb code at 0x" $2; exit }'
    check_code "$file"
}

# The check must know this disassembler: each newer instruction alone is
# caught, plain ARMv4T code is not.
selftest_failures=0
while IFS='|' read -r arch text; do
    [ -n "$arch" ] || continue
    printf '\t.arm\n\t.text\n\t%s\n' "$text" >"$work/case.s"
    if ! "$as" -march="$arch" -mfpu=vfpv3 "$work/case.s" -o "$work/case.o" 2>"$work/as.log"; then
        echo "check-armv4t: self-test: '$text' does not assemble for $arch:" >&2
        cat "$work/as.log" >&2
        selftest_failures=$((selftest_failures + 1))
        continue
    fi
    if [ -z "$(check_code "$work/case.o")" ]; then
        echo "check-armv4t: self-test: '$text' ($arch) is not caught" >&2
        selftest_failures=$((selftest_failures + 1))
    fi
done <<'EOF'
armv5t|clz r0, r1
armv5t|blx r3
armv5t|bkpt 0x12
armv5t|mcr2 p15, 0, r0, c1, c0, 0
armv5te|ldrd r2, [r0]
armv5te|strd r2, [r0, #8]
armv5te|pld [r1]
armv5te|qadd r0, r1, r2
armv5te|smlabb r0, r1, r2, r3
armv5te|smulwb r0, r1, r2
armv5te|mcrr p15, 0, r0, r1, c2
armv6|rev r0, r1
armv6|uxtb r0, r1
armv6|sxth r0, r1
armv6|ldrex r0, [r1]
armv6|strex r2, r0, [r1]
armv6|umaal r0, r1, r2, r3
armv6|uadd8 r0, r1, r2
armv6|usat r0, #8, r1
armv6|setend be
armv6|cpsid i
armv6k|yield
armv6k|wfi
armv6k|clrex
armv6t2|movw r0, #0x1234
armv6t2|movt r0, #0x1234
armv6t2|ubfx r0, r1, #4, #8
armv6t2|bfi r0, r1, #4, #8
armv6t2|mls r0, r1, r2, r3
armv6t2|rbit r0, r1
armv7-a|dmb ish
armv7-a|isb
armv7ve|udiv r0, r1, r2
armv7-a|vadd.f32 s0, s1, s2
armv7-a|vldr d0, [r0]
armv7-a|vmov r0, s0
EOF
cat >"$work/plain.s" <<'EOF'
	.arm
	.text
	stmfd sp!, {r4-r6, lr}
	ldr r0, [r1, #4]
	ldrh r2, [r1]
	ldrsb r3, [r1, #1]
	strh r2, [r0]
	mul r0, r1, r2
	mla r0, r1, r2, r3
	umull r0, r1, r2, r3
	smlal r0, r1, r2, r3
	movs r0, r1, lsl #3
	addne r0, r0, #1
	swp r0, r1, [r2]
	mrs r0, cpsr
	swi 0x900004
	bx lr
	ldmfd sp!, {r4-r6, pc}
EOF
"$as" -march=armv4t "$work/plain.s" -o "$work/plain.o"
plain=$(check_code "$work/plain.o")
if [ -n "$plain" ]; then
    echo "check-armv4t: self-test: plain ARMv4T code is refused:" >&2
    echo "$plain" >&2
    selftest_failures=$((selftest_failures + 1))
fi
if [ "$selftest_failures" -ne 0 ]; then
    echo "check-armv4t: the check does not fit $objdump ($selftest_failures self-test failures)" >&2
    exit 2
fi

failures=0
for program in "$@"; do
    problems=$(check_program "$program")
    if [ -z "$problems" ]; then
        count=$("$objdump" -d "$program" | grep -E '^ *[0-9a-f]+:	' | grep -cvE ':	[0-9a-f ]+	\.(word|short|byte|inst)' || true)
        echo "ok: $program ($count instructions, ARMv4T only, static, system calls in the kernel's own form)"
    else
        echo "FAIL: $program"
        # The first few of each kind of problem, and how many more.
        echo "$problems" | awk -F: '{ n[$1]++; if (n[$1] <= 5) print "  " $0 }
            END { for (k in n) if (n[k] > 5) print "  ... " n[k] - 5 " more: " k }'
        failures=$((failures + 1))
    fi
done
[ "$failures" -eq 0 ]
