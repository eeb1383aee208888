/*
 * Reads and rewrites ini files while keeping every line as it was written. Parse splits the text
 * into lines that each keep their own ending, and every lookup re-reads section headers and key
 * lines from those stored lines. Section and key names match without regard to ASCII case, and the
 * first match wins. setValue edits a line in place or inserts new lines, and text and save write
 * the lines back with the byte-order mark or UTF-16 encoding the file was read with. ReadIniInt
 * and WriteIniInt build on Load and save to read and write single integer settings.
 */
#include "core/ini_file.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "core/file_io.h"
#include "core/utf16.h"

namespace z472 {
namespace {

constexpr std::string_view kBlanks = " \t";

// Only spaces and tabs count as blanks. A string made only of blanks gives an empty view.
std::string_view Trim(std::string_view s) {
    const auto first = s.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) return {};
    const auto last = s.find_last_not_of(kBlanks);
    return s.substr(first, last - first + 1);
}

// Only ASCII letters fold, so the bytes of multi-byte UTF-8 characters must match exactly.
bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; };
        if (lower(static_cast<unsigned char>(a[i])) != lower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

// "[name]" → name (blanks inside the brackets dropped); anything else → nullopt.
std::optional<std::string_view> SectionName(std::string_view line) {
    const std::string_view t = Trim(line);
    if (t.size() < 2 || t.front() != '[') return std::nullopt;
    const auto close = t.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    // Text after the closing bracket is ignored, so "[Main] ; note" gives "Main". "[]" gives an
    // empty name.
    return Trim(t.substr(1, close - 1));
}

// "key=value" → (key, value) with blanks around both dropped; a line without "=" or with
// an empty key is no key line.
std::optional<std::pair<std::string_view, std::string_view>> KeyValue(std::string_view line) {
    // The first "=" splits the line, so "a=b=c" gives key "a" and value "b=c".
    const auto eq = line.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    const std::string_view key = Trim(line.substr(0, eq));
    if (key.empty()) return std::nullopt;
    return std::make_pair(key, Trim(line.substr(eq + 1)));
}

}  // namespace

IniFile IniFile::Parse(std::string_view text) {
    IniFile ini;
    std::string converted;
    // FF FE marks UTF-16 little-endian: each byte pair forms one code unit, low byte first, and an
    // odd trailing byte is dropped.
    if (text.size() >= 2 && static_cast<unsigned char>(text[0]) == 0xFF &&
        static_cast<unsigned char>(text[1]) == 0xFE) {
        std::u16string wide;
        for (std::size_t i = 2; i + 1 < text.size(); i += 2)
            wide += static_cast<char16_t>(static_cast<unsigned char>(text[i]) |
                                          (static_cast<unsigned char>(text[i + 1]) << 8));
        converted = Utf16ToUtf8(wide);
        text = converted;
        // Remembered so that save writes the file back in UTF-16.
        ini.utf16_ = true;
    } else if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") {
        text.remove_prefix(3);
        ini.utf8Bom_ = true;
    }
    std::size_t pos = 0;
    while (pos < text.size()) {
        // "\r\n" is one ending, and a lone "\r" or "\n" each end a line. For example, "a\r\n\nb"
        // gives "a" with "\r\n", "" with "\n" and "b" with no ending. Empty input gives no lines.
        const auto end = text.find_first_of("\r\n", pos);
        Line line;
        if (end == std::string_view::npos) {
            line.text = std::string(text.substr(pos));
            pos = text.size();
        } else {
            line.text = std::string(text.substr(pos, end - pos));
            const bool crlf = text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n';
            line.ending = crlf ? "\r\n" : std::string(1, text[end]);
            pos = end + line.ending.size();
        }
        ini.lines_.push_back(std::move(line));
    }
    return ini;
}

std::optional<IniFile> IniFile::Load(const std::string& path, std::string* why) {
    FileContents file = ReadFileLimited(path, kMaxFileBytes);
    if (file.status != ReadStatus::Ok) {
        if (why) *why = file.error;
        return std::nullopt;
    }
    return Parse(std::string_view(reinterpret_cast<const char*>(file.bytes.data()),
                                  file.bytes.size()));
}

