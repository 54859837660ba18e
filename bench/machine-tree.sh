#!/bin/sh
# The bench driver's start directory: the test OS as its only ROM, and the
# blank 80-track disc the whole-disc read reads.
# Usage: bench/machine-tree.sh DIR TESTOS_ROM
set -eu
mkdir -p "$1/config" "$1/roms"
cp "$2" "$1/roms/testos.rom"
echo "OS testos.rom" >"$1/config/romimg.rc"
head -c 204800 /dev/zero >"$1/blank.ssd"
