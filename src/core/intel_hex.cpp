/*
 * Parses Intel HEX text into a 64 KiB flash image. SplitHexLines cuts the text into lines, and
 * ParseHex feeds each line to a HexParser. The parser erases the image when it is constructed,
 * decodes and checks each record, and copies data bytes in while marking their addresses in a
 * bitset. That bitset later tells whether anything was written and gives the byte count and
 * address range for HexLoadInfo. Any failure erases the image again, so a half-loaded image never
 * remains.
 */
#include "core/intel_hex.h"

#include <array>
#include <bitset>
#include <cstdio>

namespace z472 {
namespace {

// Byte positions inside a decoded record.
constexpr std::size_t kCountByte = 0;
constexpr std::size_t kAddressByte = 1;  // big-endian, two bytes
constexpr std::size_t kTypeByte = 3;
constexpr std::size_t kDataByte = 4;
constexpr std::size_t kRecordOverhead = 5;  // count, address, type, checksum
// 255 is the largest count one byte can hold, so a record has at most 260 bytes, which is 520 hex
// digits after the colon.
constexpr std::size_t kMaxRecordBytes = 255 + kRecordOverhead;

constexpr std::uint8_t kTypeData = 0x00;
constexpr std::uint8_t kTypeExtendedSegment = 0x02;
constexpr std::uint8_t kTypeExtendedLinear = 0x04;

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

std::string Format(const char* fmt, auto... args) {
    char buf[160];
    std::snprintf(buf, sizeof buf, fmt, args...);
    return buf;
}

std::string CharText(char c) {
    const auto u = static_cast<unsigned char>(c);
    if (u >= 0x20 && u < 0x7F) return Format("'%c'", c);
    return Format("byte 0x%02X", u);
}

class HexParser {
public:
    explicit HexParser(FlashImage& image) : image_(image) { image_.Erase(); }

    // Reads one line; false with the reason (without the line number) when it is bad.
    bool Record(std::string_view line, std::string& why) {
        if (line.empty() || line[0] != ':') {
            why = "does not start with ':'";
            return false;
        }
        const std::string_view digits = line.substr(1);
        // Checked before decoding, so the writes into record[] below stay inside its
        // kMaxRecordBytes.
        if (digits.size() > 2 * kMaxRecordBytes) {
            why = Format("%zu characters, longer than any record", line.size());
            return false;
        }
        std::array<std::uint8_t, kMaxRecordBytes> record{};
        std::size_t size = 0;
        for (std::size_t i = 0; i < digits.size(); i += 2) {
            const int high = HexDigit(digits[i]);
            if (high < 0) return BadCharacter(digits, i, why);
            if (i + 1 == digits.size()) {
                why = "odd number of hexadecimal digits";
                return false;
            }
            const int low = HexDigit(digits[i + 1]);
            if (low < 0) return BadCharacter(digits, i + 1, why);
            record[size++] = static_cast<std::uint8_t>(high * 16 + low);
        }
        if (size < kRecordOverhead) {
            why =
                Format("record of %zu bytes, shorter than count, address, type and checksum", size);
            return false;
        }
        const std::size_t count = record[kCountByte];
        // For example, a count of 16 requires exactly 21 decoded bytes, which is 42 digits.
        if (count + kRecordOverhead != size) {
            why = Format("count byte announces %zu data bytes, the record has %zu", count,
                         size - kRecordOverhead);
            return false;
        }
        unsigned sum = 0;
        for (std::size_t i = 0; i + 1 < size; ++i) sum += record[i];
        // Two's complement of the low byte of the sum. For the bytes 02 00 00 04 00 00 the sum is
        // 6, so the checksum must be 0xFA. When the sum ends in 0x00, the outer & 0xFF makes the
        // expected value 0x00 instead of 0x100.
        const unsigned expected = (0x100 - (sum & 0xFF)) & 0xFF;
        if (record[size - 1] != expected) {
            why = Format("checksum 0x%02X expected 0x%02X", record[size - 1], expected);
            return false;
        }
        const std::uint8_t type = record[kTypeByte];
        if (type == kTypeExtendedSegment || type == kTypeExtendedLinear) {
            // The keyboard program ignored these, which would load data meant for another
            // address at the 16-bit address of its record. Only a zero base is harmless.
            if (count != 2) {
                why = Format("extended address record with %zu data bytes instead of 2", count);
                return false;
            }
            // The base is big-endian, like the address. A base of 0 changes nothing, so the record
            // is accepted and skipped.
            const unsigned base = record[kDataByte] * 256u + record[kDataByte + 1];
            if (base != 0) {
                why = Format("extended %s address 0x%04X moves data outside the 64 KiB image",
                             type == kTypeExtendedSegment ? "segment" : "linear", base);
                return false;
            }
            return true;
        }
        // End-of-file, start-address and unknown types are accepted and skipped once their count
        // and checksum have passed.
        if (type != kTypeData) return true;
        const std::size_t address = record[kAddressByte] * 256u + record[kAddressByte + 1];
        // For example, 16 bytes at 0xFFF8 end at 65544, which is past 65536, so they are refused.
        // 8 bytes at 0xFFF8 end exactly at the image's end and are accepted.
        if (address + count > FlashImage::kSize) {
            why = Format("%zu data bytes at 0x%04zX run past the 64 KiB image", count, address);
            return false;
        }
        for (std::size_t i = 0; i < count; ++i) {
            // A later record may overwrite bytes written by an earlier one; the bitset still
            // counts each address once.
            image_.bytes[address + i] = record[kDataByte + i];
            written_.set(address + i);
        }
        return true;
    }

