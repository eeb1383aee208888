#!/usr/bin/env bash
# z472ctl profile default/check/show: a factory profile passes the check, any changed or
# added byte fails it, and bad arguments are usage errors.
set -euo pipefail
ctl=$1
source "$(dirname "$0")/lib/common.sh"

f=$tmp/Default3.Z472
expect 0 "$ctl" profile default 2 "$f"
[ "$(stat -c %s "$f")" -eq 11785 ] || fail "default profile is not 11785 bytes"
expect 0 "$ctl" profile check "$f"
grep -q 'valid profile "PROFILE3"' "$tmp/out" || fail "check output: $(cat "$tmp/out")"
[ ! -s "$tmp/err" ] || fail "warnings on a default profile: $(cat "$tmp/err")"

# Flips one byte at an offset of a copy of the file.
flip() {
  cp "$f" "$2"
  local old
  old=$(od -An -tu1 -j "$1" -N1 "$f" | tr -d ' ')
  printf "$(printf '\\%03o' $(( (old ^ 1) & 255 )))" |
    dd of="$2" bs=1 seek="$1" conv=notrunc status=none
}

# name, settings byte, matrix byte, action image, last data byte, both checksum bytes
for offset in 0 11646 11700 10620 11782 11783 11784; do
  flip "$offset" "$tmp/flipped"
  cmp -s "$f" "$tmp/flipped" && fail "flip at $offset changed nothing"
  expect 1 "$ctl" profile check "$tmp/flipped"
  grep -q 'record: checksum 0x[0-9A-F]\{4\}, expected 0x[0-9A-F]\{4\}' "$tmp/err" ||
    fail "no checksum reason for offset $offset: $(cat "$tmp/err")"
done

cp "$f" "$tmp/long"; printf '\0' >>"$tmp/long"
expect 1 "$ctl" profile check "$tmp/long"
grep -q 'longer than 11785 bytes' "$tmp/err" || fail "long: $(cat "$tmp/err")"
head -c 11784 "$f" >"$tmp/short"
expect 1 "$ctl" profile check "$tmp/short"
grep -q '11784 bytes, expected 11785' "$tmp/err" || fail "short: $(cat "$tmp/err")"
expect 1 "$ctl" profile check "$tmp/missing"

# A wrong block sum under a right record checksum: a warning, still valid. The settings
# sum sits at 11666; the record checksum is rebuilt here with the same arithmetic.
python3 - "$f" "$tmp/blocksum" <<'PY'
import sys
b = bytearray(open(sys.argv[1], 'rb').read())
b[11666] ^= 0xFF
s = (0x8B90 + sum(b[:11783])) & 0xFFFF
b[11783:11785] = bytes([s & 0xFF, s >> 8])
open(sys.argv[2], 'wb').write(b)
PY
expect 0 "$ctl" profile check "$tmp/blocksum"
grep -q 'warning: .*settings block: checksum' "$tmp/err" || fail "no block sum warning: $(cat "$tmp/err")"

# show: the decoded settings and the matrix, text and JSON.
expect 0 "$ctl" profile show "$f"
grep -q '^name: PROFILE3$' "$tmp/out" || fail "show name"
grep -q '^settings: 00 00 05 00 01 08 02 00 03 00 00 00 00 00 00 00 00 07 01 02 01 01, sum 0x8051 (ok)$' "$tmp/out" ||
  fail "show settings: $(grep settings "$tmp/out")"
