#!/usr/bin/env bash
# Checks the text generator on the real sources and on broken copies of them:
#   bash textgen_test.sh PATH_TO_TEXTGEN PATH_TO_src/core/texts
set -euo pipefail
textgen=$1
sources=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

cp "$sources"/en.txt "$sources"/zh_CN.txt "$sources"/zh_TW.txt "$tmp"/

fail() { echo "FAIL: $*" >&2; exit 1; }

# The real sources: three lists of 570 entries each, the UTF-7 half included.
"$textgen" "$tmp/out.cpp" "$tmp/en.txt" "$tmp/zh_CN.txt" "$tmp/zh_TW.txt" ||
  fail "the real sources are rejected"
[ "$(grep -c '^    /\* [0-9]* \*/ u"' "$tmp/out.cpp")" = 1710 ] || fail "not 3 x 570 entries"
grep -qF '/* 569 */ u"+i75ZB3hsTvZR+nOwlRmL7/8Mi/eAVHz7fs+VAFVG/wE-"' "$tmp/out.cpp" ||
  fail "entry 569 of the Simplified list is not the UTF-7 form of entry 284"
[ ! -e "$tmp/out.cpp.tmp" ] || fail "temporary file left behind"

# The escapes become the characters they stand for, and the generated text is C++-safe.
sed -i 's/^6\t.*/6\tTab\\there, line\\nbreak, back\\\\slash "quoted"/' "$tmp/en.txt"
"$textgen" "$tmp/out.cpp" "$tmp/en.txt" "$tmp/zh_CN.txt" "$tmp/zh_TW.txt" ||
  fail "escapes are rejected"
grep -qF '/* 6 */ u"Tab\there, line\nbreak, back\\slash \"quoted\""' "$tmp/out.cpp" ||
  fail "escapes not carried into the literal"
cp "$sources/en.txt" "$tmp/en.txt"
"$textgen" "$tmp/out.cpp" "$tmp/en.txt" "$tmp/zh_CN.txt" "$tmp/zh_TW.txt"

# Each broken copy of en.txt fails with its message and leaves the old output untouched.
expect_error() {
  local name=$1 message=$2
  cp "$tmp/out.cpp" "$tmp/before.cpp"
  if "$textgen" "$tmp/out.cpp" "$tmp/bad.txt" "$tmp/zh_CN.txt" "$tmp/zh_TW.txt" \
       2>"$tmp/err"; then
    fail "$name: accepted"
  fi
  grep -qF -- "$message" "$tmp/err" || fail "$name: expected \"$message\", got: $(cat "$tmp/err")"
  cmp -s "$tmp/out.cpp" "$tmp/before.cpp" || fail "$name: output changed"
}

sed 's/^7\t/5\t/' "$tmp/en.txt" >"$tmp/bad.txt"
expect_error "duplicate id" "id 5 already given on line"
grep -q 'id(s) missing: 7' <("$textgen" "$tmp/x.cpp" "$tmp/bad.txt" "$tmp/zh_CN.txt" \
  "$tmp/zh_TW.txt" 2>&1) || fail "missing id 7 not reported"

grep -v '^284	' "$tmp/en.txt" >"$tmp/bad.txt"
expect_error "missing id" "1 id(s) missing: 284"

{ cat "$tmp/en.txt"; printf '285\tToo far\n'; } >"$tmp/bad.txt"
expect_error "id beyond 284" "id 285 is beyond 284"

sed 's/^6\t.*/6\tEx\xffit/' "$tmp/en.txt" >"$tmp/bad.txt"
expect_error "invalid UTF-8" "invalid UTF-8"

sed 's/^6\t.*/6\t\xc0\xafExit/' "$tmp/en.txt" >"$tmp/bad.txt"
expect_error "overlong UTF-8" "invalid UTF-8"

sed 's/^6\t.*/6\tEx\\qit/' "$tmp/en.txt" >"$tmp/bad.txt"
expect_error "unknown escape" "unknown escape"

sed 's/^6\t.*/6\tExit\\/' "$tmp/en.txt" >"$tmp/bad.txt"
expect_error "trailing backslash" "unknown escape"

sed 's/^6\t.*/6\tEx\tit/' "$tmp/en.txt" >"$tmp/bad.txt"
expect_error "raw tab" "control character U+0009"

sed 's/^6\t/6 /' "$tmp/en.txt" >"$tmp/bad.txt"
expect_error "no tab" "expected the decimal id, one tab and the text"

sed 's/^6\t/06\t/' "$tmp/en.txt" >"$tmp/bad.txt"
expect_error "leading zero" "leading zero"

# Windows line endings and a byte-order mark read the same as the plain file.
{ printf '\xef\xbb\xbf'; sed 's/$/\r/' "$tmp/en.txt"; } >"$tmp/crlf.txt"
"$textgen" "$tmp/crlf.cpp" "$tmp/crlf.txt" "$tmp/zh_CN.txt" "$tmp/zh_TW.txt" ||
  fail "CRLF sources rejected"
cmp -s "$tmp/crlf.cpp" "$tmp/out.cpp" || fail "CRLF sources give other lists"

# A wrong number of arguments is a usage error.
set +e
"$textgen" "$tmp/out.cpp" "$tmp/en.txt" 2>/dev/null
[ $? = 2 ] || fail "usage error not reported with status 2"
echo "textgen: all checks passed"
