// Build-time generator of the UI text lists.
//
//   textgen OUTPUT.cpp ENGLISH.txt SIMPLIFIED_CHINESE.txt TRADITIONAL_CHINESE.txt
//
// Reads the three text sources (format described at the top of src/core/texts/en.txt),
// checks them — every id 0..284 exactly once, nothing beyond 284, valid UTF-8, only the
// documented escapes, no raw control characters — and writes OUTPUT.cpp with the three
// 570-entry lists as UTF-16 literals: entries 0..284 as written, entry 285 + n the UTF-7
// form of entry n. Every problem is reported as "file:line: message" and fails the build.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/texts/text_lists.h"
#include "core/texts/utf7.h"

namespace {

using z472::texts::kBaseTextCount;

constexpr std::size_t kMaxSourceBytes = 4u << 20;

struct Entry {
    bool present = false;
    int line = 0;
    std::u32string text;
};

struct Source {
    std::string path;
    std::vector<Entry> entries = std::vector<Entry>(kBaseTextCount);
};

class Reporter {
public:
    void error(const std::string& path, int line, const std::string& message) {
        if (line > 0) {
            std::fprintf(stderr, "%s:%d: %s\n", path.c_str(), line, message.c_str());
        } else {
            std::fprintf(stderr, "%s: %s\n", path.c_str(), message.c_str());
        }
        ++count_;
    }
    int count() const { return count_; }

private:
    int count_ = 0;
};

std::string CodePointName(char32_t c) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(c));
    return buf;
}

// Strict UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF. Returns the byte
// offset of the first bad sequence through `badAt`.
bool DecodeUtf8(std::string_view s, std::u32string& out, std::size_t& badAt) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto b0 = static_cast<unsigned char>(s[i]);
        std::size_t len;
        char32_t c;
        if (b0 < 0x80) {
            len = 1;
            c = b0;
        } else if (b0 >= 0xC2 && b0 <= 0xDF) {
            len = 2;
            c = b0 & 0x1F;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            len = 3;
            c = b0 & 0x0F;
        } else if (b0 >= 0xF0 && b0 <= 0xF4) {
            len = 4;
            c = b0 & 0x07;
        } else {
            badAt = i;
            return false;
        }
        if (i + len > s.size()) {
            badAt = i;
            return false;
        }
        for (std::size_t k = 1; k < len; ++k) {
            const auto b = static_cast<unsigned char>(s[i + k]);
            if ((b & 0xC0) != 0x80) {
                badAt = i;
                return false;
            }
            c = (c << 6) | (b & 0x3F);
        }
        static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
        if (c < kMin[len] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            badAt = i;
            return false;
        }
        out += c;
        i += len;
    }
    return true;
}

std::u16string ToUtf16(const std::u32string& text) {
    std::u16string out;
    for (char32_t c : text) {
        if (c >= 0x10000) {
            c -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (c >> 10));
            out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
    }
    return out;
}

bool IsControl(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

// Parses one "ID<TAB>TEXT" line into the source; reports what is wrong with it.
void ParseLine(std::string_view line, int lineNo, Source& source, Reporter& report) {
    std::size_t digits = 0;
    while (digits < line.size() && line[digits] >= '0' && line[digits] <= '9') ++digits;
    if (digits == 0 || digits >= line.size() || line[digits] != '\t') {
        report.error(source.path, lineNo, "expected the decimal id, one tab and the text");
        return;
    }
    if (digits > 1 && line[0] == '0') {
        report.error(source.path, lineNo, "the id has a leading zero");
        return;
    }
    if (digits > 6) {
        report.error(source.path, lineNo, "the id is beyond " + std::to_string(kBaseTextCount - 1));
        return;
    }
    const int id = std::stoi(std::string(line.substr(0, digits)));
    if (id >= kBaseTextCount) {
        report.error(source.path, lineNo,
                     "id " + std::to_string(id) + " is beyond " +
                         std::to_string(kBaseTextCount - 1) +
                         " (ids from 285 on are generated from ids 0..284)");
        return;
    }
    std::u32string raw;
    std::size_t badAt = 0;
    if (!DecodeUtf8(line.substr(digits + 1), raw, badAt)) {
        report.error(
            source.path, lineNo,
            "invalid UTF-8 at byte " + std::to_string(digits + 1 + badAt + 1) + " of the line");
        return;
    }
    std::u32string text;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        const char32_t c = raw[i];
        if (c == U'\\') {
            const char32_t next = i + 1 < raw.size() ? raw[i + 1] : 0;
            if (next == U't') {
                text += U'\t';
            } else if (next == U'n') {
                text += U'\n';
            } else if (next == U'\\') {
                text += U'\\';
            } else {
                report.error(source.path, lineNo,
                             "unknown escape (only \\t, \\n and \\\\ are defined; write a "
                             "backslash as \\\\)");
                return;
            }
            ++i;
        } else if (IsControl(c)) {
            report.error(source.path, lineNo,
                         "control character " + CodePointName(c) +
                             " in the text (write a tab as \\t, a line break as \\n)");
            return;
        } else {
            text += c;
        }
    }
    Entry& entry = source.entries[static_cast<std::size_t>(id)];
    if (entry.present) {
        report.error(
            source.path, lineNo,
            "id " + std::to_string(id) + " already given on line " + std::to_string(entry.line));
        return;
    }
    entry.present = true;
    entry.line = lineNo;
    entry.text = std::move(text);
}