// Returns npos when no header matches. Only the first section with a matching name is ever
// searched by value, entries and setValue.
std::size_t IniFile::findSection(std::string_view section) const {
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const auto name = SectionName(lines_[i].text);
        if (name && EqualNoCase(*name, section)) return i;
    }
    return std::string::npos;
}

// The scan stops at the next header, so a key in a later section of the same name is not found.
std::size_t IniFile::findKey(std::size_t header, std::string_view key) const {
    for (std::size_t i = header + 1; i < lines_.size(); ++i) {
        if (SectionName(lines_[i].text)) break;
        const auto kv = KeyValue(lines_[i].text);
        if (kv && EqualNoCase(kv->first, key)) return i;
    }
    return std::string::npos;
}

std::optional<std::string> IniFile::value(std::string_view section, std::string_view key) const {
    const std::size_t header = findSection(section);
    if (header == std::string::npos) return std::nullopt;
    const std::size_t line = findKey(header, key);
    if (line == std::string::npos) return std::nullopt;
    // KeyValue cannot fail here, because findKey only returns lines it accepted as key lines.
    return std::string(KeyValue(lines_[line].text)->second);
}

bool IniFile::hasSection(std::string_view section) const {
    return findSection(section) != std::string::npos;
}

std::vector<std::string> IniFile::sections() const {
    std::vector<std::string> names;
    for (const Line& line : lines_) {
        const auto name = SectionName(line.text);
        if (!name) continue;
        bool seen = false;
        // Duplicate names collapse case-insensitively, and the first spelling is kept.
        for (const auto& n : names) seen = seen || EqualNoCase(n, *name);
        if (!seen) names.emplace_back(*name);
    }
    return names;
}

std::vector<std::pair<std::string, std::string>> IniFile::entries(std::string_view section) const {
    std::vector<std::pair<std::string, std::string>> result;
    const std::size_t header = findSection(section);
    if (header == std::string::npos) return result;
    for (std::size_t i = header + 1; i < lines_.size(); ++i) {
        if (SectionName(lines_[i].text)) break;
        const auto kv = KeyValue(lines_[i].text);
        if (!kv) continue;
        bool seen = false;
        // Of duplicate keys the first one wins, which matches what value returns.
        for (const auto& e : result) seen = seen || EqualNoCase(e.first, kv->first);
        if (!seen) result.emplace_back(std::string(kv->first), std::string(kv->second));
    }
    return result;
}

std::vector<std::string> IniFile::keys(std::string_view section) const {
    std::vector<std::string> names;
    for (auto& e : entries(section)) names.push_back(std::move(e.first));
    return names;
}

// The first ending found is used. A file with no terminated line gets "\r\n".
std::string IniFile::newLineEnding() const {
    for (const Line& line : lines_)
        if (!line.ending.empty()) return line.ending;
    return "\r\n";  // what Windows-made ini files use
}

void IniFile::setValue(std::string_view section, std::string_view key, std::string_view value) {
    const std::string eol = newLineEnding();
    const std::string newLine = std::string(key) + "=" + std::string(value);
    std::size_t header = findSection(section);
    if (header == std::string::npos) {
        // An unterminated last line gets an ending so that the new header starts on its own line.
        if (!lines_.empty() && lines_.back().ending.empty()) {
            if (lines_.back().text.empty()) lines_.pop_back();  // a trailing empty remainder
            else lines_.back().ending = eol;
        }
        lines_.push_back({"[" + std::string(section) + "]", eol});
        lines_.push_back({newLine, eol});
        return;
    }
    const std::size_t existing = findKey(header, key);
    if (existing != std::string::npos) {
        // Keep the key as it was written and what stood before the "=".
        std::string& text = lines_[existing].text;
        // The text up to and including the "=" is kept, so "Speed = 3" set to 5 becomes "Speed
        // =5". The find cannot fail, because findKey only returns key lines.
        text = text.substr(0, text.find('=') + 1) + std::string(value);
        return;
    }
    // After the section's last key line (blank lines and foreign lines before the next
    // section stay where they are).
    std::size_t insertAt = header + 1;
    // For example, with the header at 0, keys at 1 and 2, a blank line at 3 and the next header at
    // 4, insertAt is 3. A section with no key lines gets the key right after its header.
    for (std::size_t i = header + 1; i < lines_.size(); ++i) {
        if (SectionName(lines_[i].text)) break;
        if (KeyValue(lines_[i].text)) insertAt = i + 1;
    }
    // Without this, a new last line would join an unterminated line before it.
    if (insertAt == lines_.size() && !lines_.empty() && lines_.back().ending.empty())
        lines_.back().ending = eol;
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(insertAt), Line{newLine, eol});
}

