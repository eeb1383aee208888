// The values of a skin ini file that are more than a plain number: one [BUTTONPOS] button
// definition and the [SCREEN] TransparentColor triple. Both are read exactly as the Windows
// program read them with sscanf, so a skin file means the same thing on both systems:
//
//   NAME "," FLAGS X "," Y "," W "," H ["," E1 ["," E2 ["," E3 ["," E4]]]]
//
// scanned with "%[^,],%[^0-9]%d,%d,%d,%d,%d,%d,%d,%d". NAME runs up to the first comma;
// FLAGS is at least one character that is not a digit (so "A,,1,2,3,4" is the shortest
// definition, a minus sign before X belongs to FLAGS, and "A,1,2,3,4" defines nothing); a
// number may have blanks before it but its comma must follow it directly; scanning stops at
// the first mismatch and the fields after it keep their defaults.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace z472 {

// A rectangle of picture pixels; right and bottom are exclusive.
struct SkinRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    int width() const { return right - left; }
    int height() const { return bottom - top; }
    bool isEmpty() const { return right <= left || bottom <= top; }
    bool contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
    bool operator==(const SkinRect&) const = default;
};

// The ten fields of one definition as the scan pattern leaves them.
struct SkinButtonFields {
    static constexpr int kAbsent = -32768;  // E1, E2 not given
    static constexpr std::size_t kMaxTextChars = 259;

    std::string name;
    std::string flags;
    int x = 0, y = 0, w = 0, h = 0;
    int e1 = kAbsent, e2 = kAbsent, e3 = -1, e4 = -1;
    int scanned = 0;       // fields read before the first mismatch (0..10)
    bool tooLong = false;  // NAME or FLAGS longer than kMaxTextChars
};

// Scans one value. Numbers outside int saturate; a NUL ends the text as it ended the C
// string the Windows program scanned.
SkinButtonFields ScanSkinButtonFields(std::string_view value);

// One button as the skin creates it, in final picture coordinates.
struct SkinButtonDefinition {
    std::string name;
    SkinRect rect;      // the button rectangle (`IniRect`)
    SkinRect textRect;  // where the caption goes; always inside `rect`
    int skewLeft = 0;   // slant of the left and right edge at the top row
    int skewRight = 0;
    bool once = false;  // FLAGS contains "ONCE," (with case)
};

// Turns a [BUTTONPOS] value into a button on a picture of pictureWidth x pictureHeight
// pixels, with the file's OffsetX/OffsetY. nullopt when the value defines no button: empty
// NAME, NAME or FLAGS over 259 characters, W or H not above 0, or a rectangle that lies
// wholly outside the picture.
//
// The rectangle is (X + offsetX, Y + offsetY) to (X + offsetX + W, Y + offsetY + H); a right
// edge that reaches or passes the picture width is cut to width - 1 (not to the width), the
// bottom edge likewise to height - 1, and edges left of or above the picture are moved to 0,
// so every rectangle lies inside its picture. E1..E4 give either a slant (E1 given, E3 and E4
// negative) or a text rectangle in final coordinates (the offsets are not added), each of its
// two spans taken only when it lies within the button rectangle.
std::optional<SkinButtonDefinition> ParseSkinButtonLine(std::string_view value, int offsetX,
                                                        int offsetY, int pictureWidth,
                                                        int pictureHeight);

// The [SCREEN] TransparentColor value "%d,%d,%d": red, green and blue, each 0..255, as the
// colour red + green x 256 + blue x 65536. nullopt for fewer than three numbers or a number
// outside 0..255 (the key is then ignored). Text after the third number is ignored.
std::optional<std::uint32_t> ParseSkinColourTriple(std::string_view value);

}  // namespace z472
