#include "core/desktop_entry.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <system_error>
#include <utility>

#include "core/file_io.h"

namespace z472 {

namespace {

namespace fs = std::filesystem;

// A desktop entry is a few kilobytes; a larger file is not one (or is damaged).
constexpr std::size_t kMaxEntryBytes = 256 * 1024;
// Bounds on one search, so a folder full of files (or a link loop) costs a known time.
constexpr std::size_t kMaxEntriesPerSearch = 20000;
constexpr int kMaxFolderDepth = 6;
// A longer app_id is no program's id; it is not looked up at all.
constexpr std::size_t kMaxAppIdBytes = 255;

char AsciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return AsciiLower(x) == AsciiLower(y);
           });
}

std::string_view Trim(std::string_view s) {
    const auto isSpace = [](char c) { return c == ' ' || c == '\t'; };
    while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
    return s;
}

// The string escapes of desktop entry values. An unknown escape keeps its backslash, so the
// Exec line's own quoting (\" inside quotes) still sees it.
std::string UnescapeValue(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\\' || i + 1 == value.size()) {
            out += value[i];
            continue;
        }
        switch (value[++i]) {
            case 's':
                out += ' ';
                break;
            case 'n':
                out += '\n';
                break;
            case 't':
                out += '\t';
                break;
            case 'r':
                out += '\r';
                break;
            case '\\':
                out += '\\';
                break;
            default:
                out += '\\';
                out += value[i];
        }
    }
    return out;
}

// The words of an Exec value with quotes and escapes removed and field codes dropped.
std::optional<std::vector<std::string>> ExecWords(std::string_view exec) {
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    bool quoted = false;
    for (std::size_t i = 0; i < exec.size(); ++i) {
        const char c = exec[i];
        if (quoted) {
            if (c == '"') {
                quoted = false;
            } else if (c == '\\' && i + 1 < exec.size()) {
                word += exec[++i];
            } else {
                word += c;
            }
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            if (inWord) words.push_back(std::move(word));
            word.clear();
            inWord = false;
            continue;
        }
        inWord = true;
        if (c == '"') {
            quoted = true;
        } else if (c == '\\' && i + 1 < exec.size()) {
            word += exec[++i];
        } else if (c == '%') {
            // "%%" is a percent sign; %f, %U, %i, ... are filled in by the launcher and
            // are not part of the program.
            if (i + 1 < exec.size() && exec[i + 1] == '%') word += '%';
            ++i;
        } else {
            word += c;
        }
    }
    if (quoted) return std::nullopt;
    if (inWord) words.push_back(std::move(word));
    return words;
}

std::string BaseName(std::string_view path) {
    const auto slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

bool IsExecutableFile(const fs::path& file) {
    std::error_code ec;
    return fs::is_regular_file(file, ec) && ::access(file.c_str(), X_OK) == 0;
}

std::string Canonical(const fs::path& file) {
    std::error_code ec;
    const fs::path canonical = fs::canonical(file, ec);
    return ec ? std::string() : canonical.string();
}

struct FoundEntry {
    std::string id;
    DesktopEntry entry;
};

// Every desktop entry of the search folders that is not hidden by a more important one, in
// the folders' order (and by id within a folder, so the result does not depend on how the
// file system lists a folder).
std::vector<FoundEntry> CollectEntries(const DesktopEntrySearch& search) {
    std::vector<FoundEntry> all;
    std::set<std::string> seen;
    std::size_t files = 0;
    for (const std::string& folder : search.applicationFolders) {
        std::vector<std::pair<std::string, fs::path>> found;
        std::error_code ec;
        fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied,
                                            ec);
        for (const fs::recursive_directory_iterator end; !ec && it != end; it.increment(ec)) {
            if (++files > kMaxEntriesPerSearch) break;
            if (it.depth() >= kMaxFolderDepth) it.disable_recursion_pending();
            const fs::path& file = it->path();
            if (file.extension() != ".desktop") continue;
            std::error_code typeError;
            if (!it->is_regular_file(typeError)) continue;
            // The id: the path below the folder, '/' turned into '-', without ".desktop".
            std::string id = file.lexically_relative(folder).replace_extension().string();
            std::replace(id.begin(), id.end(), '/', '-');
            found.emplace_back(std::move(id), file);
        }
        std::sort(found.begin(), found.end());
        for (auto& [id, file] : found) {
            if (!seen.insert(id).second) continue;
            const FileContents contents = ReadFileLimited(file.string(), kMaxEntryBytes);
            if (contents.status != ReadStatus::Ok) continue;
            const std::string_view text(reinterpret_cast<const char*>(contents.bytes.data()),
                                        contents.bytes.size());
            if (auto entry = ParseDesktopEntry(text)) all.push_back({std::move(id), *entry});
        }
    }
    return all;
}

// The executable of an entry that may serve an app_id, or "" when it is not usable.
std::string EntryProgram(const DesktopEntry& entry, const std::vector<std::string>& path) {
    if (entry.hidden || (!entry.type.empty() && entry.type != "Application")) return {};
    const auto program = ExecProgram(entry.exec);
    return program ? ResolveExecutable(*program, path) : std::string();
}

}  // namespace

