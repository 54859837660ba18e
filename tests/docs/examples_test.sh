#!/bin/sh
# Every runner example in the README and docs/ runs as a user would run it:
# from the project's top folder, with run/ laid out as `make run` lays it
# out (the test OS), the build in build/. An example is the indented block
# after a line
#   <!-- example[: setup COMMAND | expect TEXT | status N] -->
# (setup runs first, unseen by the reader; expect is text its output must
# hold; status its exit status, 0 unless given). A block that starts the
# runner without such a line fails the test: no example goes untried.
# Usage: examples_test.sh BUILD_DIR SOURCE_DIR
set -u
build=$(cd "$1" && pwd)
source=$(cd "$2" && pwd)

failures=0
tried=0
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Splits FILE into examples: work/ex.N/{cmd,setup,expect,status,where}.
# Also lists in work/untried the blocks that start the runner unmarked.
split_examples() {
    awk -v out="$work" -v file="$1" '
    function flush() {
        if (body != "") {
            if (marked) {
                n = ++count
                dir = out "/ex." file_id "." n
                system("mkdir -p \"" dir "\"")
                printf "%s", body > (dir "/cmd"); close(dir "/cmd")
                printf "%s\n", setup > (dir "/setup"); close(dir "/setup")
                printf "%s", expect > (dir "/expect"); close(dir "/expect")
                printf "%s\n", status > (dir "/status"); close(dir "/status")
                printf "%s:%d\n", file, start > (dir "/where"); close(dir "/where")
            } else if (body ~ /^(cd [^\n]*&& *)?(\.\.\/)?build\/ravlox-headless/) {
                printf "%s:%d\n", file, start >> (out "/untried")
            }
        }
        body = ""; marked = 0; setup = ""; expect = ""; status = 0
    }
    BEGIN { file_id = file; gsub(/[^A-Za-z0-9]/, "_", file_id) }
    /^<!-- example(:.*)? -->$/ {
        flush()
        marked = 1
        spec = $0
        sub(/^<!-- example:? */, "", spec); sub(/ *-->$/, "", spec)
        if (spec ~ /^setup /) setup = substr(spec, 7)
        else if (spec ~ /^expect /) expect = substr(spec, 8)
        else if (spec ~ /^status /) status = substr(spec, 8) + 0
        next
    }
    /^    / {
        if (body == "") start = NR
        body = body substr($0, 5) "\n"
        next
    }
    /^$/ { if (body != "") flush(); next }
    # Prose ends a block, and a marker holds only for the block right after it.
    { if (body != "") flush(); marked = 0 }
    END { flush() }
    ' "$source/$1"
}

cd "$source"
for doc in README.md docs/*.md; do
    [ -f "$doc" ] && split_examples "$doc"
done

if [ -s "$work/untried" ]; then
    while read -r where; do
        echo "FAIL: $where: a runner example with no <!-- example --> line (so no test runs it)"
        failures=$((failures + 1))
    done <"$work/untried"
fi

for ex in "$work"/ex.*; do
    [ -d "$ex" ] || continue
    where=$(cat "$ex/where")
    top="$ex/top"
    mkdir -p "$top"
    ln -s "$build" "$top/build"
    "$source/tools/make-run-tree.sh" "$build" "$top/run" >/dev/null
    if [ -n "$(cat "$ex/setup")" ]; then
        (cd "$top" && sh -e -c "$(cat "$ex/setup")") || {
            echo "FAIL: $where: its setup failed"
            failures=$((failures + 1))
            continue
        }
    fi
    (cd "$top" && timeout 120 sh -e -c "$(cat "$ex/cmd")") >"$ex/out" 2>&1 </dev/null
    status=$?
    want=$(cat "$ex/status")
    tried=$((tried + 1))
    if [ "$status" -ne "$want" ]; then
        echo "FAIL: $where: exit $status, wanted $want:"
        sed 's/^/    /' "$ex/cmd"
        tail -15 "$ex/out" | sed 's/^/  | /'
        failures=$((failures + 1))
    elif [ -n "$(cat "$ex/expect")" ] && ! grep -qF -- "$(cat "$ex/expect")" "$ex/out"; then
        echo "FAIL: $where: the output lacks \"$(cat "$ex/expect")\""
        tail -15 "$ex/out" | sed 's/^/  | /'
        failures=$((failures + 1))
    else
        echo "ok: $where"
    fi
done

if [ "$tried" -lt 4 ]; then
    echo "FAIL: only $tried examples found"
    failures=$((failures + 1))
fi
echo "$tried examples run, $failures failed"
[ "$failures" -eq 0 ]
