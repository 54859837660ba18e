#!/bin/sh
# The program's window under Xvfb with a window manager: resized, the
# picture follows it, centred, at the largest whole scale that fits (a
# window smaller than twice the picture shows it at its own size); Alt+Return
# goes fullscreen (the picture scaled and centred on the screen) and back to
# the size the window had; --scale 2 and SET scale start smaller, SET
# fullscreen starts fullscreen; the title names the disc and says "paused"
# while the menu is open.
# Usage: window_scale_test.sh RAVLOX TESTOS_ROM FONT_BMP OWL_BMP KEYBOARD_BMP
set -u
ravlox=$1
rom=$2
font=$3
owl=$4
keyboard=$5

lib=$(dirname "$0")/window_lib.sh
. "$lib"
need_window_tools

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
lay_out_tree "$work/run" "$rom" "$font" "$owl" "$keyboard"
mkdir -p "$work/run/discs"
head -c 204800 /dev/zero >"$work/run/discs/Elite.ssd"
echo "A=BBC_SPACE" >"$work/run/discs/Elite.kbd"

cat >"$work/session.sh" <<'SESSION'
set -u
. "$LIB"
geometry() { xdotool getwindowgeometry "$1" | sed -n 's/.*Geometry: //p'; }
# wait_geometry WID WxH: the window manager takes its time.
wait_geometry() {
    for _ in 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20; do
        [ "$(geometry "$1")" = "$2" ] && return 0
        sleep 0.1
    done
    fail "window is $(geometry "$1"), not $2"
}
# The test OS's banner: its R is yellow at host pixel (17, 0), the black
# before it at (15, 0). shows FILE X0 Y0 SCALE: the picture at (X0, Y0),
# SCALE times its size.
shows() {
    is_colour "$1" $(( $2 + 17 * $4 + $4 / 2 )) $(( $3 + $4 / 2 )) yellow 255,255,0
    is_colour "$1" $(( $2 + 15 * $4 + $4 / 2 )) $(( $3 + $4 / 2 )) black 0,0,0
}
start() {  # start LOG ARGS...: the program, and its window in $wid
    log=$1
    shift
    "$RAVLOX" "$@" >"$WORK/$log" 2>&1 &
    pid=$!
    wid=$(timeout 10 xdotool search --sync --name '^Ravlox' | head -1)
    [ -n "$wid" ] || { fail "no window ($log)"; cat "$WORK/$log"; kill $pid; exit 1; }
    sleep 1.5
}
stop() {
    wmctrl -c Ravlox
    ended_well $pid "$WORK/$log" "the program ($1)"
}

openbox >/dev/null 2>&1 &
sleep 1
cd run

start plain.log
wait_geometry "$wid" 960x720
import -window "$wid" "$WORK/start.png"
shows "$WORK/start.png" 0 0 3

# Wider and taller: still three times, centred, black round it.
xdotool windowsize "$wid" 1000 760
wait_geometry "$wid" 1000x760
sleep 0.5
import -window "$wid" "$WORK/bigger.png"
shows "$WORK/bigger.png" 20 20 3
is_colour "$WORK/bigger.png" 10 380 black 0,0,0
is_colour "$WORK/bigger.png" 500 10 black 0,0,0
# Smaller than twice the picture: at its own size, centred.
xdotool windowsize "$wid" 500 400
wait_geometry "$wid" 500x400
sleep 0.5
import -window "$wid" "$WORK/smaller.png"
shows "$WORK/smaller.png" 90 80 1

# Alt+Return: fullscreen, the picture three times its size in the middle
# of the 1024x768 screen; again: the 500x400 window back.
xdotool windowactivate --sync "$wid" >/dev/null 2>&1
xdotool key alt+Return
wait_geometry "$wid" 1024x768
sleep 0.5
import -window root "$WORK/fullscreen.png"
shows "$WORK/fullscreen.png" 32 24 3
xdotool key alt+Return
wait_geometry "$wid" 500x400
sleep 0.5
import -window "$wid" "$WORK/windowed.png"
shows "$WORK/windowed.png" 90 80 1
stop "resized"

start scale2.log --scale 2
wait_geometry "$wid" 640x480
import -window "$wid" "$WORK/scale2.png"
shows "$WORK/scale2.png" 0 0 2
stop "--scale 2"

printf 'SET scale = 1\n' >startup.cnf
start scale1.log
wait_geometry "$wid" 320x240
stop "SET scale = 1"
# The command line's scale wins.
start scale-both.log --scale 2
wait_geometry "$wid" 640x480
stop "--scale 2 with SET scale = 1"

printf 'SET fullscreen = yes\n' >startup.cnf
start fullscreen.log
wait_geometry "$wid" 1024x768
import -window root "$WORK/started-fullscreen.png"
shows "$WORK/started-fullscreen.png" 32 24 3
stop "SET fullscreen = yes"
rm startup.cnf

# The title: the disc in drive 0, and "paused" while the menu is open.
start disc.log Elite.ssd
[ "$(xdotool getwindowname "$wid")" = "Ravlox - Elite.ssd" ] ||
    fail "title '$(xdotool getwindowname "$wid")', not 'Ravlox - Elite.ssd'"
xdotool windowactivate --sync "$wid" >/dev/null 2>&1
xdotool key F1
sleep 0.5
[ "$(xdotool getwindowname "$wid")" = "Ravlox - Elite.ssd (paused)" ] ||
    fail "title in the menu '$(xdotool getwindowname "$wid")'"
xdotool key KP_Add
sleep 0.5
[ "$(xdotool getwindowname "$wid")" = "Ravlox - Elite.ssd" ] ||
    fail "title after the menu '$(xdotool getwindowname "$wid")'"
stop "with a disc"
exit $failures
SESSION

cd "$work"
RAVLOX="$ravlox" WORK="$work" LIB="$(cd "$(dirname "$lib")" && pwd)/window_lib.sh" timeout 120 xvfb-run -a -s "-screen 0 1024x768x24" sh "$work/session.sh"
status=$?
[ $status -eq 0 ] && echo "window scale test passed"
exit $status
