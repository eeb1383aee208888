// Fuzzes the firmware file name rule and the Intel HEX parser. The input's first line is a
// file name, the rest is the HEX text.
//
// Invariants checked:
//   - the name rule succeeds exactly when a version was read; both values stay within
//     -1..0xFFFF; wherever no sign can meet a number, it agrees with glibc's sscanf running
//     the keyboard program's pattern;
//   - parsing is deterministic (same result, reason, image, sum and extent twice);
//   - a successful parse writes only inside the 64 KiB image, within the extent it reports,
//     and its sum is the image's; a failed parse gives a reason and leaves the image erased;
//   - an image whose header passes has an end address in 0x8001..0xF3FF.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/firmware_header.h"
#include "core/firmware_name.h"
#include "core/intel_hex.h"

namespace {

void Require(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

// True when a '-' of the name is followed (after white space) by a sign: only there can
// sscanf's %x read a signed number, which the name rule refuses on purpose.
bool SignCanMeetNumber(std::string_view name) {
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name[i] != '-') continue;
        std::size_t j = i + 1;
        while (j < name.size() && (name[j] == ' ' || (name[j] >= '\t' && name[j] <= '\r'))) ++j;
        if (j < name.size() && (name[j] == '+' || name[j] == '-')) return true;
    }
    return false;
}

// Returns the version read (-1: none).
int CheckName(std::string_view name) {
    int version = 0, sum = 0;
    const bool ok = z472::ParseFirmwareFileName(name, version, sum);
    Require(ok == (version != -1), "name rule succeeds exactly when a version was read");
    Require(version >= -1 && version <= 0xFFFF && sum >= -1 && sum <= 0xFFFF,
            "name values in -1..0xFFFF");
    Require(ok || sum == -1, "no sum without a version");

    const std::string_view file = z472::FileNamePart(name);
    if (file.find('\0') != std::string_view::npos || !z472::HasHexExtension(file) ||
        SignCanMeetNumber(file))
        return version;
    const std::string cut(file.substr(0, file.size() - 3));
    int gVersion = -1, gSum = -1;
    const int n = std::sscanf(cut.c_str(), "QV-4172-TR3391B-%*[^-]-%*[^.].%*[^-]-%04x-%04x.",
                              &gVersion, &gSum);
    Require(ok == (n >= 1), "name rule agrees with sscanf on success");
    Require(version == gVersion && sum == gSum, "name rule agrees with sscanf on the values");
    return version;
}

struct Parse {
    bool ok = false;
    std::string why;
    std::uint16_t sum = 0;
    z472::HexLoadInfo info;
    z472::FlashImage image;
};

void RunParse(std::string_view text, Parse& p) {
    p.ok = z472::ParseHexText(text, p.image, p.sum, &p.info, &p.why);
}

void CheckHex(std::string_view text, int version) {
    static Parse first, second;  // 64 KiB each: kept off the stack
    first = Parse{};
    second = Parse{};
    RunParse(text, first);
    RunParse(text, second);
    Require(first.ok == second.ok && first.why == second.why && first.sum == second.sum &&
                first.image.bytes == second.image.bytes &&
                first.info.dataBytes == second.info.dataBytes &&
                first.info.lowAddress == second.info.lowAddress &&
                first.info.endAddress == second.info.endAddress,
            "parsing is deterministic");

    const auto& bytes = first.image.bytes;
    if (!first.ok) {
        Require(!first.why.empty(), "a failure has a reason");
        for (std::uint8_t b : bytes) Require(b == 0xFF, "a failure leaves the image erased");
        return;
    }
    const auto& info = first.info;
    Require(info.endAddress <= z472::FlashImage::kSize, "extent inside 64 KiB");
    Require(info.lowAddress < info.endAddress, "a success loaded data");
    Require(info.dataBytes >= 1 && info.dataBytes <= info.endAddress - info.lowAddress,
            "data bytes fit the extent");
    for (std::size_t a = 0; a < info.lowAddress; ++a)
        Require(bytes[a] == 0xFF, "nothing written below the extent");
    for (std::size_t a = info.endAddress; a < bytes.size(); ++a)
        Require(bytes[a] == 0xFF, "nothing written above the extent");
    Require(first.sum == z472::ImageSum(first.image), "sum is the image sum");

    if (z472::CheckImageHeader(first.image, z472::kFirmwareImageName, version)) {
        const unsigned end = z472::HeaderEndAddress(first.image);
        Require(end > 0x8000 && end < 0xF400, "a passing header has a valid end address");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t newline = input.find('\n');
    const std::string_view name = input.substr(0, newline);
    const std::string_view text =
        newline == std::string_view::npos ? std::string_view{} : input.substr(newline + 1);
    CheckHex(text, CheckName(name));
    return 0;
}
