#!/usr/bin/env bash
# z472ctl macros / macro: valid and damaged macro stores and macro files, exit codes 0/1/2.
set -euo pipefail
ctl=$1
data=$2/macros
source "$(dirname "$0")/lib/common.sh"
contains() { grep -qF -- "$2" "$tmp/$1" || fail "$1 lacks '$2': $(cat "$tmp/$1")"; }
lacks() { ! grep -qF -- "$2" "$tmp/$1" || fail "$1 has '$2'"; }

# set_byte FILE OFFSET HEXBYTE
set_byte() { printf "\\x$3" | dd of="$1" bs=1 seek="$2" conv=notrunc status=none; }

# --- macro store ---------------------------------------------------------------------------
expect 0 "$ctl" macros check "$data/macro.zep"
contains out "valid macro store, 5 macros"

expect 0 "$ctl" macros show "$data/macro.zep"
contains out 'name: "Fire"'
contains out "press 0x0104 (Ctrl+A)"
contains out "delay 20 ms"
contains out "consumer press 0x0E9 (Volume+)"
contains out "mouse release 0x01 (left)"
contains out 'name: "abcdefghijklmno"'   # 16 words on disk, 15 characters listed
lacks out "abcdefghijklmnop"
contains out "宏一二"

expect 0 "$ctl" --json macros show "$data/macro.zep"
contains out '"count":5'
contains out '"name":"Ctrl+A"'
contains out '{"word":"0104","kind":"key-press","text":"press 0x0104 (Ctrl+A)"}'

# An empty store: count 0, zeros, checksum 0xDBDB.
head -c 30002 /dev/zero >"$tmp/empty.zep"
printf '\xdb\xdb' >>"$tmp/empty.zep"
expect 0 "$ctl" macros check "$tmp/empty.zep"
contains out "0 macros"

# Count 101 with a matching checksum (0xDBDB + 101 = 0xDC40).
cp "$tmp/empty.zep" "$tmp/count101.zep"
set_byte "$tmp/count101.zep" 0 65
set_byte "$tmp/count101.zep" 30002 40
set_byte "$tmp/count101.zep" 30003 dc
expect 1 "$ctl" macros check "$tmp/count101.zep"
contains err "count 101 above 100"

# One changed byte: the checksum names both values.
cp "$data/macro.zep" "$tmp/changed.zep"
set_byte "$tmp/changed.zep" 4000 ff
expect 1 "$ctl" macros check "$tmp/changed.zep"
contains err "checksum 0xF4B2, expected 0x"
expect 1 "$ctl" macros show "$tmp/changed.zep"

cp "$data/macro.zep" "$tmp/long.zep"
printf '\x00' >>"$tmp/long.zep"
expect 1 "$ctl" macros check "$tmp/long.zep"
contains err "longer than 30004 bytes"
head -c 30003 "$data/macro.zep" >"$tmp/short.zep"
expect 1 "$ctl" macros check "$tmp/short.zep"
contains err "30003 bytes, expected 30004"
expect 1 "$ctl" macros check "$tmp/missing.zep"
expect 1 "$ctl" macros check "$data/fire.macro"

expect 2 "$ctl" macros check
expect 2 "$ctl" macros check "$data/macro.zep" "$data/macro.zep"
expect 2 "$ctl" macros frobnicate "$data/macro.zep"
expect 2 "$ctl" macros

# --- one exported macro --------------------------------------------------------------------
expect 0 "$ctl" macro check "$data/fire.macro"
contains out "valid macro file"
expect 0 "$ctl" macro show "$data/fire.macro"
contains out 'name: "Fire"'
contains out "playback count 3, 3 events"
contains out "mouse press 0x01 (left)"
expect 0 "$ctl" --json macro show "$data/fire.macro"
contains out '"name":"Fire"'
contains out '"wordCount":3'

cp "$data/fire.macro" "$tmp/lastbyte.macro"
set_byte "$tmp/lastbyte.macro" 301 00
expect 1 "$ctl" macro check "$tmp/lastbyte.macro"
contains err "checksum 0x"
cp "$data/fire.macro" "$tmp/long.macro"
printf '\x00' >>"$tmp/long.macro"
expect 1 "$ctl" macro check "$tmp/long.macro"
contains err "longer than 302 bytes"
expect 1 "$ctl" macro show "$data/macro.zep"

expect 2 "$ctl" macro show
expect 2 "$ctl" macro export "$data/fire.macro"

echo "macros: all checks passed"
