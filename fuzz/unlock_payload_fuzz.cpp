// Fuzzes the unlock payload file's parser (flash-unlock.txt, a setting a user may edit).
//
// Invariants checked:
//   - parsing is deterministic (same payload or same reason twice);
//   - a failure always has a reason;
//   - a success is exactly 63 bytes, and writing them back as text parses to the same bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/unlock_payload.h"

namespace {

void Require(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string why1, why2;
    const auto first = z472::ParseUnlockPayload(text, &why1);
    const auto second = z472::ParseUnlockPayload(text, &why2);
    Require(first == second && why1 == why2, "parsing is deterministic");
    if (!first) {
        Require(!why1.empty(), "a failure has a reason");
        return 0;
    }
    std::string back;
    char hex[4];
    for (std::uint8_t b : *first) {
        std::snprintf(hex, sizeof hex, "%02x ", b);
        back += hex;
    }
    Require(z472::ParseUnlockPayload(back) == first, "a parsed payload reads back the same");
    return 0;
}
