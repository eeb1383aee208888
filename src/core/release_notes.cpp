/*
 * Finds one file's notes in one language inside the version information text. Lines splits the
 * text into views of the caller's text. NotesIn walks those views to the file's entry, then to the
 * language's line, and joins the lines that follow. ReleaseNotes asks again for "EN" when that
 * comes back empty.
 */
#include "core/release_notes.h"

#include <vector>

namespace z472 {
namespace {

// A final newline adds no empty last line: "a\r\nb\n" gives {"a", "b"}.
std::vector<std::string_view> Lines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (nl == std::string_view::npos) break;
        text.remove_prefix(nl + 1);
    }
    return lines;
}

bool StartsWith(std::string_view s, char c) {
    return !s.empty() && s.front() == c;
}

std::string NotesIn(const std::vector<std::string_view>& lines, std::string_view fileName,
                    std::string_view code) {
    if (fileName.empty() || code.empty()) return {};
    const std::string entry = "[" + std::string(fileName) + "]";
    const std::string language = "<" + std::string(code) + ">";
    std::size_t i = 0;
    while (i < lines.size() &&
           !(StartsWith(lines[i], '[') && lines[i].find(entry) != std::string_view::npos))
        ++i;
    if (i == lines.size()) return {};
    // The language's line inside the entry (the entry ends at the next "[" line).
    for (++i; i < lines.size() && !StartsWith(lines[i], '['); ++i)
        if (lines[i].find(language) != std::string_view::npos) break;
    // This is reached only by running off the text or hitting the next entry, so the file has no
    // line for this language.
    if (i >= lines.size() || StartsWith(lines[i], '[')) return {};
    std::size_t first = i + 1, end = first;
    while (end < lines.size() && !StartsWith(lines[end], '[') && !StartsWith(lines[end], '<'))
        ++end;
    while (first < end && lines[first].empty()) ++first;
    while (end > first && lines[end - 1].empty()) --end;
    std::string notes;
    for (std::size_t k = first; k < end; ++k) {
        if (k > first) notes += '\n';
        notes += lines[k];
    }
    return notes;
}

}  // namespace

std::string ReleaseNotes(std::string_view versionInformation, std::string_view fileName,
                         std::string_view languageCode) {
    const std::vector<std::string_view> lines = Lines(versionInformation);
    std::string notes = NotesIn(lines, fileName, languageCode);
    // The fallback also happens when the language line exists but holds only blank lines, or when
    // languageCode is empty, since NotesIn returns empty for both.
    if (notes.empty() && languageCode != "EN") notes = NotesIn(lines, fileName, "EN");
    return notes;
}

}  // namespace z472