std::optional<DesktopEntry> ParseDesktopEntry(std::string_view text) {
    DesktopEntry entry;
    bool inGroup = false;
    bool seenGroup = false;
    bool seenExec = false, seenType = false, seenClass = false, seenHidden = false;
    while (!text.empty()) {
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        line = Trim(line);
        if (line.empty() || line.front() == '#') continue;
        if (line.front() == '[') {
            // Only the first [Desktop Entry] group counts.
            if (inGroup) break;
            inGroup = line == "[Desktop Entry]" && !seenGroup;
            seenGroup = seenGroup || inGroup;
            continue;
        }
        if (!inGroup) continue;
        const auto equals = line.find('=');
        if (equals == std::string_view::npos) continue;
        const std::string_view key = Trim(line.substr(0, equals));
        const std::string value = UnescapeValue(Trim(line.substr(equals + 1)));
        // The first of repeated keys counts; "Key[xx]" (a translation) is another key.
        if (key == "Exec" && !std::exchange(seenExec, true)) entry.exec = value;
        if (key == "Type" && !std::exchange(seenType, true)) entry.type = value;
        if (key == "StartupWMClass" && !std::exchange(seenClass, true))
            entry.startupWmClass = value;
        if (key == "Hidden" && !std::exchange(seenHidden, true)) entry.hidden = value == "true";
    }
    if (!seenGroup) return std::nullopt;
    return entry;
}

std::optional<std::string> ExecProgram(std::string_view exec) {
    const auto words = ExecWords(exec);
    if (!words) return std::nullopt;
    std::size_t first = 0;
    // "env NAME=VALUE ... program": the program is the first word that sets nothing.
    if (first < words->size() && BaseName((*words)[first]) == "env") {
        ++first;
        while (first < words->size() && (*words)[first].find('=') != std::string::npos &&
               (*words)[first].front() != '-')
            ++first;
        // env's own options change what follows; such a line is not guessed at.
        if (first < words->size() && (*words)[first].starts_with('-')) return std::nullopt;
    }
    if (first >= words->size() || (*words)[first].empty()) return std::nullopt;
    return (*words)[first];
}

DesktopEntrySearch DesktopEntrySearchFromEnvironment(const EnvironmentLookup& environment) {
    const auto get = [&](std::string_view name) {
        auto value = environment(name);
        return value ? *value : std::string();
    };
    const auto split = [](const std::string& list) {
        std::vector<std::string> parts;
        std::size_t start = 0;
        while (start <= list.size()) {
            const auto colon = list.find(':', start);
            const std::string part =
                list.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
            if (!part.empty()) parts.push_back(part);
            if (colon == std::string::npos) break;
            start = colon + 1;
        }
        return parts;
    };
    DesktopEntrySearch search;
    // Relative folders are not taken (the base directory rules ignore them).
    std::string dataHome = get("XDG_DATA_HOME");
    if (dataHome.empty() || dataHome.front() != '/') {
        const std::string home = get("HOME");
        dataHome = home.empty() || home.front() != '/' ? std::string() : home + "/.local/share";
    }
    if (!dataHome.empty()) search.applicationFolders.push_back(dataHome + "/applications");
    std::string dataDirs = get("XDG_DATA_DIRS");
    if (dataDirs.empty()) dataDirs = "/usr/local/share:/usr/share";
    for (const std::string& dir : split(dataDirs))
        if (dir.front() == '/') search.applicationFolders.push_back(dir + "/applications");
    for (const std::string& dir : split(get("PATH")))
        if (dir.front() == '/') search.path.push_back(dir);
    return search;
}

std::string ResolveExecutable(const std::string& program, const std::vector<std::string>& path) {
    if (program.empty()) return {};
    if (program.find('/') != std::string::npos) {
        // A relative path would depend on this program's working folder, not the entry's.
        if (program.front() != '/' || !IsExecutableFile(program)) return {};
        return Canonical(program);
    }
    for (const std::string& dir : path) {
        const fs::path candidate = fs::path(dir) / program;
        if (IsExecutableFile(candidate)) return Canonical(candidate);
    }
    return {};
}

std::string ProgramForAppId(std::string_view appId, const DesktopEntrySearch& search) {
    if (appId.empty() || appId.size() > kMaxAppIdBytes) return {};
    const auto mine = [&](const std::string& program) {
        return !search.ownExecutable.empty() && program == search.ownExecutable;
    };
    const auto first = [&](const std::vector<FoundEntry>& entries, auto&& matches) {
        for (const FoundEntry& found : entries) {
            if (!matches(found)) continue;
            std::string program = EntryProgram(found.entry, search.path);
            if (!program.empty()) return program;
        }
        return std::string();
    };
    const std::vector<FoundEntry> entries = CollectEntries(search);
    std::string program =
        first(entries, [&](const FoundEntry& f) { return EqualsIgnoringCase(f.id, appId); });
    if (program.empty())
        program = first(entries, [&](const FoundEntry& f) {
            return EqualsIgnoringCase(f.entry.startupWmClass, appId);
        });
    if (program.empty() && appId.find('/') == std::string_view::npos) {
        std::string name(appId);
        program = ResolveExecutable(name, search.path);
        std::transform(name.begin(), name.end(), name.begin(), AsciiLower);
        if (program.empty()) program = ResolveExecutable(name, search.path);
    }
    if (program.empty())
        program = first(entries, [&](const FoundEntry& f) {
            const auto exec = ExecProgram(f.entry.exec);
            return exec && EqualsIgnoringCase(BaseName(*exec), appId);
        });
    if (program.empty())
        program = first(entries, [&](const FoundEntry& f) {
            const auto dot = f.id.rfind('.');
            return dot != std::string::npos && std::count(f.id.begin(), f.id.end(), '.') >= 2 &&
                   EqualsIgnoringCase(std::string_view(f.id).substr(dot + 1), appId);
        });
    return mine(program) ? std::string() : program;
}

}  // namespace z472
