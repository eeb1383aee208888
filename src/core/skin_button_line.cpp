#include "core/skin_button_line.h"

#include <algorithm>
#include <climits>
#include <cstdint>

namespace z472 {
namespace {

// Reads the text the way scanf reads a C string: up to the first NUL.
class Scanner {
public:
    explicit Scanner(std::string_view text) : text_(text.substr(0, text.find('\0'))) {}

    bool atEnd() const { return pos_ >= text_.size(); }

    // "%[^,]": one or more characters that are not a comma.
    bool readUntilComma(std::string& out) {
        return readWhile(out, [](char c) { return c != ','; });
    }

    // "%[^0-9]": one or more characters that are not decimal digits.
    bool readNonDigits(std::string& out) {
        return readWhile(out, [](char c) { return !IsDigit(c); });
    }

    // A literal character of the pattern: must come next, without blanks before it.
    bool literal(char c) {
        if (atEnd() || text_[pos_] != c) return false;
        ++pos_;
        return true;
    }

    // "%d": blanks, an optional sign, then at least one digit. Values outside int saturate.
    bool readInt(int& out) {
        std::size_t p = pos_;
        while (p < text_.size() && IsBlank(text_[p])) ++p;
        bool negative = false;
        if (p < text_.size() && (text_[p] == '+' || text_[p] == '-')) negative = text_[p++] == '-';
        if (p >= text_.size() || !IsDigit(text_[p])) return false;
        std::int64_t value = 0;
        for (; p < text_.size() && IsDigit(text_[p]); ++p)
            value =
                std::min<std::int64_t>(value * 10 + (text_[p] - '0'), std::int64_t{INT_MAX} + 1);
        if (negative) value = -value;
        out = static_cast<int>(std::clamp<std::int64_t>(value, INT_MIN, INT_MAX));
        pos_ = p;
        return true;
    }

private:
    static bool IsDigit(char c) { return c >= '0' && c <= '9'; }
    // The C locale's white space, which %d skips.
    static bool IsBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

    template <typename Pred>
    bool readWhile(std::string& out, Pred pred) {
        const std::size_t start = pos_;
        while (pos_ < text_.size() && pred(text_[pos_])) ++pos_;
        out.assign(text_.substr(start, pos_ - start));
        return pos_ > start;
    }

    std::string_view text_;
    std::size_t pos_ = 0;
};

}  // namespace

SkinButtonFields ScanSkinButtonFields(std::string_view value) {
    SkinButtonFields f;
    Scanner s(value);
    if (!s.readUntilComma(f.name)) return f;
    f.scanned = 1;
    if (!s.literal(',') || !s.readNonDigits(f.flags)) {
        f.tooLong = f.name.size() > SkinButtonFields::kMaxTextChars;
        return f;
    }
    f.scanned = 2;
    f.tooLong = f.name.size() > SkinButtonFields::kMaxTextChars ||
                f.flags.size() > SkinButtonFields::kMaxTextChars;
    int* numbers[] = {&f.x, &f.y, &f.w, &f.h, &f.e1, &f.e2, &f.e3, &f.e4};
    for (std::size_t i = 0; i < std::size(numbers); ++i) {
        if (i > 0 && !s.literal(',')) break;
        if (!s.readInt(*numbers[i])) break;
        ++f.scanned;
    }
    return f;
}

std::optional<SkinButtonDefinition> ParseSkinButtonLine(std::string_view value, int offsetX,
                                                        int offsetY, int pictureWidth,
                                                        int pictureHeight) {
    const SkinButtonFields f = ScanSkinButtonFields(value);
    if (f.name.empty() || f.tooLong || f.w <= 0 || f.h <= 0) return std::nullopt;
    if (pictureWidth <= 0 || pictureHeight <= 0) return std::nullopt;

    // 64-bit sums: a file's numbers may be anything an int holds.
    const std::int64_t left = std::int64_t{f.x} + offsetX;
    const std::int64_t top = std::int64_t{f.y} + offsetY;
    std::int64_t right = left + f.w;
    std::int64_t bottom = top + f.h;
    if (right >= pictureWidth) right = pictureWidth - 1;
    if (bottom >= pictureHeight) bottom = pictureHeight - 1;
    // Whatever lies left of or above the picture can neither be drawn nor clicked.
    const std::int64_t clippedLeft = std::max<std::int64_t>(left, 0);
    const std::int64_t clippedTop = std::max<std::int64_t>(top, 0);
    if (clippedLeft >= right || clippedTop >= bottom) return std::nullopt;

    SkinButtonDefinition d;
    d.name = f.name;
    d.once = f.flags.find("ONCE,") != std::string::npos;
    d.rect = {static_cast<int>(clippedLeft), static_cast<int>(clippedTop), static_cast<int>(right),
              static_cast<int>(bottom)};
    d.textRect = d.rect;
    const SkinRect& r = d.rect;

    if (f.e1 == SkinButtonFields::kAbsent) return d;
    if (f.e3 < 0 && f.e4 < 0) {
        // A slant: E1 shifts the left edge at the top row, E2 (or E1 again) the right edge.
        d.skewLeft = f.e1;
        d.skewRight = f.e2 == SkinButtonFields::kAbsent ? f.e1 : f.e2;
        // The caption keeps clear of the slanted edges; a shift wider than the button
        // leaves an empty text rectangle rather than an inverted one.
        if (d.skewLeft > 0)
            d.textRect.left = static_cast<int>(
                std::min<std::int64_t>(std::int64_t{r.left} + d.skewLeft, r.right));
        if (d.skewRight < 0)
            d.textRect.right = static_cast<int>(
                std::max<std::int64_t>(std::int64_t{r.right} + d.skewRight, d.textRect.left));
        return d;
    }
    // A text rectangle: left E1, top E2, width E3, height E4, already in final coordinates.
    if (f.e3 > 0 && f.e1 >= r.left && std::int64_t{f.e1} + f.e3 <= r.right) {
        d.textRect.left = f.e1;
        d.textRect.right = f.e1 + f.e3;
    }
    if (f.e4 > 0 && f.e2 >= r.top && std::int64_t{f.e2} + f.e4 <= r.bottom) {
        d.textRect.top = f.e2;
        d.textRect.bottom = f.e2 + f.e4;
    }
    return d;
}

std::optional<std::uint32_t> ParseSkinColourTriple(std::string_view value) {
    Scanner s(value);
    int channel[3] = {};
    for (int i = 0; i < 3; ++i) {
        if (i > 0 && !s.literal(',')) return std::nullopt;
        if (!s.readInt(channel[i]) || channel[i] < 0 || channel[i] > 255) return std::nullopt;
    }
    return static_cast<std::uint32_t>(channel[0]) | (static_cast<std::uint32_t>(channel[1]) << 8) |
           (static_cast<std::uint32_t>(channel[2]) << 16);
}

}  // namespace z472
