#!/bin/sh
# Measures the emulator on a fixed set of workloads, unthrottled, and checks
# the figures against their budgets. Usage: bench/run.sh BUILD_DIR
#
# One row per workload:
#   em. s / host s   emulated seconds per host second: the best of three
#                    runs of the headless runner
#   M instr / em. s  host instructions per emulated second, counted by
#                    callgrind (stable on a busy machine): the run with the
#                    workload minus the same start-up without it
#   peak MB          the runner's peak resident memory (getrusage), the
#                    largest of the three timed runs
# and a last one for the program in a window in real time (under Xvfb):
# the share of one core it takes idle at the test OS prompt.
#
# Exits 1 if any budget is missed.
set -eu
build=${1:-build}
runner=$build/ravlox-headless
program=$build/ravlox
image=../shared/6502-tests/6502_functional_test.bin
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

if [ ! -f "$image" ]; then
    echo "bench: $image is not there" >&2
    exit 1
fi

# A start directory with the test OS as its only ROM, the toolkit's font and
# the virtual keyboard's picture.
mkdir -p "$out/tree/config" "$out/tree/roms" "$out/tree/resources"
cp "$build/firmware/ravlox-testos.rom" "$out/tree/roms/testos.rom"
cp "$build/resources/font5x8.bmp" "$out/tree/resources/font5x8.bmp"
cp "$build/resources/newvirtualkeyboard.bmp" "$out/tree/resources/newvirtualkeyboard.bmp"
echo "OS testos.rom" >"$out/tree/config/romimg.rc"

field() {  # field NAME FILE: NAME=value from the runner's last --speed line
    grep '^SPEED=' "$2" | tail -1 | tr ' ' '\n' | sed -n "s/^$1=//p"
}

max() { echo "$1 $2" | awk '{ print ($1 > $2) ? $1 : $2 }'; }

# timed ARGS...: best speed and largest peak of three runs, as "SPEED PEAK_MB"
timed() {
    best=0
    peak=0
    for i in 1 2 3; do
        "$runner" "$@" --speed >"$out/speed" 2>&1
        best=$(max "$(field SPEED "$out/speed")" "$best")
        peak=$(max "$(field PEAK_KB "$out/speed")" "$peak")
    done
    echo "$best $peak" | awk '{ printf "%.1f %.1f\n", $1, $2 / 1024 }'
}

counted() {  # counted ARGS...: callgrind's total for one run
    valgrind --tool=callgrind --callgrind-out-file="$out/cg.out" "$runner" "$@" --speed \
        >"$out/cg.stdout" 2>"$out/cg.stderr"
    sed -n 's/^summary: *\([0-9]*\).*/\1/p' "$out/cg.out"
}

# per_second SET_UP MEASURED: millions of host instructions per emulated
# second spent in MEASURED after SET_UP (the emulated seconds are the
# runner's own count for the whole run, less the set-up's). The two counts
# are left in $out/counts, the whole run's output in $out/whole.stdout.
per_second() {
    # shellcheck disable=SC2086
    whole=$(counted $1 $2)
    cp "$out/cg.stdout" "$out/whole.stdout"
    whole_s=$(field EMULATED_SECONDS "$out/cg.stdout")
    # shellcheck disable=SC2086
    base=$(counted $1)
    base_s=$(field EMULATED_SECONDS "$out/cg.stdout")
    echo "$whole $base" >"$out/counts"
    echo "$whole $base $whole_s ${base_s:-0}" | awk '{ printf "%.1f\n", ($1 - $2) / ($3 - $4) / 1e6 }'
}

# check VALUE OP LIMIT: 1 when VALUE meets the budget
check() {
    echo "$1 $3" | awk -v op="$2" '{
        if (op == ">=") ok = $1 >= $2; else if (op == "<=") ok = $1 <= $2; else ok = $1 < $2
        print ok ? 1 : 0 }'
}

