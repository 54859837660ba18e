#!/bin/sh
# Builds the fuzz targets of tests/fuzz with clang in build-fuzz/ and runs
# each for SECONDS (default 30) on its seeds (committed, or for disc images
# made here) and a scratch output corpus, all at once. Fails on any crash, hang (an input running
# longer than 10 seconds), leak or sanitizer report; the input that caused
# it is kept in build-fuzz/fuzz-artifacts/.
#
# Usage: tools/fuzz.sh [SECONDS] [TARGET...]
#   targets: disc_image config rom_config disc_environment state (default: all)
# Environment: FUZZ_BUILD (default build-fuzz), FUZZ_KEEP=1 keeps the
# scratch corpora and logs in $FUZZ_BUILD/fuzz-run/.
set -eu
cd "$(dirname "$0")/.."

seconds="${1:-30}"
[ $# -gt 0 ] && shift
targets="${*:-disc_image config rom_config disc_environment state}"
build="${FUZZ_BUILD:-build-fuzz}"

case "$seconds" in
    ''|*[!0-9]*) echo "usage: $0 [SECONDS] [TARGET...]" >&2; exit 2 ;;
esac

tools/install-deps.sh clang libclang-rt-14-dev

if [ ! -f "$build/CMakeCache.txt" ]; then
    werror=""
    [ -n "${RAVLOX_WERROR:-}" ] && werror="-DRAVLOX_WERROR=ON"
    # shellcheck disable=SC2086
    cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Release \
        -DRAVLOX_FUZZ=ON -DRAVLOX_BUILD_TESTS=OFF $werror
fi
build_targets="fuzz_seeds fuzz_state_seeds"
for t in $targets; do build_targets="$build_targets fuzz_$t"; done
# shellcheck disable=SC2086
cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)" --target $build_targets

# The disc image seeds are made here, with the tests' disc builder, rather
# than kept in the repository.
seeds="$build/seeds"
rm -rf "$seeds"
mkdir -p "$seeds/disc_image"
"$build/tests/fuzz/fuzz_seeds" "$seeds/disc_image"
# The save-state seeds are states the program saves, and name a disc image
# made beside them.
mkdir -p "$seeds/state" "$seeds/state-disc"
"$build/tests/fuzz/fuzz_state_seeds" "$seeds/state" "$(cd "$seeds/state-disc" && pwd)" >/dev/null

run="$build/fuzz-run"
artifacts="$build/fuzz-artifacts"
rm -rf "$run"
mkdir -p "$run" "$artifacts"
# The targets' own files (images written back and flushed, configuration
# and ROM files) go in memory when the machine has /dev/shm.
if [ -d /dev/shm ] && [ -w /dev/shm ]; then
    scratch=$(mktemp -d /dev/shm/ravlox-fuzz.XXXXXX)
else
    scratch="$run/tmp"
fi
trap 'rm -rf "$scratch"' EXIT

# The longest input each target is given: a few tracks of a disc image,
# lines well past the 511 characters a read takes, names past 1023.
max_len() {
    case "$1" in
        disc_image) echo 12000 ;;
        config) echo 4096 ;;
        state) echo 40000 ;;
        *) echo 2048 ;;
    esac
}

# The committed seeds (text, and inputs that once failed) and the made ones.
seed_folders() {
    for d in "tests/fuzz/corpus/$1" "$seeds/$1"; do
        [ -d "$d" ] && echo "$d"
    done
}

pids=""
for t in $targets; do
    mkdir -p "$run/$t/corpus" "$scratch/$t"
    dict=""
    [ -f "tests/fuzz/dict/$t.dict" ] && dict="-dict=tests/fuzz/dict/$t.dict"
    # shellcheck disable=SC2086
    RAVLOX_FUZZ_TMP="$scratch/$t" RAVLOX_FUZZ_ARTIFACTS="$artifacts/$t-" "$build/tests/fuzz/fuzz_$t" $dict \
        -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -max_len="$(max_len "$t")" -close_fd_mask=3 -print_final_stats=1 \
        -artifact_prefix="$artifacts/$t-" \
        "$run/$t/corpus" $(seed_folders "$t") </dev/null >"$run/$t.log" 2>&1 &
    pids="$pids $!:$t"
done

# Interrupted: the targets stop too.
# shellcheck disable=SC2154
trap 'for e in $pids; do kill "${e%%:*}" 2>/dev/null || true; done; exit 130' INT TERM

failed=0
for entry in $pids; do
    pid="${entry%%:*}"
    t="${entry#*:}"
    status=0
    wait "$pid" || status=$?
    log="$run/$t.log"
    final=$(grep -E '^#[0-9]+[[:space:]]+(DONE|pulse|NEW|REDUCE|INITED)' "$log" | tail -1 || true)
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    if [ "$status" -ne 0 ] || grep -qE 'ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer)|runtime error:|FUZZ CHECK FAILED' "$log"; then
        echo "FAIL $t (status $status):"
        grep -E 'ERROR:|runtime error:|FUZZ CHECK FAILED|SUMMARY|Test unit written|ALARM|Timeout' "$log" | head -20
        echo "  log: $log"
        failed=1
    else
        echo "ok   $t: ${runs:-?} runs; ${final}"
    fi
done

if [ "$failed" -ne 0 ]; then
    echo "Crashing inputs are in $artifacts/ (reproduce: $build/tests/fuzz/fuzz_TARGET FILE)."
    exit 1
fi
[ "${FUZZ_KEEP:-0}" = 1 ] || rm -rf "$run"
exit 0