grep -q '^  key rollover: full (N-key)$' "$tmp/out" || fail "show rollover"
grep -q '^  row 4: 0 1 1 1 0 0 0 1 0 0 0 0 0$' "$tmp/out" || fail "show matrix row 4"
grep -q '^key 0: class 7 (Windows function), label 77, mode 1, 0 words$' "$tmp/out" || fail "show key 0"
grep -q '^repeat speed: 31$' "$tmp/out" || fail "show repeat speed"
expect 0 "$ctl" --json profile show "$f"
python3 - "$tmp/out" <<'PY'
import json, sys
d = json.load(open(sys.argv[1]))
assert d["name"] == "PROFILE3", d["name"]
assert d["settings"]["bytes"][17] == 7 and d["settings"]["sumOk"] is True
assert d["colourMatrix"]["rows"][4] == [0, 1, 1, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0]
assert [k["label"] for k in d["keys"]] == [77] * 4
assert d["repeatDelay"] == 1 and d["repeatSpeed"] == 31
assert d["recordChecksum"]["sumOk"] is True
PY
flip 0 "$tmp/flipped"
expect 1 "$ctl" profile show "$tmp/flipped"   # shown, but reported as invalid
grep -q '^record checksum: 0x[0-9A-F]\{4\} (expected' "$tmp/out" || fail "show of a damaged file"

# A profile the user made: a macro on key 3 (edited after the last write, so its action
# image still holds the old action), a launch program, and a name with an escape character
# that must not reach the terminal raw.
python3 - "$f" "$tmp/mine.Z472" <<'PY'
import struct, sys
b = bytearray(open(sys.argv[1], 'rb').read())
def text(offset, size, s):
    raw = s.encode('utf-16-le')
    b[offset:offset + size] = raw + bytes(size - len(raw))
text(0, 42, "Raid\x1b[31m")
k3 = 1084 + 3 * 300
text(k3, 32, "Combo")
b[k3 + 46:k3 + 46 + 10] = bytes([0x88, 7, 1, 3]) + struct.pack('<3H', 0x0004, 0xC00A, 0x4004)
text(2284 + 1042, 1042, "/usr/bin/gimp")
s = (0x8B90 + sum(b[:11783])) & 0xFFFF
b[11783:11785] = struct.pack('<H', s)
open(sys.argv[2], 'wb').write(b)
PY
expect 0 "$ctl" profile show "$tmp/mine.Z472"
grep -q '^name: Raid\\x1B\[31m$' "$tmp/out" || fail "name not escaped: $(grep name: "$tmp/out" | od -c | head -3)"
grep -q '^key 3: class 8 (macro), repeat until pressed again, label 7, mode 1, 3 words: 0004 C00A 4004$' "$tmp/out" ||
  fail "show macro key: $(grep '^key 3' "$tmp/out")"
grep -q '^  macro: Combo$' "$tmp/out" || fail "show macro name"
grep -A2 '^key 3' "$tmp/out" | grep -q 'action image: differs from the key, sum 0x8087 (ok)' || fail "show stale image"
grep -q '^launch slot 1: /usr/bin/gimp$' "$tmp/out" || fail "show launch slot"
expect 0 "$ctl" --json profile show "$tmp/mine.Z472"
python3 - "$tmp/out" <<'PY'
import json, sys
d = json.load(open(sys.argv[1]))
assert d["name"] == "Raid\x1b[31m", d["name"]
k = d["keys"][3]
assert k["macroName"] == "Combo" and k["words"] == ["0004", "C00A", "4004"], k
assert k["repeatUntilPressed"] is True and k["actionImage"]["sameAsKey"] is False
assert "macroName" not in d["keys"][0]
assert d["launchPrograms"][1] == "/usr/bin/gimp"
PY

# Usage errors.
for index in 5 -1 x 01 ""; do
  expect 2 "$ctl" profile default "$index" "$tmp/d"
done
[ ! -e "$tmp/d" ] || fail "a usage error wrote a file"
expect 2 "$ctl" profile default 1
expect 2 "$ctl" profile check
expect 2 "$ctl" profile check "$f" extra
expect 2 "$ctl" profile frobnicate "$f"
expect 0 "$ctl" profile help
grep -q 'warnings' "$tmp/out" || fail "help does not explain block sum warnings"

# default into a folder that does not exist is a failure, not a usage error.
expect 1 "$ctl" profile default 0 "$tmp/no/such/Default1.Z472"
echo "profile CLI: ok"
