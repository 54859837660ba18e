#!/bin/sh
# tools/make-run-tree.sh and the generated resources: laid out when missing,
# refreshed while they are still the ones laid out, never over a user's own.
# Usage: run_tree_test.sh SOURCE_DIR
set -eu
tool=$1/tools/make-run-tree.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
build=$work/build
run=$work/run
mkdir -p "$build/firmware" "$build/resources"
echo rom >"$build/firmware/ravlox-testos.rom"

failures=0
check() {  # what, expected content of run/resources/font5x8.bmp [or of the file named third]
    file=$run/resources/${3:-font5x8.bmp}
    if [ "$(cat "$file")" = "$2" ]; then
        echo "ok: $1"
    else
        echo "FAIL: $1: $file is '$(cat "$file")', expected '$2'"
        failures=$((failures + 1))
    fi
}

echo font-1 >"$build/resources/font5x8.bmp"
echo owl-1 >"$build/resources/owl.bmp"
echo keyboard-1 >"$build/resources/newvirtualkeyboard.bmp"
"$tool" "$build" "$run" >"$work/out"
check "a fresh tree gets the font" font-1
check "and the owl" owl-1 owl.bmp
check "and the keyboard's picture" keyboard-1 newvirtualkeyboard.bmp

echo font-2 >"$build/resources/font5x8.bmp"
"$tool" "$build" "$run" >"$work/out"
check "a newer build refreshes our own font" font-2

echo mine >"$run/resources/font5x8.bmp"
echo font-3 >"$build/resources/font5x8.bmp"
"$tool" "$build" "$run" >"$work/out"
check "the user's own font stays" mine
if grep -q "keeping your own $run/resources/font5x8.bmp" "$work/out"; then
    echo "ok: says it keeps the user's font"
else
    echo "FAIL: no word of the user's font: $(cat "$work/out")"
    failures=$((failures + 1))
fi
"$tool" "$build" "$run" >"$work/out"
check "and stays on the next run" mine

rm "$run/resources/font5x8.bmp"
"$tool" "$build" "$run" >"$work/out"
check "removed, ours comes back" font-3
echo font-4 >"$build/resources/font5x8.bmp"
"$tool" "$build" "$run" >"$work/out"
check "and is refreshed again" font-4

# Each resource is judged on its own: the user's own owl stays while our
# font is refreshed beside it, and ours comes back when theirs goes.
echo my-owl >"$run/resources/owl.bmp"
echo owl-2 >"$build/resources/owl.bmp"
echo font-5 >"$build/resources/font5x8.bmp"
"$tool" "$build" "$run" >"$work/out"
check "the user's own owl stays" my-owl owl.bmp
check "while the font is refreshed" font-5
rm "$run/resources/owl.bmp"
"$tool" "$build" "$run" >"$work/out"
check "removed, our owl comes back" owl-2 owl.bmp
echo owl-3 >"$build/resources/owl.bmp"
"$tool" "$build" "$run" >"$work/out"
check "and is refreshed" owl-3 owl.bmp

# The keyboard's picture by the same rule.
echo my-keyboard >"$run/resources/newvirtualkeyboard.bmp"
echo keyboard-2 >"$build/resources/newvirtualkeyboard.bmp"
"$tool" "$build" "$run" >"$work/out"
check "the user's own keyboard picture stays" my-keyboard newvirtualkeyboard.bmp
rm "$run/resources/newvirtualkeyboard.bmp"
"$tool" "$build" "$run" >"$work/out"
check "removed, ours comes back" keyboard-2 newvirtualkeyboard.bmp
echo keyboard-3 >"$build/resources/newvirtualkeyboard.bmp"
"$tool" "$build" "$run" >"$work/out"
check "and is refreshed" keyboard-3 newvirtualkeyboard.bmp

[ "$failures" -eq 0 ]