failed=0
# row WORKLOAD "SPEED PEAK" INSTR [SPEED_MIN] [INSTR_MAX]: one line of the
# table; every row of the runner has the memory budget.
row() {
    speed=${2% *}
    peak=${2#* }
    verdict=PASS
    budget=""
    if [ -n "${4:-}" ]; then
        budget="${budget}>= ${4}x  "
        [ "$(check "$speed" ">=" "$4")" = 1 ] || verdict=FAIL
    fi
    if [ -n "${5:-}" ]; then
        budget="${budget}<= ${5} M  "
        [ "$(check "$3" "<=" "$5")" = 1 ] || verdict=FAIL
    fi
    budget="${budget}< 32 MB"
    [ "$(check "$peak" "<" 32)" = 1 ] || verdict=FAIL
    [ "$verdict" = PASS ] || failed=1
    printf '%-32s %11s %12s %8s   %-26s %s\n' "$1" "$speed" "$3" "$peak" "$budget" "$verdict"
}

# ---- CPU only: the functional test image ---------------------------------------
# The video still keeps its timing, but draws one field in a million: the
# test's memory is not a picture.
cpu="--ram-image $image --pc 0x400"
export TolmVideoRefreshFreq=1000000
# shellcheck disable=SC2086
cpu_timed=$(timed $cpu --run-until-loop 200)
cpu_instr=$(per_second "$cpu" "--run-until-loop 200")
# The same run's host instructions per emulated 6502 instruction.
cpu_count=$(field INSTRUCTIONS "$out/whole.stdout")
cpu_per=$(echo "$(cat "$out/counts") $cpu_count" | awk '{ printf "%.1f", ($1 - $2) / $3 }')
unset TolmVideoRefreshFreq

# ---- The whole machine: the test OS idle at its prompt in mode 7 --------------------
mode7="--dir $out/tree"
# shellcheck disable=SC2086
mode7_timed=$(timed $mode7 --run 20)
mode7_instr=$(per_second "$mode7" "--run 5")

# ---- The same with the virtual keyboard shown (START) ---------------------------------
# Its LEDs are checked every sixth batch; the lines it covers are not drawn.
mode7kb="--dir $out/tree --button START"
# shellcheck disable=SC2086
mode7kb_timed=$(timed $mode7kb --run 20)
mode7kb_instr=$(per_second "$mode7kb" "--run 5")

# ---- Mode 1: the test card, three tones and noise playing -------------------------------
# f1 selects mode 1; SHIFT+f0 starts the tones and the noise.
mode1="--dir $out/tree --run 0.3 --key BBC_F1 --key BBC_SHIFT:down --key BBC_F0 --key BBC_SHIFT:up"
# shellcheck disable=SC2086
mode1_timed=$(timed $mode1 --run 20)
mode1_instr=$(per_second "$mode1" "--run 5")

# ---- Mode 0: the test card, 80 columns, every line of every drawn field ---------------------
mode0="--dir $out/tree --run 0.3 --key BBC_F0"
# shellcheck disable=SC2086
mode0_timed=$(timed $mode0 --run 20)
mode0_instr=$(per_second "$mode0" "--run 5")

# ---- A whole 80-track disc read through the test OS's 8271 driver --------------------------
# 80 tracks of 2560 bytes, one NMI a byte every 160 cycles: 16.4 emulated s,
# after 0.3 s of typing the command; the polls land a little after their
# deadlines, so it takes about 18 s.
head -c 204800 /dev/zero >"$out/blank.ssd"
disc="--dir $out/tree --disc $out/blank.ssd --run 0.3 --type *T0050\n"
# shellcheck disable=SC2086
disc_timed=$(timed $disc --run 20)
disc_instr=$(per_second "$disc" "--run 20")
# shellcheck disable=SC2086
"$runner" $disc --run 20 --print-screen >"$out/disc.screen" 2>&1
disc_answer=$(grep -A1 '[*]T0050' "$out/disc.screen" | tail -1 | sed 's/ *$//')

# ---- The program in a window, in real time ------------------------------------------
# CPU time over 10 s of the test OS prompt (its interrupt counter changes
# every frame, so every drawn frame is presented), from /proc/PID/stat.
# Once with SDL's software renderer and once with its default, OpenGL,
# which under Xvfb is Mesa's llvmpipe: the GPU's work done on the CPU.
window_share() {  # window_share [ENV=VALUE...]: percent of one core
    cat >"$out/window.sh" <<EOF
cd "$out/tree"
env $* "$(cd "$(dirname "$program")" && pwd)/$(basename "$program")" >"$out/window.log" 2>&1 &
pid=\$!
sleep 3
t0=\$(awk '{ print \$14 + \$15 }' /proc/\$pid/stat); s0=\$(date +%s.%N)
sleep 10
t1=\$(awk '{ print \$14 + \$15 }' /proc/\$pid/stat); s1=\$(date +%s.%N)
kill -TERM \$pid; wait \$pid
echo "\$t0 \$t1 \$s0 \$s1" | awk -v hz="\$(getconf CLK_TCK)" '{ printf "%.1f\n", (\$2 - \$1) / hz / (\$4 - \$3) * 100 }'
EOF
    xvfb-run -a -s "-screen 0 1280x1024x24" sh "$out/window.sh"
}
window_soft=$(window_share SDL_RENDER_DRIVER=software SDL_FRAMEBUFFER_ACCELERATION=0)
window_gl=$(window_share)

printf '%-32s %11s %12s %8s   %-26s %s\n' "workload" "em.s/host s" "M instr/em.s" "peak MB" \
    "budget" "verdict"
row "CPU only (functional test)" "$cpu_timed" "$cpu_instr" 100
row "mode 7 idle (test OS prompt)" "$mode7_timed" "$mode7_instr" 200 20
row "mode 7, virtual keyboard shown" "$mode7kb_timed" "$mode7kb_instr" 200 20
row "mode 1 test card with sound" "$mode1_timed" "$mode1_instr" 100 30
row "mode 0 test card" "$mode0_timed" "$mode0_instr" 100 30
row "whole-disc read (80 tracks)" "$disc_timed" "$disc_instr" "" 22
window_verdict=PASS
[ "$(check "$window_soft" "<" 10)" = 1 ] || { window_verdict=FAIL; failed=1; }
printf '%-32s %11s %12s %8s   %-26s %s\n' "window idle at the prompt" "1.0" "-" "-" \
    "< 10% of a core: ${window_soft}%" "$window_verdict"
# The interpreter's own budget: host instructions per 6502 instruction.
cpu_verdict=PASS
[ "$(check "$cpu_per" "<=" 28)" = 1 ] || { cpu_verdict=FAIL; failed=1; }
echo
echo "CPU only: $cpu_count emulated instructions, $cpu_per host instructions each (<= 28: $cpu_verdict; $(echo "$cpu_timed" | awk '{ printf "%.0f", $1 * 2 }') emulated MHz)"
echo "mode 7, mode 1 and mode 0: 5 emulated seconds counted; the disc read: 20"
echo "whole-disc read: the test OS answered '$disc_answer'"
echo "window: ${window_soft}% of a core with SDL's software renderer, ${window_gl}% with"
echo "        OpenGL (under Xvfb that is Mesa's llvmpipe, drawing on the CPU)"
exit $failed
