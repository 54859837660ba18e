#!/bin/sh
# The program in a real window (under Xvfb with a window manager): it opens
# its 960x720 window, draws the test OS, takes typed keys, and closing the
# window ends it with status 0 after its shutdown sequence. Then a message
# box in the window, answered with the virtual pad; the menu over the
# running program, driven with the virtual pad, left, and closed with the
# window; a state saved from the menu and loaded back; and the virtual
# keyboard shown with START, a key typed on it with the pad's stick and A,
# and hidden again. Last, a line typed through X as a fast typist types it
# (each key down and up at once, 30 ms apart) arrives whole: the window's
# line is the one the headless runner draws for the same text.
# Usage: window_test.sh RAVLOX TESTOS_ROM FONT_BMP OWL_BMP KEYBOARD_BMP HEADLESS
set -u
ravlox=$1
rom=$2
font=$3
owl=$4
keyboard=$5
headless=$6

lib=$(dirname "$0")/window_lib.sh
. "$lib"
need_window_tools

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
lay_out_tree "$work/run" "$rom" "$font" "$owl" "$keyboard"

cat >"$work/session.sh" <<'SESSION'
set -u
. "$LIB"
press() {  # press KEY...: each held 80 ms, as a person types
    for k in "$@"; do
        xdotool keydown "$k"; sleep 0.08; xdotool keyup "$k"; sleep 0.08
    done
}

openbox >/dev/null 2>&1 &
sleep 1
cd run
"$RAVLOX" --verbose >"$WORK/out.log" 2>&1 &
pid=$!
wid=$(timeout 10 xdotool search --sync --name '^Ravlox$' | head -1)
[ -n "$wid" ] || { fail "no window"; kill $pid; exit 1; }
sleep 1.5
geometry=$(xdotool getwindowgeometry "$wid" | sed -n 's/.*Geometry: //p')
[ "$geometry" = "960x720" ] || fail "window is $geometry, not 960x720"

# The banner's R: yellow, at teletext cell (2, 0), pixel 1 of line 0
# (host pixel 17, 0), scaled three times.
import -window "$wid" "$WORK/boot.png"
is_colour "$WORK/boot.png" 52 1 yellow 255,255,0
is_colour "$WORK/boot.png" 46 1 black 0,0,0

xdotool windowactivate --sync "$wid" >/dev/null 2>&1
press p r i n t space 6
sleep 0.5
# The P after "> " (cell 2, 4; glyph row 0 is 7C): white at host pixel 17, 36.
import -window "$wid" "$WORK/typed.png"
is_colour "$WORK/typed.png" 52 109 white 255,255,255
is_colour "$WORK/typed.png" 49 109 black 0,0,0

wmctrl -c Ravlox
ended_well $pid "$WORK/out.log" "the program closed with its window"
grep -q "running at_exit." "$WORK/out.log" || fail "no shutdown sequence in the output"

# A ROM line with a bank out of range: the box is drawn in the window, its
# left edge (x 40, raised: grey 127) across the middle line (y 120), and the
# virtual pad's A (keypad 0) answers it; then the machine starts.
printf 'OS testos.rom\nROM x.rom 99\n' >config/romimg.rc
"$RAVLOX" --verbose >"$WORK/box.log" 2>&1 &
pid=$!
wid=$(timeout 10 xdotool search --sync --name '^Ravlox$' | head -1)
[ -n "$wid" ] || { fail "no window for the box"; kill $pid; exit 1; }
sleep 1.5
import -window "$wid" "$WORK/box.png"
is_colour "$WORK/box.png" 121 361 "gray(127)" 127,127,127
is_colour "$WORK/box.png" 118 361 "gray(0)" 0,0,0
xdotool windowactivate --sync "$wid" >/dev/null 2>&1
press KP_0
sleep 1.5
import -window "$wid" "$WORK/answered.png"
is_colour "$WORK/answered.png" 52 1 yellow 255,255,0
is_colour "$WORK/answered.png" 121 361 black 0,0,0
grep -q '^"ROM x.rom 99" \[\*Continue\]$' "$WORK/box.log" || fail "the box was not answered"
wmctrl -c Ravlox
ended_well $pid "$WORK/box.log" "the program with the box"

