#!/usr/bin/env bash
# z472ctl lightsync: default, check and show of lightSyncData.bin.
set -euo pipefail
ctl=$1
data=$2/lightsync
source "$(dirname "$0")/lib/common.sh"
contains() { grep -qF -- "$2" "$1" || fail "$1 lacks '$2': $(cat "$1")"; }

# The default file: 50 bytes, record then sum 0x64F0 little-endian.
expect 0 "$ctl" lightsync default "$tmp/default.bin"
[ "$(stat -c %s "$tmp/default.bin")" -eq 50 ] || fail "default is not 50 bytes"
[ "$(od -An -tx1 -j48 "$tmp/default.bin" | tr -d ' ')" = "f064" ] || fail "default sum"
[ "$(od -An -tx1 -N4 "$tmp/default.bin" | tr -d ' ')" = "01000303" ] || fail "default head"
expect 0 "$ctl" lightsync check "$tmp/default.bin"
contains "$tmp/out" "valid"

expect 0 "$ctl" lightsync show "$tmp/default.bin"
contains "$tmp/out" "effect: 1 (Breathe)"
contains "$tmp/out" "colour mode: 0 (single colour)"
contains "$tmp/out" "devices: 0x00000000 (none)"
contains "$tmp/out" "colour: red 0, green 0, blue 255"
contains "$tmp/out" "2: red 255, green 127, blue 0"
contains "$tmp/out" "checksum: 0x64F0 (valid)"

# A file with every field set to something else.
expect 0 "$ctl" lightsync show "$data/custom.bin"
contains "$tmp/out" "effect: 3 (Light trails)"
contains "$tmp/out" "colour mode: 1 (RGB)"
contains "$tmp/out" "brightness: 2"
contains "$tmp/out" "speed: 0"
contains "$tmp/out" "devices: 0x00000089 (keyboard, headset, hub)"
contains "$tmp/out" "colour: red 18, green 52, blue 86"
contains "$tmp/out" "9: red 81, green 82, blue 83"

expect 0 "$ctl" --json lightsync show "$data/custom.bin"
contains "$tmp/out" '"effect":3,"effectName":"Light trails"'
contains "$tmp/out" '"devices":["keyboard","headset","hub"]'
contains "$tmp/out" '"color":{"red":18,"green":52,"blue":86,'
contains "$tmp/out" '"checksumValid":true'
if command -v python3 >/dev/null; then
  python3 -c 'import json,sys; d=json.load(open(sys.argv[1])); assert len(d["userColors"]) == 9' \
    "$tmp/out" || fail "show --json is not valid JSON"
fi

# Damaged files: size and sum, each reason with both values.
head -c 49 "$tmp/default.bin" >"$tmp/short.bin"
expect 1 "$ctl" lightsync check "$tmp/short.bin"
contains "$tmp/err" "49 bytes, expected 50"
{ cat "$tmp/default.bin"; printf 'x'; } >"$tmp/long.bin"
expect 1 "$ctl" lightsync check "$tmp/long.bin"
contains "$tmp/err" "longer than 50 bytes"
cp "$data/custom.bin" "$tmp/changed.bin"
printf '\x07' | dd of="$tmp/changed.bin" bs=1 seek=0 conv=notrunc 2>/dev/null
expect 1 "$ctl" lightsync check "$tmp/changed.bin"
contains "$tmp/err" "checksum 0x5C11, expected 0x5C15"
# show still shows a file whose sum is wrong, and fails.
expect 1 "$ctl" lightsync show "$tmp/changed.bin"
contains "$tmp/out" "effect: 7 (unknown)"
contains "$tmp/out" "checksum: 0x5C11 (expected 0x5C15)"
contains "$tmp/err" "checksum 0x5C11, expected 0x5C15"
expect 1 "$ctl" lightsync show "$tmp/short.bin"
[ ! -s "$tmp/out" ] || fail "show of a short file printed something"
expect 1 "$ctl" lightsync check "$tmp/missing.bin"
contains "$tmp/err" "no such file"

# default into a folder that does not exist fails and creates nothing.
expect 1 "$ctl" lightsync default "$tmp/nofolder/x.bin"
[ ! -e "$tmp/nofolder" ] || fail "default created a folder"

# Usage errors.
expect 2 "$ctl" lightsync frobnicate "$tmp/default.bin"
expect 2 "$ctl" lightsync check
expect 2 "$ctl" lightsync show a b
echo "lightsync: all passed"