void ParseSource(Source& source, Reporter& report) {
    std::ifstream in(source.path, std::ios::binary);
    if (!in) {
        report.error(source.path, 0, "cannot be read");
        return;
    }
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (content.size() > kMaxSourceBytes) {
        report.error(source.path, 0, "is larger than a text list can be");
        return;
    }
    std::string_view rest(content);
    if (rest.substr(0, 3) == "\xEF\xBB\xBF") rest.remove_prefix(3);
    int lineNo = 0;
    while (!rest.empty()) {
        ++lineNo;
        const std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        // A checkout with Windows line endings still reads the same.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line.front() == '#') continue;
        ParseLine(line, lineNo, source, report);
    }
    std::string missing;
    int missingCount = 0;
    for (int id = 0; id < kBaseTextCount; ++id) {
        if (source.entries[static_cast<std::size_t>(id)].present) continue;
        if (++missingCount <= 10) missing += (missing.empty() ? "" : ", ") + std::to_string(id);
    }
    if (missingCount > 0) {
        if (missingCount > 10) missing += ", ...";
        report.error(source.path, 0, std::to_string(missingCount) + " id(s) missing: " + missing);
    }
}

// A C++ UTF-16 literal for the text. Everything outside printable ASCII is written as a
// universal character name, so the generated file is plain ASCII whatever the compiler's
// source character set.
std::string Literal(const std::u32string& text) {
    std::string out = "u\"";
    for (const char32_t c : text) {
        char buf[16];
        if (c == U'"' || c == U'\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == U'\t') {
            out += "\\t";
        } else if (c == U'\n') {
            out += "\\n";
        } else if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else if (c < 0x10000) {
            std::snprintf(buf, sizeof buf, "\\u%04X", static_cast<unsigned>(c));
            out += buf;
        } else {
            std::snprintf(buf, sizeof buf, "\\U%08X", static_cast<unsigned>(c));
            out += buf;
        }
    }
    out += '"';
    return out;
}

void WriteList(std::ostringstream& out, const char* name, const Source& source, Reporter& report) {
    out << "const TextList " << name << " = {\n";
    for (int id = 0; id < kBaseTextCount; ++id) {
        out << "    /* " << id << " */ " << Literal(source.entries[id].text) << ",\n";
    }
    for (int id = 0; id < kBaseTextCount; ++id) {
        const std::u16string text = ToUtf16(source.entries[id].text);
        const std::string utf7 = z472::EncodeUtf7(text);
        if (z472::DecodeUtf7(utf7) != text) {
            report.error(source.path, source.entries[id].line,
                         "the UTF-7 form of this text does not read back to it");
        }
        std::u32string ascii(utf7.begin(), utf7.end());
        out << "    /* " << kBaseTextCount + id << " */ " << Literal(ascii) << ",\n";
    }
    out << "};\n";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr,
                     "usage: textgen OUTPUT.cpp ENGLISH.txt SIMPLIFIED_CHINESE.txt "
                     "TRADITIONAL_CHINESE.txt\n");
        return 2;
    }
    const std::string output = argv[1];
    Reporter report;
    Source sources[3];
    for (int i = 0; i < 3; ++i) {
        sources[i].path = argv[2 + i];
        ParseSource(sources[i], report);
    }
    if (report.count() > 0) return 1;

    std::ostringstream out;
    out << "// Generated by textgen from the UI text sources (src/core/texts/*.txt). Do not "
           "edit:\n// change the sources instead.\n"
        << "#include \"core/texts/text_lists.h\"\n\nnamespace z472::texts {\n\n";
    WriteList(out, "kEnglishTexts", sources[0], report);
    out << "\n";
    WriteList(out, "kSimplifiedChineseTexts", sources[1], report);
    out << "\n";
    WriteList(out, "kTraditionalChineseTexts", sources[2], report);
    out << "\n}  // namespace z472::texts\n";
    if (report.count() > 0) return 1;

    // Written beside the target and renamed over it, so a failed run never leaves a torn
    // file that the next build would take for up to date.
    const std::string temp = output + ".tmp";
    {
        std::ofstream file(temp, std::ios::binary | std::ios::trunc);
        file << out.str();
        file.flush();
        if (!file) {
            report.error(temp, 0, "cannot be written");
            return 1;
        }
    }
    if (std::rename(temp.c_str(), output.c_str()) != 0) {
        report.error(output, 0, "cannot be replaced");
        std::remove(temp.c_str());
        return 1;
    }
    return 0;
}
