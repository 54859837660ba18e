#!/bin/sh
# The functional-test cases without the shared data: both skip, and both
# fail when CI is set (where the data must be there).
# Usage: functional_skip_test.sh MACHINE_TESTS
set -u
tests=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

env -u CI RAVLOX_SHARED_DIR="$work/absent" "$tests" --gtest_filter='FunctionalTest.*' \
    >"$work/out" 2>&1
status=$?
if [ "$status" -ne 0 ] || ! grep -q '^\[  SKIPPED \] 2 tests' "$work/out" ||
    grep -q '^\[  FAILED  \]' "$work/out"; then
    echo "FAIL: without the data, wanted both cases skipped (exit $status)"
    sed 's/^/    /' "$work/out"
    failures=$((failures + 1))
else
    echo "ok: without the data both cases skip"
fi

CI=1 RAVLOX_SHARED_DIR="$work/absent" "$tests" --gtest_filter='FunctionalTest.*' \
    >"$work/out" 2>&1
status=$?
if [ "$status" -eq 0 ] || ! grep -q '^\[  FAILED  \] 2 tests' "$work/out" ||
    ! grep -q 'CI is set but .*absent/6502-tests/6502_functional_test.bin is missing' "$work/out"; then
    echo "FAIL: under CI without the data, wanted both cases failed (exit $status)"
    sed 's/^/    /' "$work/out"
    failures=$((failures + 1))
else
    echo "ok: under CI without the data both cases fail"
fi

[ "$failures" -eq 0 ]
