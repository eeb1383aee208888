#!/usr/bin/env bash
# z472-skinview --dump: one tab-separated line per button in file order (name, button
# rectangle, text rectangle, SkewLeft, SkewRight, once flag, FillColour as %06X) and nothing
# else on stdout; errors on stderr with exit 1, a wrong command line exit 2.
# Usage: skinview_dump.sh PATH_TO_z472-skinview PATH_TO_z472-skinbuild
set -euo pipefail
view=$1
build=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# A skin painted by the builder: the window colour #121417 is the FillColour 171412
# (red + green x 256 + blue x 65536).
cat >"$tmp/src.ini" <<'INI'
[SCREEN]
Normal=n.bmp
[BUTTONPOS]
1=BUTTON_New,,10,20,30,40
2=BUTTON_Bad,10,20,30,40
3=Once Button,ONCE,10,20,30,40
4=Lower,once,10,20,30,40
5=Edge,,300,0,150,10
6=A,,0,0,40,20,6
7=Tab	Na\me,,100,30,20,20
[PAINT]
1=window: 400, 100
INI
mkdir -p "$tmp/skins"
"$build" "$tmp/src.ini" "$tmp/skins/test.ini"

printf '%s\n' \
  $'BUTTON_New\t10,20,40,60\t10,20,40,60\t0\t0\t0\t171412' \
  $'Once Button\t10,20,40,60\t10,20,40,60\t0\t0\t1\t171412' \
  $'Lower\t10,20,40,60\t10,20,40,60\t0\t0\t0\t171412' \
  $'Edge\t300,0,399,10\t300,0,399,10\t0\t0\t0\t171412' \
  $'A\t0,0,40,20\t6,0,40,20\t6\t6\t0\t171412' \
  $'Tab\\tNa\\\\me\t100,30,120,50\t100,30,120,50\t0\t0\t0\t171412' >"$tmp/expected"
"$view" --dump "$tmp/skins/test.ini" >"$tmp/out" 2>"$tmp/err"
diff -u "$tmp/expected" "$tmp/out"

# Text rectangles are in final coordinates: with OffsetX=5 the span 12..20 does not lie in
# the button's 15..35 and is not taken.
cat >"$tmp/src2.ini" <<'INI'
[SCREEN]
Normal=n2.bmp
OffsetX=5
[BUTTONPOS]
1=A,,10,0,20,10,12,0,8,10
[PAINT]
1=window: 100, 40
INI
"$build" "$tmp/src2.ini" "$tmp/skins/offset.ini"
[ "$("$view" --dump "$tmp/skins/offset.ini")" = $'A\t15,0,35,10\t15,0,35,10\t0\t0\t0\t171412' ]

# A missing skin: exit 1, the reason on stderr, nothing on stdout.
set +e
"$view" --dump "$tmp/skins/missing.ini" >"$tmp/out" 2>"$tmp/err"
status=$?
set -e
[ "$status" -eq 1 ]
[ ! -s "$tmp/out" ]
grep -q 'missing.ini' "$tmp/err"

# A skin whose Normal picture is gone: exit 1.
rm "$tmp/skins/n2.bmp"
set +e
"$view" --dump "$tmp/skins/offset.ini" >"$tmp/out" 2>/dev/null
status=$?
set -e
[ "$status" -eq 1 ] && [ ! -s "$tmp/out" ]

# Wrong command lines: exit 2.
for args in "" "--dump" "--dump a.ini b.ini" "--bogus a.ini"; do
  set +e
  # shellcheck disable=SC2086
  "$view" $args >/dev/null 2>&1
  status=$?
  set -e
  [ "$status" -eq 2 ] || { echo "exit $status for '$args'"; exit 1; }
done
echo ok
