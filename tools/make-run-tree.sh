#!/bin/sh
# Lays out the start directory the program runs in: the folders users put
# their files in, the configuration, and what the build generates.
# Usage: tools/make-run-tree.sh BUILD_DIR RUN_DIR
# Files a user may have edited (the configuration, ROMs, discs) are never
# overwritten; generated files are refreshed.
set -eu
build=$1
run=$2

here=$(dirname "$0")

mkdir -p "$run/config" "$run/roms" "$run/discs" "$run/saves" "$run/kbd" "$run/resources"
cp "$build/firmware/ravlox-testos.rom" "$run/roms/ravlox-testos.rom"

# The configuration, unless the user already has it.
[ -f "$run/startup.cnf" ] || cp "$here/run-tree/startup.cnf" "$run/startup.cnf"
[ -f "$run/config/default.kbd" ] || cp "$here/run-tree/default.kbd" "$run/config/default.kbd"
[ -f "$run/config/forced.kbd" ] || cp "$here/run-tree/forced.kbd" "$run/config/forced.kbd"

if [ ! -f "$run/config/romimg.rc" ]; then
    cat >"$run/config/romimg.rc" <<'RC'
# ROM images, one per line: type, file name (in roms/), bank.
#
#   OS    file        the 16 KB operating system ROM (bank ignored)
#   ROM   file  bank  a 16 KB or 8 KB paged ROM in bank 0-15
#
# Any other first word makes a comment. Banks no ROM line names are
# sideways RAM. Bank 15 is selected at start.
#
# With the Acorn OS 1.20 and BASIC II images in roms/, use instead:
#   OS    os12.rom
#   ROM   basic2.rom  15

OS      ravlox-testos.rom
RC
fi
