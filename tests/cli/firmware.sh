#!/usr/bin/env bash
# z472ctl firmware check: a good firmware file passes with a one-line summary; every kind of
# broken file or name fails with exit 1 and the reason of its first failure.
set -euo pipefail
ctl=$1
data=$2/firmware
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

good_name=QV-4172-TR3391B-240101-TEST.00-0012-FC4D.hex
good=$data/$good_name
failures=0

fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# expect CODE STDOUT_OR_STDERR_TEXT -- ARGS...: runs z472ctl, checks the exit code and that the
# output (stdout for 0, stderr otherwise) contains the text.
expect() {
    local code=$1 text=$2
    shift 3
    local out err rc=0
    out=$("$ctl" "$@" 2>"$tmp/stderr") || rc=$?
    err=$(cat "$tmp/stderr")
    if [[ $rc -ne $code ]]; then
        fail "z472ctl $* exited $rc, expected $code (stdout: $out, stderr: $err)"
        return
    fi
    local where=$err
    [[ $code -eq 0 ]] && where=$out
    if [[ $where != *"$text"* ]]; then
        fail "z472ctl $* printed '$where', expected it to contain '$text'"
    fi
}

# A copy of the good file under another NAME.
variant() {
    cp "$good" "$tmp/$1"
    echo "$tmp/$1"
}

# --- valid ------------------------------------------------------------------------------------
expect 0 "$good_name: valid, version 0x0012, image sum 0xFC4D, 1000 bytes (0x8000..0x83E7)" \
    -- firmware check "$good"
expect 0 '"imageSum":64589' -- --json firmware check "$good"
expect 0 '"valid":true' -- firmware --json check "$good"

tr -d '\r' <"$good" >"$tmp/lf.hex"
mkdir "$tmp/lf" && mv "$tmp/lf.hex" "$tmp/lf/$good_name"
expect 0 "valid" -- firmware check "$tmp/lf/$good_name"
expect 0 "valid" -- firmware check "$(variant QV-4172-TR3391B-240101-TEST.00-0012-FC4D.HEX)"

# --- the name ---------------------------------------------------------------------------------
expect 1 "name does not follow QV-4172-TR3391B-DATE-TEXT.XX-VVVV-SSSS.hex" \
    -- firmware check "$(variant firmware.hex)"
expect 1 "name does not end in .hex" \
    -- firmware check "$(variant QV-4172-TR3391B-240101-TEST.00-0012-FC4D.ihx)"
expect 1 "image sum 0xFC4D does not match 0xFC4E in the name" \
    -- firmware check "$(variant QV-4172-TR3391B-240101-TEST.00-0012-FC4E.hex)"
expect 1 "image sum 0xFC4D, but the name states no image sum" \
    -- firmware check "$(variant QV-4172-TR3391B-240101-TEST.00-0012.hex)"
expect 1 'header: version text is "00.12", expected "00.13"' \
    -- firmware check "$(variant QV-4172-TR3391B-240101-TEST.00-0013-FC4D.hex)"

# --- the HEX text (each variant keeps the good name, so the parse is what fails) --------------
mkdir "$tmp/hex"
hex_variant() {
    local dir=$tmp/hex/$1
    mkdir "$dir"
    awk -v n="$2" -v t="$3" 'NR == n { print t "\r"; next } { print }' "$good" >"$dir/$good_name"
    echo "$dir/$good_name"
}
expect 1 "line 12: checksum 0xBF expected 0xBE" \
    -- firmware check "$(hex_variant checksum 12 ':0100000041BF')"
expect 1 "line 3: does not start with ':'" \
    -- firmware check "$(hex_variant colon 3 '1080200000000000000080080880015156')"
expect 1 "line 4: odd number of hexadecimal digits" \
    -- firmware check "$(hex_variant odd 4 ':1080300')"
expect 1 "line 2: 'Z' at column 2 is not a hexadecimal digit" \
    -- firmware check "$(hex_variant char 2 ':Z0')"
expect 1 "line 7: 16 data bytes at 0xFFF8 run past the 64 KiB image" \
    -- firmware check "$(hex_variant past 7 ':10FFF800AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA59')"
expect 1 "line 64: extended linear address 0x0001 moves data outside the 64 KiB image" \
    -- firmware check "$(hex_variant linear 64 ':020000040001F9')"
expect 1 "line 5: count byte announces 16 data bytes, the record has 15" \
    -- firmware check "$(hex_variant count 5 ':10804000320095BADF04294E7398BDE2072C51C1')"
mkdir "$tmp/empty" && : >"$tmp/empty/$good_name"
expect 1 "no data records" -- firmware check "$tmp/empty/$good_name"
mkdir "$tmp/big" && head -c 1048577 /dev/zero | tr '\0' '0' >"$tmp/big/$good_name"
expect 1 "larger than 1 MiB" -- firmware check "$tmp/big/$good_name"

# --- the header: a byte under the header sum changed, record checksum and name sum follow ------
mkdir "$tmp/header"
awk 'NR == 5 { print ":10804000320096BADF04294E7398BDE2072C5176B0\r"; next } { print }' "$good" \
    >"$tmp/header/QV-4172-TR3391B-240101-TEST.00-0012-FC4E.hex"
expect 1 "header: sum 0x0001DEC3, computed 0x0001DEC4 over 0x8004..0x83E7" \
    -- firmware check "$tmp/header/QV-4172-TR3391B-240101-TEST.00-0012-FC4E.hex"

# --- files and usage --------------------------------------------------------------------------
expect 1 "no such file" -- firmware check "$tmp/QV-4172-TR3391B-240101-TEST.00-0012-FC4D-missing.hex"
expect 1 "no such file" -- firmware check "$tmp/missing/$good_name"
expect 2 "expects one FILE" -- firmware check
expect 2 "expects one FILE" -- firmware check "$good" "$good"
expect 2 "unknown verb" -- firmware flash "$good"

if [[ $failures -ne 0 ]]; then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "firmware CLI: all checks passed"
