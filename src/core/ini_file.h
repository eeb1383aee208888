// Windows private-profile ini files, as the configuration files and the skin files use
// them: "[Section]" lines and "key=value" lines; section and key names compare without
// case; values are kept verbatim (only the blanks around them are dropped); the first of
// two equal keys wins; lines that are neither are kept but ignored. Writing one key keeps
// every other line of the file exactly as it was, including its line ending.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace z472 {

class IniFile {
public:
    // Files larger than this are not read: no configuration or skin file comes close.
    static constexpr std::size_t kMaxFileBytes = 8u << 20;

    IniFile() = default;

    // Parses text (UTF-8, with or without a byte-order mark; UTF-16LE with its mark is
    // converted). Never fails: anything that is not a section or key line is kept as is.
    static IniFile Parse(std::string_view text);

    // Loads a file. Returns nullopt when the file is missing, unreadable or too large
    // (`why` says which).
    static std::optional<IniFile> Load(const std::string& path, std::string* why = nullptr);

    // The value of a key, or nullopt when the section or key does not exist.
    std::optional<std::string> value(std::string_view section, std::string_view key) const;

    bool hasSection(std::string_view section) const;
    // Names of the sections in file order (the first of equal names only).
    std::vector<std::string> sections() const;
    // Key names of a section in file order, each once.
    std::vector<std::string> keys(std::string_view section) const;
    // (key, value) pairs of a section in file order, each key once.
    std::vector<std::pair<std::string, std::string>> entries(std::string_view section) const;

    // Sets a key: replaces the value on the key's line, or adds the line at the end of the
    // section, or adds the section at the end of the file.
    void setValue(std::string_view section, std::string_view key, std::string_view value);

    // The file text with every untouched line as it was read.
    std::string text() const;

    // Writes the text atomically (UTF-16LE files stay UTF-16LE).
    [[nodiscard]] bool save(const std::string& path, std::string* why = nullptr) const;

private:
    struct Line {
        std::string text;    // the line without its ending
        std::string ending;  // "\r\n", "\n", "\r" or "" for a last line without one
    };
    // Index of the section's header line, or npos.
    std::size_t findSection(std::string_view section) const;
    // Index of the key's line inside the section starting after `header`, or npos.
    std::size_t findKey(std::size_t header, std::string_view key) const;
    std::string newLineEnding() const;

    std::vector<Line> lines_;
    bool utf8Bom_ = false;
    bool utf16_ = false;
};

// Reads an integer key. A missing file gives `def` and is not created; an empty or missing
// key gives `def` and writes it into the file; text that is not a number gives `def`.
// With `hex` the text is read as hexadecimal digits.
int ReadIniInt(const std::string& file, std::string_view section, std::string_view key, int def,
               bool hex);

// Writes an integer key ("%04X" when hex, else decimal), creating the file when needed.
bool WriteIniInt(const std::string& file, std::string_view section, std::string_view key,
                 int value, bool hex);

// The integer a text holds: optional sign, then decimal digits, or "0x"/"$" and hexadecimal
// digits. nullopt for anything else or a value outside int.
std::optional<int> ParseIniInteger(std::string_view text);

}  // namespace z472