    void Describe(HexLoadInfo& info) const {
        info.dataBytes = written_.count();
        info.lowAddress = 0;
        info.endAddress = 0;
        if (info.dataBytes == 0) return;
        std::size_t low = 0;
        while (!written_.test(low)) ++low;
        std::size_t high = FlashImage::kSize - 1;
        while (!written_.test(high)) --high;
        info.lowAddress = static_cast<std::uint32_t>(low);
        // endAddress is exclusive: a single byte at 0x1000 gives low 0x1000 and end 0x1001.
        info.endAddress = static_cast<std::uint32_t>(high + 1);
    }

    bool WroteAnything() const { return written_.any(); }

private:
    static bool BadCharacter(std::string_view digits, std::size_t i, std::string& why) {
        // Columns count from 1 and include the colon.
        why = CharText(digits[i]) + Format(" at column %zu is not a hexadecimal digit", i + 2);
        return false;
    }

    FlashImage& image_;
    std::bitset<FlashImage::kSize> written_;
};

}  // namespace

std::vector<std::string> SplitHexLines(std::string_view text) {
    std::vector<std::string> lines;
    std::string line;
    for (const char c : text) {
        if (c == '\n') {
            lines.push_back(std::move(line));
            line.clear();
        } else if (c != '\r') {
            line.push_back(c);
        }
    }
    // A last line without LF counts; the empty rest after a final LF is no line.
    if (!text.empty() && text.back() != '\n') lines.push_back(std::move(line));
    return lines;
}

bool ParseHex(FlashImage& image, const std::vector<std::string>& lines, std::uint16_t& sumOut,
              HexLoadInfo* info, std::string* why) {
    HexParser parser(image);
    for (std::size_t n = 0; n < lines.size(); ++n) {
        std::string reason;
        if (!parser.Record(lines[n], reason)) {
            // Erased again because earlier lines may already have written data into the image.
            image.Erase();
            if (why) *why = "line " + std::to_string(n + 1) + ": " + reason;
            return false;
        }
    }
    // A file without a single data byte would "load" an erased image; that is no firmware.
    if (!parser.WroteAnything()) {
        image.Erase();
        if (why) *why = "no data records";
        return false;
    }
    sumOut = ImageSum(image);
    if (info) {
        info->lines = lines.size();
        parser.Describe(*info);
    }
    return true;
}

bool ParseHexText(std::string_view text, FlashImage& image, std::uint16_t& sumOut,
                  HexLoadInfo* info, std::string* why) {
    return ParseHex(image, SplitHexLines(text), sumOut, info, why);
}

}  // namespace z472
