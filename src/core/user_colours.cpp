/*
 * Keeps the picker's 16 user colours in memory and converts them to and from the text file.
 * Loading drops a UTF-8 byte-order mark and splits off at most 16 lines. Line j goes through
 * ScanUserColourLine and then UserColourFromLine, which checks the name and the range for entry j.
 * An unusable or absent line falls back to DefaultUserColour, and these fallbacks are counted.
 * OpenUserColours uses that count to decide whether the file is kept aside before anything is
 * written back. Saving joins the output of line() with CRLF and hands the bytes to SaveFileAtomic.
 */
#include "core/user_colours.h"

#include <cstdio>

#include "core/bytes.h"
#include "core/file_io.h"

namespace z472 {
namespace {

// Indexed by entry number. Every value lies within 0..kMaxColour, so a defaulted entry never
// equals kEmpty and is written back as six hex digits.
constexpr std::int32_t kDefaults[UserColourTable::kEntries] = {
    0x0000FF,                       // A red
    0x007FFF,                       // B orange
    0x00FFFF,                       // C yellow
    0x00FF00,                       // D green
    0xFF0000,                       // E blue
    0xFFFF00,                       // F cyan
    0xFF00FF,                       // G magenta
    0xFFFFFF,                       // H white
    0,        0, 0, 0, 0, 0, 0, 0,  // I..P black
};

// Scanned values above this are refused. For example, "-1" wraps to 0xFFFFFFFF and so falls back
// to the default.
constexpr std::uint32_t kMaxColour = 0xFFFFFF;

// This 0..15 range is shared by every accessor. Outside it, readers give kEmpty (GetUserColour
// gives 0) and SetUserColour does nothing.
bool IsValidIndex(int index) {
    return index >= 0 && index < UserColourTable::kEntries;
}

// Only called after IsValidIndex, so the letter stays within 'A'..'P'.
char EntryLetter(int index) {
    return static_cast<char>('A' + index);
}

// isspace of the C locale, which is what scanf skips before a number.
bool IsScanSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The -1 result does two jobs: it ends the digit run and it decides whether a "0x" prefix counts.
int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Splits off the first `maxLines` lines; a line ends at LF, CRLF or CR, and a final line end
// does not start another (empty) line.
std::vector<std::string_view> FirstLines(std::string_view text, std::size_t maxLines) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    // The loop stops at the end of the text, so a trailing line end adds no empty line and empty
    // text gives no lines. A blank line in the middle still gives an empty view: "a\n\nb" yields
    // "a", "", "b".
    while (start < text.size() && lines.size() < maxLines) {
        std::size_t end = start;
        while (end < text.size() && text[end] != '\n' && text[end] != '\r') ++end;
        lines.push_back(text.substr(start, end - start));
        // CR followed by LF is one line end, and a lone CR also ends a line. So "a\r\nb\rc" gives
        // "a", "b", "c".
        if (end < text.size() && text[end] == '\r') {
            ++end;
            if (end < text.size() && text[end] == '\n') ++end;
        } else if (end < text.size()) {
            ++end;  // '\n'
        }
        start = end;
    }
    return lines;
}

}  // namespace

std::int32_t DefaultUserColour(int index) {
    return IsValidIndex(index) ? kDefaults[index] : UserColourTable::kEmpty;
}

bool ScanUserColourLine(std::string_view line, std::string_view& name, std::uint32_t& value) {
    const std::size_t eq = line.find('=');
    // An '=' at position 0 would give an empty name.
    if (eq == std::string_view::npos || eq == 0) return false;
    std::size_t i = eq + 1;
    while (i < line.size() && IsScanSpace(line[i])) ++i;
    bool negative = false;
    if (i < line.size() && (line[i] == '+' || line[i] == '-')) {
        negative = line[i] == '-';
        ++i;
    }
    // The i + 2 bound guarantees that line[i + 2] exists. For "0x" alone or "0xg" the prefix is
    // not skipped, so the '0' is read as the digit and the value is 0.
    if (i + 2 < line.size() && line[i] == '0' && (line[i + 1] == 'x' || line[i + 1] == 'X') &&
        HexDigitValue(line[i + 2]) >= 0)
        i += 2;
    std::uint64_t number = 0;
    std::size_t digits = 0;
    // When a non-digit breaks the loop, the increment does not run, so `digits` counts exactly the
    // hex digits consumed.
    for (; i < line.size(); ++i, ++digits) {
        const int d = HexDigitValue(line[i]);
        if (d < 0) break;
        number = number * 16 + static_cast<std::uint64_t>(d);
        // The check runs after every digit, so `number` never grows beyond what 64 bits hold.
        // Leading zeros cost nothing: "000000FF" scans as 0xFF, but "100000000" (nine significant
        // digits) is refused.
        if (number > 0xFFFFFFFFull) return false;
    }
    if (digits == 0) return false;
    auto v = static_cast<std::uint32_t>(number);
    // Negation wraps modulo 2^32.
    if (negative) v = 0u - v;
    // The outputs are written only on success, so on false the caller's `name` and `value` keep
    // what they held.
    name = line.substr(0, eq);
    value = v;
    return true;
}