# The menu over the test OS: F1; the virtual pad's stick down (keypad 2)
# six times to "Configure game options", A (keypad 0) into it, up (keypad
# 8) five times to "Top", A; SELECT (keypad +) back to the test OS.
echo "OS testos.rom" >config/romimg.rc
"$RAVLOX" --verbose >"$WORK/menu.log" 2>&1 &
pid=$!
wid=$(timeout 10 xdotool search --sync --name '^Ravlox$' | head -1)
[ -n "$wid" ] || { fail "no window for the menu"; kill $pid; exit 1; }
sleep 1.5
xdotool windowactivate --sync "$wid" >/dev/null 2>&1
press F1
sleep 0.5
# The title's red band (6, 7) and the owl's eye (217, 74), three times as big.
import -window "$wid" "$WORK/menu.png"
is_colour "$WORK/menu.png" 19 22 "srgb(223,0,0)" 223,0,0
is_colour "$WORK/menu.png" 652 223 yellow 255,255,0
press KP_2 KP_2 KP_2 KP_2 KP_2 KP_2 KP_0
sleep 0.5
# The options page: "Back to menu" (239, 220) has the focus's raised frame.
import -window "$wid" "$WORK/options.png"
is_colour "$WORK/options.png" 718 661 "gray(254)" 254,254,254
press KP_8 KP_8 KP_8 KP_8 KP_8 KP_0
sleep 0.3
press KP_Add
sleep 1.5
import -window "$wid" "$WORK/back.png"
is_colour "$WORK/back.png" 52 1 yellow 255,255,0
is_colour "$WORK/back.png" 19 22 black 0,0,0
# In again, to the options page, and the window closed there: the page
# closes and the program ends through its shutdown.
press F1
sleep 0.3
press KP_0
sleep 0.3
wmctrl -c Ravlox
ended_well $pid "$WORK/menu.log" "the program closed in the menu"
# The log is buffered until the program ends, so it is read afterwards.
grep -q "Setting screen centering to: top." "$WORK/menu.log" || fail "the menu did not set the placement"
grep -q "running at_exit." "$WORK/menu.log" || fail "no shutdown after closing the window in the menu"

# A state saved from the menu and loaded back: "saved" typed; F1, down to
# "Save state", A; "(Save as new .uef)", A; the name typed on the keyboard
# and A; the progress, then the outcome box answered with A and SELECT back
# to the game. " later" typed; F1, up to "Load state", A, and A on the file
# (the list's cursor is on it). The typed line is as it was when saved.
mkdir -p saves
"$RAVLOX" --verbose >"$WORK/state.log" 2>&1 &
pid=$!
wid=$(timeout 10 xdotool search --sync --name '^Ravlox$' | head -1)
[ -n "$wid" ] || { fail "no window for the state"; kill $pid; exit 1; }
sleep 1.5
xdotool windowactivate --sync "$wid" >/dev/null 2>&1
press s a v e d
sleep 0.5
import -window "$wid" "$WORK/saved.png"
press F1
sleep 0.4
press KP_2 KP_2 KP_2 KP_0
sleep 0.5
press KP_2 KP_0
sleep 0.5
press g a m e
sleep 0.3
press KP_0
sleep 0.3
# The progress dialog (60, 105, 200, 30) over the menu: its grey at (100, 106).
import -window "$wid" "$WORK/progress.png"
is_colour "$WORK/progress.png" 300 318 "gray(127)" 127,127,127
sleep 1.5
press KP_0
sleep 0.4
press KP_Add
sleep 0.5
press space l a t e r
sleep 0.5
import -window "$wid" "$WORK/later.png"
press F1
sleep 0.4
press KP_8 KP_0
sleep 0.5
press KP_0
sleep 1
import -window "$wid" "$WORK/loaded.png"
# Row 4 of the teletext screen (host lines 36-44, three times as big):
# "> SAVED" in cells 0-6 as it was saved; " LATER" went into cells 7-12,
# and after the load cells 8-12 are blank again. (The cursor blinks in
# the cell after the text, so that cell is not compared.)
cells() { convert "$1" -crop "$(( $3 * 24 ))x27+$(( $2 * 24 ))+108" +repage "$4"; }
cells "$WORK/saved.png" 0 7 "$WORK/saved_text.png"
cells "$WORK/loaded.png" 0 7 "$WORK/loaded_text.png"
cells "$WORK/later.png" 8 5 "$WORK/later_more.png"
cells "$WORK/loaded.png" 8 5 "$WORK/loaded_more.png"
differ() { compare -metric AE "$1" "$2" null: 2>&1 | cut -d' ' -f1; }
brightest() { convert "$1" -format "%[max]" info:; }
[ "$(differ "$WORK/saved_text.png" "$WORK/loaded_text.png")" = "0" ] || fail "the loaded state does not show the line as saved"
[ "$(brightest "$WORK/later_more.png")" != "0" ] || fail "the text typed after the save did not show"
[ "$(brightest "$WORK/loaded_more.png")" = "0" ] || fail "the text typed after the save is still there after the load"
[ -s saves/game.uef ] || fail "no state file saves/game.uef"
wmctrl -c Ravlox
ended_well $pid "$WORK/state.log" "the program that saved and loaded a state"
grep -q "Saving state succeeded: Current state saved to disc OK" "$WORK/state.log" || fail "no outcome box for the save"
grep -q "Loading from bank: '.*saves/game.uef'" "$WORK/state.log" || fail "the state was not loaded from the menu"

