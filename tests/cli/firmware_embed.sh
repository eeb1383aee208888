#!/usr/bin/env bash
# The built-in firmware is a vendor's HEX file handed to the build: z472_fwembed checks it
# as the update window checks a file (a file that fails any check stops the build with the
# reason) and writes the source that builds it in. The generated source is compiled here
# against the core library, and the image it builds in passes every check again.
set -euo pipefail

ctl="$1"
build="$(cd "$(dirname "$1")/.." && pwd)"
fwembed="$build/src/core/z472_fwembed"
fwsynth="$build/tools/fwsynth/z472-fwsynth"
src="$(cd "$(dirname "$0")/../../src" && pwd)"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}
[[ -x "$fwembed" && -x "$fwsynth" ]] || fail "z472_fwembed or z472-fwsynth not built"

hex="$("$fwsynth" --version 7 "$tmp")"
name="$(basename "$hex")"
"$fwembed" "$hex" "$tmp/builtin.cpp" >"$tmp/out" || fail "a valid image was refused"
grep -qF "built-in firmware: $name, 59776 bytes, version 7" "$tmp/out" || { cat "$tmp/out"; fail "summary"; }

# Refusals, each with its reason and no output file.
refuse() {
    local file="$1" reason="$2"
    rm -f "$tmp/refused.cpp"
    if "$fwembed" "$file" "$tmp/refused.cpp" 2>"$tmp/err"; then fail "$file was built in"; fi
    grep -qF -- "$reason" "$tmp/err" || { cat "$tmp/err" >&2; fail "reason '$reason' missing"; }
    [[ ! -e "$tmp/refused.cpp" ]] || fail "output written for a refused file"
}
cp "$hex" "$tmp/firmware.hex"
refuse "$tmp/firmware.hex" "name does not follow"
cp "$hex" "$tmp/QV-4172-TR3391B-261215-SYNTH.00-0007-0001.hex"
refuse "$tmp/QV-4172-TR3391B-261215-SYNTH.00-0007-0001.hex" "does not match 0x0001 in the name"
mkdir "$tmp/broken"
sed '2s/^:10/;10/' "$hex" >"$tmp/broken/$name"
refuse "$tmp/broken/$name" "line 2"

# The generated source builds the image in: compiled against the core library, the image it
# gives back passes every check.
cat >"$tmp/main.cpp" <<'CPP'
#include <cstdio>
#include "core/firmware_image.h"
#include "core/firmware_name.h"
int main() {
    auto fw = z472::BuiltInFirmwareImage();
    if (!fw) return 3;
    z472::FlashImage image;
    z472::FirmwareCheck found;
    std::string why;
    if (!z472::CheckFirmware(std::string(fw->fileName), fw->image.data(), fw->image.size(),
                             z472::kFirmwareImageName, image, found, &why)) {
        std::printf("refused: %s\n", why.c_str());
        return 4;
    }
    std::printf("%.*s %zu %d\n", static_cast<int>(fw->fileName.size()), fw->fileName.data(),
                fw->image.size(), found.version);
}
CPP
c++ -std=c++20 -I"$src" "$tmp/main.cpp" "$tmp/builtin.cpp" "$build/src/core/libz472core.a" \
    -o "$tmp/embedded" || fail "the generated source does not compile"
"$tmp/embedded" >"$tmp/run" || { cat "$tmp/run"; fail "the built-in image does not check out"; }
grep -qxF "$name 59776 7" "$tmp/run" || { cat "$tmp/run"; fail "wrong built-in image"; }
echo "firmware_embed: all checks passed"
