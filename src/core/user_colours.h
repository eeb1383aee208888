// The colour picker's user colour table: 16 entries named A..P, kept as text in
// "customDefineColor.txt", one line "Color<letter>=<six hex digits>" per entry. Colours are
// 24-bit values with red in bits 0..7, green 8..15 and blue 16..23 (ColorA=0000FF is red);
// -1 marks an empty entry.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace z472 {

// The colour a missing or unusable entry takes: A red, B orange, C yellow, D green, E blue,
// F cyan, G magenta, H white, I..P black. -1 for an index outside 0..15.
std::int32_t DefaultUserColour(int index);

// Reads one line of the file the way the program that wrote these files read it, with
// sscanf(line, "%[^=]=%X", name, &value):
// - the name is everything before the first '=' and must have at least one character, so a
//   line without '=' or starting with '=' does not scan;
// - after the '=' come, as %X reads them: optional white space, an optional sign ("-" negates
//   the value modulo 2^32), an optional "0x"/"0X" prefix (only when a hex digit follows it;
//   otherwise the "0" is the number, as strtoul reads it), then at least one hex digit; the
//   digits end at the first character that is not one, and nothing after them is checked;
// - a number whose value needs more than 32 bits does not scan (the C libraries disagree on
//   what such a number gives, wrapped or clamped; neither is a colour the user wrote).
// Returns false when the line does not scan.
bool ScanUserColourLine(std::string_view line, std::string_view& name, std::uint32_t& value);

// The value a line gives entry `index`: the scanned value when the line scans, its name is
// "Color" followed by the entry's letter (exactly, case-sensitive) and the value is a 24-bit
// colour; -1 otherwise. Values above 0xFFFFFF (also -1 and every negative number) are no
// colour of this program and fall back to the entry's default like any unusable line.
std::int32_t UserColourFromLine(std::string_view line, int index);

class UserColourTable {
public:
    static constexpr int kEntries = 16;
    static constexpr std::int32_t kEmpty = -1;
    static constexpr const char* kFileName = "customDefineColor.txt";
    // The file holds 16 short lines; anything much larger is not this file, is not read and
    // gives every entry its default.
    static constexpr std::size_t kMaxFileBytes = 64 * 1024;

    // Every entry empty.
    UserColourTable();

    // Sets entry 0..15 (and with it its line); other indexes are ignored.
    void SetUserColour(int index, std::int32_t colour);
    // The entry's colour; 0 for an empty entry and for an index outside 0..15.
    std::int32_t GetUserColour(int index) const;
    // The entry as stored, kEmpty included; kEmpty for an index outside 0..15.
    std::int32_t entry(int index) const;

    // Line `index` (0..15) of the text form: "Color%c=%06X" with the entry's letter and value
    // (an empty entry is written FFFFFFFF, which reads back as empty and so as the default).
    std::string line(int index) const;
    // The 16 lines, entry A first.
    std::vector<std::string> lines() const;

    // Fills the table from the text of the file: line j (LF, CRLF or CR line ends; a UTF-8
    // byte-order mark at the start is skipped) gives entry j; a missing or unusable line gives
    // the entry's default. Lines after the 16th are ignored. Returns how many entries took
    // their default.
    int LoadUserColoursFromText(std::string_view text);
    // Reads the file at `path` (at most kMaxFileBytes) into the table. A missing, unreadable
    // or oversized file gives every entry its default and returns false with the reason.
    bool LoadUserColours(const std::string& path, std::string* why = nullptr);

    enum class OpenOutcome {
        Loaded,      // every entry came from the file
        Missing,     // no file: every entry has its default
        Damaged,     // some entry took its default: the file was kept aside as ".bad"
        Unreadable,  // the file exists but cannot be read: defaults, the file left alone
    };
    // LoadUserColours for the colour picker: a file that exists but gave any entry its
    // default (a missing, unusable or wrong-letter line, or a file too large to be this one)
    // is first kept aside as <path>.bad, so that writing the table back never destroys what
    // the user had. `why` (when given) says what was wrong.
    OpenOutcome OpenUserColours(const std::string& path, std::string* why = nullptr);

    // The 16 lines, each ended by "\r\n" as the Windows program wrote them (every reader of
    // the file accepts both line ends).
    std::string UserColoursText() const;
    // Replaces the file atomically with UserColoursText(). On failure the old file is kept and
    // `why` says what failed.
    bool SaveUserColours(const std::string& path, std::string* why = nullptr) const;

    bool operator==(const UserColourTable&) const = default;

private:
    std::array<std::int32_t, kEntries> entries_;
};

}  // namespace z472
