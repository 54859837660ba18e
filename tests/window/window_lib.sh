# Shared by the window tests: sourced by each test script (the tools, the
# start directory) and by its session under Xvfb (the checks).

# need_window_tools: a test without them is skipped (77), or fails in CI.
need_window_tools() {
    for tool in xvfb-run xdotool wmctrl openbox import convert; do
        if ! command -v "$tool" >/dev/null 2>&1; then
            if [ -n "${CI:-}" ]; then
                echo "FAIL: $tool is missing"
                exit 1
            fi
            echo "skipped: $tool is not installed"
            exit 77
        fi
    done
}

# lay_out_tree RUN_DIR ROM FONT OWL KEYBOARD: a start directory with the
# test OS as its only ROM and the generated pictures.
lay_out_tree() {
    mkdir -p "$1/config" "$1/roms" "$1/resources"
    cp "$2" "$1/roms/testos.rom"
    cp "$3" "$1/resources/font5x8.bmp"
    cp "$4" "$1/resources/owl.bmp"
    cp "$5" "$1/resources/newvirtualkeyboard.bmp"
    echo "OS testos.rom" >"$1/config/romimg.rc"
}

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
# Colour of a window pixel, as ImageMagick names it.
pixel() { convert "$1" -format "%[pixel:p{$2,$3}]" info:; }
is_colour() {  # is_colour FILE X Y NAME RGB
    got=$(pixel "$1" "$2" "$3")
    [ "$got" = "$4" ] || [ "$got" = "srgb($5)" ] || fail "pixel $2,$3 of $1 is $got, not $4"
}
# ended_well PID LOG WHAT: the program's exit status is 0. Built with the
# sanitizers, LeakSanitizer's own tracer sometimes crashes at exit on a
# loaded machine ("LeakSanitizer has encountered a fatal error", not a leak
# report): that run's leak check did not happen, which is said, not failed.
ended_well() {
    wait "$1"
    code=$?
    [ "$code" -eq 0 ] && return 0
    if grep -q "LeakSanitizer has encountered a fatal error" "$2"; then
        echo "note: LeakSanitizer's tracer failed at the exit of $3; its leak check did not run"
        return 0
    fi
    fail "$3 ended with status $code"
    tail -40 "$2"
}