# The virtual keyboard over the running test OS: START (keypad Enter)
# shows it on the bottom 135 lines with the space bar selected (its face,
# host pixel 89, 229, yellow); the stick (keypad 8 up, 6 right) goes to P
# by N, H, J, K, L, O, and A (keypad 0) types it: the test OS echoes it
# after "> " as for the typed keys above. START again hides the keyboard.
"$RAVLOX" --verbose >"$WORK/keyboard.log" 2>&1 &
pid=$!
wid=$(timeout 10 xdotool search --sync --name '^Ravlox$' | head -1)
[ -n "$wid" ] || { fail "no window for the keyboard"; kill $pid; exit 1; }
sleep 1.5
xdotool windowactivate --sync "$wid" >/dev/null 2>&1
press KP_Enter
sleep 0.5
import -window "$wid" "$WORK/keyboard.png"
is_colour "$WORK/keyboard.png" 268 688 yellow 255,255,0
# P's face (213, 180) is grey (96) until it is selected.
is_colour "$WORK/keyboard.png" 640 541 "gray(96)" 96,96,96
press KP_8 KP_8 KP_6 KP_6 KP_6 KP_8 KP_6
sleep 0.3
import -window "$wid" "$WORK/keyboard-p.png"
is_colour "$WORK/keyboard-p.png" 640 541 yellow 255,255,0
is_colour "$WORK/keyboard-p.png" 268 688 "gray(96)" 96,96,96
press KP_0
sleep 0.5
import -window "$wid" "$WORK/keyboard-typed.png"
is_colour "$WORK/keyboard-typed.png" 52 109 white 255,255,255
press KP_Enter
sleep 0.5
import -window "$wid" "$WORK/keyboard-hidden.png"
is_colour "$WORK/keyboard-hidden.png" 268 688 black 0,0,0
is_colour "$WORK/keyboard-hidden.png" 52 109 white 255,255,255
wmctrl -c Ravlox
ended_well $pid "$WORK/keyboard.log" "the program with the keyboard"

# Typed fast: xdotool sends each key's press and release together, 30 ms
# before the next key. Row 4's first 21 cells ("> PRINT 1234567 HELLO";
# the cursor blinks in the next) match the runner's picture of the same
# line typed at leisure (its letters as CAPS LOCK gives them), three
# times as big.
"$HEADLESS" --dir . --run 1 --type 'PRINT 1234567 HELLO' --run 1 \
    --screenshot "$WORK/slow.bmp" >/dev/null 2>&1 || fail "the runner could not type the line"
"$RAVLOX" >"$WORK/fast.log" 2>&1 &
pid=$!
wid=$(timeout 10 xdotool search --sync --name '^Ravlox$' | head -1)
[ -n "$wid" ] || { fail "no window for the fast typing"; kill $pid; exit 1; }
sleep 1.5
xdotool windowactivate --sync "$wid" >/dev/null 2>&1
xdotool type --delay 30 'print 1234567 hello'
sleep 1.5
import -window "$wid" "$WORK/fast.png"
convert "$WORK/slow.bmp" -scale 300% "$WORK/slow3.png"
cells "$WORK/fast.png" 0 21 "$WORK/fast_line.png"
cells "$WORK/slow3.png" 0 21 "$WORK/slow_line.png"
[ "$(brightest "$WORK/slow_line.png")" != "0" ] || fail "the runner's line is blank"
[ "$(differ "$WORK/fast_line.png" "$WORK/slow_line.png")" = "0" ] || fail "the line typed fast in the window is not the line typed"
wmctrl -c Ravlox
ended_well $pid "$WORK/fast.log" "the program typed into fast"
exit $failures
SESSION

cd "$work"
RAVLOX="$ravlox" HEADLESS="$headless" WORK="$work" LIB="$(cd "$(dirname "$lib")" && pwd)/window_lib.sh" timeout 120 xvfb-run -a -s "-screen 0 1024x768x24" sh "$work/session.sh"
status=$?
[ $status -eq 0 ] && echo "window test passed"
exit $status
