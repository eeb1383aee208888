/*
 * Builds test firmware images and writes byte ranges of a flash image as Intel HEX.
 * MakeSyntheticFirmware fills the first length bytes with a seeded pattern and overwrites the
 * header fields in place. Only then does it compute the header sum and, from the finished image,
 * the image sum used in the file name. WriteIntelHex is independent of it and takes any
 * FlashImage.
 */
#include "core/synthetic_firmware.h"

#include <algorithm>
#include <cstdio>

#include "core/firmware_header.h"
#include "core/firmware_name.h"

namespace z472 {

std::vector<std::uint8_t> SyntheticFirmware::bytes() const {
    return {image.bytes.begin(), image.bytes.begin() + static_cast<std::ptrdiff_t>(length)};
}

SyntheticFirmware MakeSyntheticFirmware(std::uint16_t version, std::size_t length,
                                        std::uint8_t seed) {
    // Lengths outside the documented range are clamped rather than rejected.
    length = std::clamp<std::size_t>(length, kFirmwareStart + 0x80, kFirmwareEndLimit);
    SyntheticFirmware fw;
    fw.length = length;
    // The end address is the last byte of the image: the default 59776 bytes give 0xE97F.
    const auto end = static_cast<std::uint16_t>(length - 1);
    for (std::uint32_t a = 0; a < length; ++a)
        fw.image.bytes[a] = static_cast<std::uint8_t>((a * 13 + (a >> 8) * 7 + seed + 1) & 0xFF);
    auto& b = fw.image.bytes;
    PutU16(&b[kHeaderEndAddress], end);
    std::fill(&b[kHeaderEndAddress + 2], &b[kHeaderMagicAddress], 0);
    std::copy(kHeaderMagic.begin(), kHeaderMagic.end(), &b[kHeaderMagicAddress]);
    std::uint32_t p = kHeaderNameAddress;
    for (char c : kFirmwareImageName) b[p++] = static_cast<std::uint8_t>(c);
    b[p++] = 0;
    b[p++] = kHeaderNameTerminator;
    for (char c : HeaderVersionText(version)) b[p++] = static_cast<std::uint8_t>(c);
    b[p++] = 0;
    // The sum is written last, so every other header byte is already in place when HeaderSum is
    // given the image.
    PutU32(&b[kHeaderSumAddress], HeaderSum(fw.image, end));

    char name[96];
    std::snprintf(name, sizeof name, "%.*s-261215-SYNTH.00-%04X-%04X.hex",
                  static_cast<int>(kFirmwareImageName.size()), kFirmwareImageName.data(),
                  static_cast<unsigned>(version), static_cast<unsigned>(ImageSum(fw.image)));
    fw.fileName = name;
    return fw;
}

std::string WriteIntelHex(const FlashImage& image, std::uint32_t from, std::uint32_t to,
                          std::size_t recordBytes) {
    recordBytes = std::clamp<std::size_t>(recordBytes, 1, 255);
    std::string text;
    char line[8 + 2 * 255 + 8];
    for (std::uint32_t a = from; a <= to && a < FlashImage::kSize;) {
        const auto n = static_cast<unsigned>(
            std::min<std::uint32_t>(static_cast<std::uint32_t>(recordBytes), to - a + 1));
        // The checksum covers the count, both address bytes and the record type 0: one byte 0x12
        // at 0x8000 sums to 0x93, which is written as 0x6D.
        unsigned sum = n + (a >> 8) + (a & 0xFF);
        int at = std::snprintf(line, sizeof line, ":%02X%04X00", n, static_cast<unsigned>(a));
        for (unsigned i = 0; i < n; ++i) {
            sum += image.bytes[a + i];
            at += std::snprintf(line + at, sizeof line - static_cast<std::size_t>(at), "%02X",
                                image.bytes[a + i]);
        }
        std::snprintf(line + at, sizeof line - static_cast<std::size_t>(at), "%02X\r\n",
                      (0x100 - (sum & 0xFF)) & 0xFF);
        text += line;
        a += n;
    }
    text += ":00000001FF\r\n";
    return text;
}

}  // namespace z472
