#include "core/firmware_name.h"

#include <cstddef>

namespace z472 {
namespace {

// The Windows program read a firmware file name, with its three extension letters cut off,
// through sscanf with the pattern
//   "QV-4172-TR3391B-%*[^-]-%*[^.].%*[^-]-%04x-%04x."
// and took the name as valid when at least the version was converted. NameScanner does the
// same matching step by step, so what it accepts does not depend on a C library:
//   - literal characters match exactly (case matters) and skip no white space;
//   - "%*[^c]" skips one or more characters other than c (an empty field fails);
//   - "%04x" behaves as glibc's %4x: leading white space is skipped and not counted, then at
//     most four characters are read: an optional "0x"/"0X" prefix (counted in the four) and
//     hexadecimal digits. As in glibc, a "0x" with no digit after it reads as 0 with both
//     characters consumed.
// One deliberate difference: a sign ('+' or '-') ends the match. sscanf accepts one and turns
// "-5" into the version -5, which is no version at all; the maker's names never carry signs.
class NameScanner {
public:
    explicit NameScanner(std::string_view text) : text_(text) {}

    bool Literal(std::string_view literal) {
        if (text_.substr(pos_, literal.size()) != literal) return false;
        pos_ += literal.size();
        return true;
    }

    // %*[^stop]
    bool SkipNonEmptyUntil(char stop) {
        const std::size_t start = pos_;
        while (pos_ < text_.size() && text_[pos_] != stop) ++pos_;
        return pos_ > start;
    }

    // %04x
    bool Hex4(int& out) {
        while (pos_ < text_.size() && IsSpace(text_[pos_])) ++pos_;
        int width = 4;
        if (pos_ < text_.size() && text_[pos_] == '0' && pos_ + 1 < text_.size() &&
            (text_[pos_ + 1] == 'x' || text_[pos_ + 1] == 'X')) {
            pos_ += 2;
            width -= 2;
            out = ReadDigits(width);
            return true;  // "0x" alone reads as 0
        }
        const std::size_t start = pos_;
        const int value = ReadDigits(width);
        if (pos_ == start) return false;
        out = value;
        return true;
    }

private:
    static bool IsSpace(char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
    }

    static int DigitValue(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    int ReadDigits(int width) {
        int value = 0;
        while (width > 0 && pos_ < text_.size() && DigitValue(text_[pos_]) >= 0) {
            value = value * 16 + DigitValue(text_[pos_]);
            ++pos_;
            --width;
        }
        return value;
    }

    std::string_view text_;
    std::size_t pos_ = 0;
};

constexpr const char* kNameRuleText = "QV-4172-TR3391B-DATE-TEXT.XX-VVVV-SSSS.hex";

}  // namespace

std::string_view FileNamePart(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool HasHexExtension(std::string_view name) {
    if (name.size() < 4) return false;
    const std::string_view ext = name.substr(name.size() - 4);
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
    return ext[0] == '.' && lower(ext[1]) == 'h' && lower(ext[2]) == 'e' && lower(ext[3]) == 'x';
}

bool ParseFirmwareFileName(std::string_view name, int& versionOut, int& sumOut, std::string* why) {
    versionOut = -1;
    sumOut = -1;
    name = FileNamePart(name);
    auto fail = [&](const std::string& reason) {
        if (why) *why = reason;
        return false;
    };
    if (name.find('\0') != std::string_view::npos) return fail("name contains a NUL character");
    if (!HasHexExtension(name)) return fail("name does not end in .hex");

    // The extension letters go, the dot stays: the pattern ends in the dot after SSSS.
    NameScanner scan(name.substr(0, name.size() - 3));
    int version = -1;
    const bool versionRead = scan.Literal(kFirmwareImageName) && scan.Literal("-") &&
                             scan.SkipNonEmptyUntil('-') && scan.Literal("-") &&
                             scan.SkipNonEmptyUntil('.') && scan.Literal(".") &&
                             scan.SkipNonEmptyUntil('-') && scan.Literal("-") && scan.Hex4(version);
    if (!versionRead) return fail(std::string("name does not follow ") + kNameRuleText);
    versionOut = version;
    int sum = -1;
    if (scan.Literal("-") && scan.Hex4(sum)) sumOut = sum;
    return true;
}

}  // namespace z472
