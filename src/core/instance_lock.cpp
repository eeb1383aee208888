/*
 * Builds and parses the lock file's process-id text and scans the text of /proc/locks for
 * exclusive flock holders of one inode. SplitWords cuts a line at runs of blanks and tabs, and
 * Decimal turns a whole word of digits into a number bounded by a maximum. Both parsers rely on
 * these two, so no sign, blank or oversized number gets through.
 */
#include "core/instance_lock.h"

#include <cstddef>

namespace z472 {

namespace {

std::vector<std::string_view> SplitWords(std::string_view line) {
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        const std::size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
        if (i > start) words.push_back(line.substr(start, i - start));
    }
    return words;
}

// A whole word of decimal digits, at most `maxValue`.
std::optional<std::uint64_t> Decimal(std::string_view word, std::uint64_t maxValue) {
    if (word.empty() || word.size() > 20) return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : word) {
        if (c < '0' || c > '9') return std::nullopt;
        const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
        // Checked before multiplying, so value * 10 + digit never passes maxValue. With maxValue
        // 4194304, value 419430 and digit 5: (4194304 - 5) / 10 = 419429 < 419430, so "4194305"
        // fails.
        if (value > (maxValue - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

}  // namespace

std::string InstanceLockText(int pid) {
    return std::to_string(pid) + "\n";
}

std::optional<int> ParseInstanceLockPid(ByteSpan text) {
    std::size_t size = text.size();
    if (size > 0 && text[size - 1] == '\n') --size;
    // At most 7 digits, because 4194304 has 7. A leading '0' rejects both "0" and padded text such
    // as "0123".
    if (size == 0 || size > 7 || text[0] == '0') return std::nullopt;
    const std::string_view digits(reinterpret_cast<const char*>(text.data()), size);
    const auto value = Decimal(digits, kMaxProcessId);
    if (!value) return std::nullopt;
    return static_cast<int>(*value);
}

std::vector<int> FlockWritersOfInode(std::string_view procLocks, std::uint64_t inode) {
    // "1: FLOCK  ADVISORY  WRITE 1234 00:1a:5678 0 EOF"; a waiter has "->" after the number.
    std::vector<int> writers;
    std::size_t pos = 0;
    while (pos < procLocks.size()) {
        std::size_t end = procLocks.find('\n', pos);
        if (end == std::string_view::npos) end = procLocks.size();
        const std::vector<std::string_view> words = SplitWords(procLocks.substr(pos, end - pos));
        pos = end + 1;
        // Six words are needed: index, kind, advisory or mandatory, access, pid, device:inode. A
        // waiter has "->" as words[1], so the FLOCK test below drops it.
        if (words.size() < 6 || words[0].empty() || words[0].back() != ':') continue;
        if (words[1] != "FLOCK" || words[3] != "WRITE") continue;
        const auto pid = Decimal(words[4], kMaxProcessId);
        if (!pid || *pid == 0) continue;
        // The file: major:minor:inode, the numbers of the device in hex, the inode in decimal.
        const std::string_view file = words[5];
        const std::size_t lastColon = file.rfind(':');
        // A colon at position 0 would leave no device numbers before the inode.
        if (lastColon == std::string_view::npos || lastColon == 0) continue;
        const auto fileInode = Decimal(file.substr(lastColon + 1), UINT64_MAX);
        if (!fileInode || *fileInode != inode) continue;
        writers.push_back(static_cast<int>(*pid));
    }
    return writers;
}

}  // namespace z472
