/*
 * Checks the firmware header field by field in address order, stopping at the first mismatch and
 * describing it as "header: ..." text. The header fields checked are the magic, the name with its
 * NUL, the 0x02 mark, the version text, the zero after it, the end address and the stored sum.
 * Local formatters render found and expected bytes for the messages. HeaderVersionText and
 * HeaderSum compute the values the stored version text and sum are compared against.
 */
#include "core/firmware_header.h"

#include <cstdio>
#include <cstring>

namespace z472 {
namespace {

// snprintf cuts anything past 199 characters. The formats used here stay well short of that.
std::string Format(const char* fmt, auto... args) {
    char buf[200];
    std::snprintf(buf, sizeof buf, fmt, args...);
    return buf;
}

// Bytes shown as a quoted text, unprintable ones as \xNN; stops after a NUL or `limit` bytes.
std::string QuotedBytes(const std::uint8_t* p, std::size_t size, std::size_t limit) {
    std::string out = "\"";
    for (std::size_t i = 0; i < size && i < limit; ++i) {
        if (p[i] == 0) break;
        // '"' and '\\' are written as \x22 and \x5C, so they cannot be mistaken for the quoting.
        if (p[i] >= 0x20 && p[i] < 0x7F && p[i] != '"' && p[i] != '\\')
            out.push_back(static_cast<char>(p[i]));
        else
            out += Format("\\x%02X", p[i]);
    }
    return out + "\"";
}

std::string HexBytes(const std::uint8_t* p, std::size_t size) {
    std::string out;
    // Gives space-separated uppercase pairs, such as "80 08 08 80 01".
    for (std::size_t i = 0; i < size; ++i) out += Format(i ? " %02X" : "%02X", p[i]);
    return out;
}

}  // namespace

std::string HeaderVersionText(std::uint16_t version) {
    // Each nibble becomes 0x30 plus its value: 0x1234 gives "12.34" and 0x000B gives "00.0;".
    auto digit = [](unsigned nibble) { return static_cast<char>(0x30 + (nibble & 15)); };
    return {digit(version >> 12), digit(version >> 8), '.', digit(version >> 4), digit(version)};
}

std::uint16_t HeaderEndAddress(const FlashImage& image) {
    return GetU16(&image.bytes[kHeaderEndAddress]);
}

std::uint32_t HeaderSum(const FlashImage& image, std::uint32_t end) {
    std::uint32_t sum = 0;
    // The sum starts at kHeaderEndAddress, so the four stored sum bytes are left out. The
    // image-size bound stops the loop when end lies past the image.
    for (std::uint32_t a = kHeaderEndAddress; a <= end && a < FlashImage::kSize; ++a)
        sum += image.bytes[a];
    return sum;
}

bool CheckImageHeader(const FlashImage& image, std::string_view imageName, int version,
                      std::string* why) {
    auto fail = [&](const std::string& reason) {
        if (why) *why = "header: " + reason;
        return false;
    };
    const std::uint8_t* bytes = image.bytes.data();
    // Checked first, because the version is cast to uint16_t below.
    if (version < 0 || version > 0xFFFF)
        return fail(Format("version %d is not a 16-bit number", version));
    if (std::memcmp(bytes + kHeaderMagicAddress, kHeaderMagic.data(), kHeaderMagic.size()) != 0)
        return fail("magic at 0x8026 is " + HexBytes(bytes + kHeaderMagicAddress, 5) +
                    ", expected " + HexBytes(kHeaderMagic.data(), 5));

    // Name, NUL, 0x02, the version text and a 0 must all lie inside the image.
    const std::size_t nameEnd = kHeaderNameAddress + imageName.size();  // address of the NUL
    // For a 15-character name, the NUL is at 0x803A, the 0x02 at 0x803B, the version text at
    // 0x803C..0x8040 and the zero at 0x8041. That whole run must fit in the image before any of it
    // is read.
    if (nameEnd + 2 + kVersionTextSize + 1 > FlashImage::kSize)
        return fail("image name is too long for the header");
    const std::string_view found(reinterpret_cast<const char*>(bytes + kHeaderNameAddress),
                                 imageName.size());
    // The name must match exactly and be followed by its NUL, so a longer name with the same start
    // fails. The message shows up to 16 bytes beyond the expected length.
    if (found != imageName || bytes[nameEnd] != 0)
        return fail("image name is " +
                    QuotedBytes(bytes + kHeaderNameAddress, FlashImage::kSize - kHeaderNameAddress,
                                imageName.size() + 16) +
                    ", expected \"" + std::string(imageName) + "\"");
    const std::size_t markAddress = nameEnd + 1;
    if (bytes[markAddress] != kHeaderNameTerminator)
        return fail(Format("byte 0x%02X after the image name, expected 0x%02X", bytes[markAddress],
                           kHeaderNameTerminator));
    const std::size_t versionAddress = markAddress + 1;
    const std::string expectedVersion = HeaderVersionText(static_cast<std::uint16_t>(version));
    // The version from the file name must reappear here as text, nibble by nibble.
    if (std::memcmp(bytes + versionAddress, expectedVersion.data(), kVersionTextSize) != 0)
        return fail("version text is " +
                    QuotedBytes(bytes + versionAddress, kVersionTextSize, kVersionTextSize) +
                    ", expected \"" + expectedVersion + "\" for the version in the name");
    const std::size_t zeroAddress = versionAddress + kVersionTextSize;
    if (bytes[zeroAddress] != 0)
        return fail(
            Format("byte 0x%02X after the version text, expected 0x00", bytes[zeroAddress]));

    const std::uint32_t end = HeaderEndAddress(image);
    // end must lie strictly between 0x8000 and 0xF400, which is the range 0x8001..0xF3FF named in
    // the message.
    if (end <= kFirmwareStart || end >= kFirmwareEndLimit)
        return fail(Format("end address 0x%04X outside 0x8001..0xF3FF", end));
    const std::uint32_t stored = GetU32(bytes + kHeaderSumAddress);
    // Compared against the stored value, which lies outside the summed range.
    const std::uint32_t computed = HeaderSum(image, end);
    if (stored != computed)
        return fail(
            Format("sum 0x%08X, computed 0x%08X over 0x8004..0x%04X", stored, computed, end));
    return true;
}

}  // namespace z472