std::int32_t UserColourFromLine(std::string_view line, int index) {
    if (!IsValidIndex(index)) return UserColourTable::kEmpty;
    std::string_view name;
    std::uint32_t value = 0;
    if (!ScanUserColourLine(line, name, value)) return UserColourTable::kEmpty;
    // The array has no terminator, so the comparison below has exact length 6. For index 2 it
    // expects "ColorC"; "colorC" fails, and so does "ColorC =..." because the space belongs to the
    // name.
    const char expected[] = {'C', 'o', 'l', 'o', 'r', EntryLetter(index)};
    if (name != std::string_view(expected, sizeof expected)) return UserColourTable::kEmpty;
    // After this check the value fits std::int32_t, so the cast below keeps it unchanged.
    if (value > kMaxColour) return UserColourTable::kEmpty;
    return static_cast<std::int32_t>(value);
}

UserColourTable::UserColourTable() {
    // A fresh table reports every entry as kEmpty until something loads or sets it.
    entries_.fill(kEmpty);
}

void UserColourTable::SetUserColour(int index, std::int32_t colour) {
    if (IsValidIndex(index)) entries_[static_cast<std::size_t>(index)] = colour;
}

std::int32_t UserColourTable::GetUserColour(int index) const {
    const std::int32_t value = entry(index);
    // An empty entry reads as 0, which is black.
    return value == kEmpty ? 0 : value;
}

std::int32_t UserColourTable::entry(int index) const {
    return IsValidIndex(index) ? entries_[static_cast<std::size_t>(index)] : kEmpty;
}

std::string UserColourTable::line(int index) const {
    if (!IsValidIndex(index)) return {};
    char buf[32];
    // An empty entry casts to 0xFFFFFFFF and prints all eight digits ("ColorA=FFFFFFFF"). A stored
    // 0xFF0000 at index 4 prints "ColorE=FF0000". The longest line is 15 characters plus the NUL,
    // which fits in buf.
    std::snprintf(buf, sizeof buf, "Color%c=%06X", EntryLetter(index),
                  static_cast<unsigned>(entry(index)));
    return buf;
}

std::vector<std::string> UserColourTable::lines() const {
    std::vector<std::string> out;
    out.reserve(kEntries);
    for (int j = 0; j < kEntries; ++j) out.push_back(line(j));
    return out;
}

int UserColourTable::LoadUserColoursFromText(std::string_view text) {
    // The three bytes are UTF-8's encoding of U+FEFF, the byte-order mark.
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    const auto fileLines = FirstLines(text, kEntries);
    int defaulted = 0;
    for (int j = 0; j < kEntries; ++j) {
        const auto k = static_cast<std::size_t>(j);
        // Position decides the entry. A valid "ColorB=..." line standing in slot 0 fails the name
        // check and so gives entry A its default.
        std::int32_t value = k < fileLines.size() ? UserColourFromLine(fileLines[k], j) : kEmpty;
        if (value == kEmpty) {
            value = DefaultUserColour(j);
            ++defaulted;
        }
        SetUserColour(j, value);
    }
    return defaulted;
}

UserColourTable::OpenOutcome UserColourTable::OpenUserColours(const std::string& path,
                                                              std::string* why) {
    const FileContents file = ReadFileLimited(path, kMaxFileBytes);
    if (file.status == ReadStatus::Ok) {
        const int defaulted = LoadUserColoursFromText(
            std::string_view(reinterpret_cast<const char*>(file.bytes.data()), file.bytes.size()));
        // A readable but empty file gives 16 defaults, so it counts as Damaged rather than
        // Missing.
        if (defaulted == 0) return OpenOutcome::Loaded;
        // The count comes from LoadUserColoursFromText, which here is 1..16.
        if (why) *why = std::to_string(defaulted) + " of 16 colours unusable";
        KeepDamagedFile(path);
        return OpenOutcome::Damaged;
    }
    // Empty text finds no lines, which sets all 16 entries to their defaults before the outcome is
    // chosen.
    LoadUserColoursFromText({});
    if (why) *why = file.error;
    if (file.status == ReadStatus::Missing) return OpenOutcome::Missing;
    // Only an oversized file is kept aside. Any other read failure returns Unreadable and leaves
    // the file untouched.
    if (file.status == ReadStatus::TooLarge) {
        KeepDamagedFile(path);
        return OpenOutcome::Damaged;
    }
    return OpenOutcome::Unreadable;
}

bool UserColourTable::LoadUserColours(const std::string& path, std::string* why) {
    const FileContents file = ReadFileLimited(path, kMaxFileBytes);
    if (file.status != ReadStatus::Ok) {
        LoadUserColoursFromText({});
        if (why) *why = file.error;
        return false;
    }
    // Once the file is read, this returns true even when some lines fell back to defaults. Only a
    // read failure gives false.
    LoadUserColoursFromText(
        std::string_view(reinterpret_cast<const char*>(file.bytes.data()), file.bytes.size()));
    return true;
}

std::string UserColourTable::UserColoursText() const {
    std::string text;
    // Each line ends with CRLF, so 16 entries give 16 line ends, and the last one starts no new
    // entry when the file is read back.
    for (int j = 0; j < kEntries; ++j) text += line(j) + "\r\n";
    return text;
}

bool UserColourTable::SaveUserColours(const std::string& path, std::string* why) const {
    const std::string text = UserColoursText();
    return SaveFileAtomic(
        path, ByteSpan(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), why);
}

}  // namespace z472
