#!/bin/sh
# Lays out the start directory the program runs in: the folders users put
# their files in, the configuration, and what the build generates.
# Usage: tools/make-run-tree.sh BUILD_DIR RUN_DIR
# Files a user may have edited (the configuration, ROMs, discs, their own
# resources) are never overwritten; generated files are refreshed.
set -eu
build=$1
run=$2

here=$(dirname "$0")

mkdir -p "$run/config" "$run/roms" "$run/discs" "$run/saves" "$run/kbd" "$run/resources"
cp "$build/firmware/ravlox-testos.rom" "$run/roms/ravlox-testos.rom"

# A generated resource: laid out when missing, and refreshed while the file
# there is still the one laid out last time (resources/.generated keeps its
# checksum). A file of the user's own under that name is never replaced.
install_generated() {
    from=$1
    to=$2
    record=$(dirname "$to")/.generated
    name=$(basename "$to")
    if [ -f "$to" ] && ! cmp -s "$from" "$to"; then
        laid=$(awk -v n="$name" '$2 == n { print $1 }' "$record" 2>/dev/null || true)
        now=$(sha256sum "$to" | cut -d' ' -f1)
        if [ "$now" != "$laid" ]; then
            echo "make-run-tree: keeping your own $to (remove it for ours)"
            return 0
        fi
    fi
    cp "$from" "$to"
    sum=$(sha256sum "$to" | cut -d' ' -f1)
    { awk -v n="$name" '$2 != n' "$record" 2>/dev/null || true; echo "$sum $name"; } >"$record.new"
    mv "$record.new" "$record"
}

install_generated "$build/resources/font5x8.bmp" "$run/resources/font5x8.bmp"
install_generated "$build/resources/owl.bmp" "$run/resources/owl.bmp"
install_generated "$build/resources/newvirtualkeyboard.bmp" "$run/resources/newvirtualkeyboard.bmp"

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
# The Acorn ROMs are yours to supply. With the OS 1.20, BASIC II and the
# Acorn DFS images in roms/, use instead of the test OS's line:
#   OS    os12.rom
#   ROM   basic2.rom  15
#   ROM   dfs.rom     14

OS      ravlox-testos.rom
RC
fi