std::string IniFile::text() const {
    std::string out;
    // Only the UTF-8 mark is written here; the UTF-16 mark is added by save.
    if (utf8Bom_) out = "\xEF\xBB\xBF";
    for (const Line& line : lines_) out += line.text + line.ending;
    return out;
}

bool IniFile::save(const std::string& path, std::string* why) const {
    std::string bytes = text();
    // Re-encodes the text low byte first, the same order Parse reads.
    if (utf16_) {
        const std::u16string wide = Utf8ToUtf16(bytes);
        bytes = "\xFF\xFE";
        for (char16_t c : wide) {
            bytes += static_cast<char>(c & 0xFF);
            bytes += static_cast<char>(c >> 8);
        }
    }
    return SaveFileAtomic(
        path, ByteSpan(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), why);
}

// The value is an optional sign, then "0x", "0X" or "$" for hexadecimal, otherwise decimal, with
// no blanks allowed. A prefix needs at least one character after it: "0x" alone falls to decimal
// and fails on the "x".
std::optional<int> ParseIniInteger(std::string_view text) {
    std::string_view t = text;
    bool negative = false;
    if (!t.empty() && (t[0] == '+' || t[0] == '-')) {
        negative = t[0] == '-';
        t.remove_prefix(1);
    }
    int base = 10;
    if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
        base = 16;
        t.remove_prefix(2);
    } else if (t.size() > 1 && t[0] == '$') {
        base = 16;
        t.remove_prefix(1);
    }
    if (t.empty()) return std::nullopt;
    long long value = 0;
    for (char c : t) {
        int digit;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        else return std::nullopt;
        value = value * base + digit;
        // Checked after every digit, so the long long never overflows. Larger decimal text fails
        // here, and decimal values above INT_MAX fail at the range check below.
        if (value > 0xFFFFFFFFLL) return std::nullopt;
    }
    if (base == 16) {
        // Hexadecimal text names a 32-bit pattern: FFFFFFFF is -1, as the Windows program
        // read it.
        const auto bits = static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
        if (!negative) return bits;
        if (bits == INT_MIN) return std::nullopt;
        return -bits;
    }
    if (negative) value = -value;
    // "-2147483648" is accepted: 2147483648 is negated to INT_MIN before the check.
    if (value > INT_MAX || value < INT_MIN) return std::nullopt;
    return static_cast<int>(value);
}

int ReadIniInt(const std::string& file, std::string_view section, std::string_view key, int def,
               bool hex) {
    // A file that exists but lacks the key, or holds an empty value, gets the default written into
    // it below.
    if (!FileExists(file)) return def;  // reading never creates the file
    std::optional<IniFile> ini = IniFile::Load(file);
    if (!ini) return def;
    const std::optional<std::string> text = ini->value(section, key);
    if (!text || text->empty()) {
        WriteIniInt(file, section, key, def, hex);
        return def;
    }
    // With hex, a stored "00FF" reads as 255. A stored value that already carries "0x" becomes
    // "0x0x..." and fails, giving def.
    const std::optional<int> value = ParseIniInteger(hex ? "0x" + *text : *text);
    return value ? *value : def;
}

bool WriteIniInt(const std::string& file, std::string_view section, std::string_view key,
                 int value, bool hex) {
    std::string why;
    std::optional<IniFile> ini = IniFile::Load(file, &why);
    // Load fails both for a missing file and for one it cannot read, and FileExists tells the two
    // apart.
    if (!ini) {
        // Only a missing file is started afresh; an unreadable or oversized one is left alone.
        if (FileExists(file)) return false;
        ini = IniFile();
    }
    char buf[16];
    // A value of 255 is written as "00FF" and -1 as "FFFFFFFF", which ParseIniInteger reads back
    // as -1. Sixteen bytes hold any int printed with "%d".
    if (hex) std::snprintf(buf, sizeof buf, "%04X", static_cast<unsigned>(value));
    else std::snprintf(buf, sizeof buf, "%d", value);
    ini->setValue(section, key, buf);
    return ini->save(file);
}

}  // namespace z472
