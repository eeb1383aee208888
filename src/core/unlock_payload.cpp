/*
 * Finds, reads and parses the keyboard's unlock payload text file. LoadUnlockPayload first asks
 * UnlockPayloadPath for a path, then reads at most kMaxUnlockFileBytes and passes the text to
 * ParseUnlockPayload. The parser fills a fixed-size byte array from whitespace-separated hex pairs
 * and skips '#' comments. Every failure ends as nullopt, with a readable reason when the caller
 * passes a pointer for it.
 */
#include "core/unlock_payload.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "core/file_io.h"
#include "core/installed_files.h"

#ifndef Z472_BUILD_DATA_DIR
// When no build folder is defined, WithSlash leaves it empty and the build-tree step in
// UnlockPayloadPath is skipped.
#define Z472_BUILD_DATA_DIR ""
#endif

namespace z472 {
namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool IsFile(const std::string& path) {
    std::error_code ec;
    // The error_code overload reports an unreadable path as "not a file" instead of throwing. An
    // empty path is also never a file.
    return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

std::string WithSlash(std::string folder) {
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
}

}  // namespace

std::optional<UnlockPayload> ParseUnlockPayload(std::string_view text, std::string* why) {
    UnlockPayload payload{};
    std::size_t count = 0;
    std::size_t line = 1;
    std::size_t i = 0;
    auto fail = [&](std::string reason) -> std::optional<UnlockPayload> {
        if (why) *why = std::move(reason);
        return std::nullopt;
    };
    while (i < text.size()) {
        const char c = text[i];
        if (c == '\n') {
            ++line;
            ++i;
        } else if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
        } else if (c == '#') {
            while (i < text.size() && text[i] != '\n') ++i;
        } else {
            std::size_t end = i;
            // A word ends at white space or at '#', so "4A#note" yields the byte 4A followed by a
            // comment.
            while (end < text.size() && text[end] != ' ' && text[end] != '\t' &&
                   text[end] != '\r' && text[end] != '\n' && text[end] != '#')
                ++end;
            const std::string_view word = text.substr(i, end - i);
            if (word.size() != 2 || HexDigit(word[0]) < 0 || HexDigit(word[1]) < 0) {
                // At most 16 characters of the bad word go into the message, so a long run of junk
                // stays short.
                const std::string shown(word.substr(0, 16));
                return fail("line " + std::to_string(line) + ": '" + shown +
                            "' is not a hexadecimal byte");
            }
            // The check comes before the store, so the array is never overrun, and the error is
            // reported at the first byte past the limit.
            if (count == payload.size())
                return fail("more than " + std::to_string(kUnlockPayloadBytes) + " bytes");
            payload[count++] =
                static_cast<std::uint8_t>(HexDigit(word[0]) * 16 + HexDigit(word[1]));
            i = end;
        }
    }
    if (count != payload.size())
        return fail(std::to_string(count) + " bytes, expected " +
                    std::to_string(kUnlockPayloadBytes));
    return payload;
}

std::string UnlockPayloadPath() {
    const std::string name(kUnlockPayloadFileName);
    // An override is returned without checking that the file exists, so a bad name shows up later
    // as a read error that carries that path.
    if (const char* env = std::getenv(std::string(kUnlockPayloadEnvironment).c_str()); env && *env)
        return env;  // named explicitly: used (and reported) even when it is missing
    const std::string exeFolder = ExecutableFolder();
    if (!exeFolder.empty()) {
        if (IsFile(exeFolder + name)) return exeFolder + name;
        const std::string build = WithSlash(Z472_BUILD_DATA_DIR);
        // Requiring a length above 1 rules out an empty folder and "/", either of which would
        // match every executable folder.
        if (build.size() > 1 && exeFolder.compare(0, build.size(), build) == 0 &&
            IsFile(build + name))
            return build + name;
    }
    // An installed program: its shared-files folder, found from its own location.
    const std::string installed = InstalledDataFolder(exeFolder) + name;
    return IsFile(installed) ? installed : std::string();
}

std::optional<UnlockPayload> LoadUnlockPayload(std::string* why, std::string* pathOut) {
    const std::string path = UnlockPayloadPath();
    // The caller gets the path even when it is empty.
    if (pathOut) *pathOut = path;
    if (path.empty()) {
        if (why)
            *why = "no " + std::string(kUnlockPayloadFileName) +
                   " found (install it with the program, or name it in $" +
                   std::string(kUnlockPayloadEnvironment) + ")";
        return std::nullopt;
    }
    const FileContents file = ReadFileLimited(path, kMaxUnlockFileBytes);
    if (file.status == ReadStatus::TooLarge) {
        // This message's size matches kMaxUnlockFileBytes.
        if (why) *why = path + ": larger than 64 KiB";
        return std::nullopt;
    }
    if (file.status != ReadStatus::Ok) {
        if (why) *why = path + ": " + file.error;
        return std::nullopt;
    }
    std::string reason;
    // The file's bytes are read as chars. Any byte that is not a hex digit, white space or part of
    // a comment fails parsing.
    auto payload = ParseUnlockPayload(
        std::string_view(reinterpret_cast<const char*>(file.bytes.data()), file.bytes.size()),
        &reason);
    if (!payload && why) *why = path + ": " + reason;
    return payload;
}

}  // namespace z472
