/*
 * Parses the text of an update manifest that has already been signature-checked into an
 * UpdateManifest, and checks each field. ParseUpdateManifest splits the header from the release
 * notes at the first empty line. It then hands each key's value to its own checker:
 * ParseProgramVersion, InstallerKindOf, ParseDecimal, hex decoding, or ParseUtcTime with
 * DaysFromCivil. The first error stops parsing and leaves its reason in `why`.
 */
#include "core/update_manifest.h"

#include <charconv>
#include <vector>

namespace z472 {
namespace {

// Always returns false, and fills `why` only when the caller passed a pointer.
bool Fail(std::string* why, std::string text) {
    if (why) *why = std::move(text);
    return false;
}

std::optional<std::uint64_t> ParseDecimal(std::string_view text, std::uint64_t max) {
    // Nineteen decimal digits are at most 9999999999999999999, which is below 2^64, so the loop
    // below cannot overflow.
    if (text.empty() || text.size() > 19) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (value > max) return std::nullopt;
    return value;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Days since 1970-01-01 of a proleptic Gregorian date (Howard Hinnant's days_from_civil).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // The year is counted from March, so that a leap day falls at the end of the year. January and
    // February belong to the year before.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    // Day of the year counted from March 1. For 1970-01-01 the month term is (153 * 10 + 2) / 5 =
    // 306, and doy = 306.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // For 1970-01-01: y = 1969, era = 4, yoe = 369, doe = 134685 + 92 - 3 + 306 = 135080. Then 4 *
    // 146097 + 135080 = 719468, and subtracting 719468 gives day 0.
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

bool IsLeap(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

bool EndsWith(std::string_view s, std::string_view tail) {
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

}  // namespace

std::string ProgramVersion::text() const {
    return std::to_string(parts[0]) + "." + std::to_string(parts[1]) + "." +
           std::to_string(parts[2]) + "." + std::to_string(parts[3]);
}

std::optional<ProgramVersion> ParseProgramVersion(std::string_view text) {
    ProgramVersion v;
    std::size_t part = 0;
    while (true) {
        const std::size_t dot = text.find('.');
        const std::string_view number = text.substr(0, dot);
        const std::optional<std::uint64_t> n = ParseDecimal(number, 65535);
        // This refuses an empty part ("1..2", "1."), a fifth part, and parts longer than five
        // digits such as "000001".
        if (!n || part >= v.parts.size() || number.size() > 5) return std::nullopt;
        v.parts[part++] = static_cast<int>(*n);
        if (dot == std::string_view::npos) break;
        text.remove_prefix(dot + 1);
    }
    return v;
}

std::optional<std::int64_t> ParseUtcTime(std::string_view t) {
    // 0123456789012345678 9
    // YYYY-MM-DDTHH:MM:SSZ
    if (t.size() != 20 || t[4] != '-' || t[7] != '-' || t[10] != 'T' || t[13] != ':' ||
        t[16] != ':' || t[19] != 'Z')
        return std::nullopt;
    const auto field = [&](std::size_t at, std::size_t n, std::uint64_t max) {
        return ParseDecimal(t.substr(at, n), max);
    };
    // A year of 0000 is accepted. Seconds go up to 59, so a leap second is refused.
    const auto year = field(0, 4, 9999), month = field(5, 2, 12), day = field(8, 2, 31),
               hour = field(11, 2, 23), minute = field(14, 2, 59), second = field(17, 2, 59);
    if (!year || !month || !day || !hour || !minute || !second || *month == 0 || *day == 0)
        return std::nullopt;
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int maxDay = kDays[*month - 1];
    // February of a leap year allows 29 days. For example, 2024-02-29 is accepted and 2023-02-29
    // is not.
    if (*month == 2 && IsLeap(static_cast<int>(*year))) maxDay = 29;
    if (static_cast<int>(*day) > maxDay) return std::nullopt;
    const std::int64_t days =
        DaysFromCivil(static_cast<std::int64_t>(*year), static_cast<unsigned>(*month),
                      static_cast<unsigned>(*day));
    // For example, 1970-01-02T00:00:01Z gives 1 * 86400 + 1 = 86401.
    return days * 86400 + static_cast<std::int64_t>(*hour * 3600 + *minute * 60 + *second);
}

std::optional<InstallerKind> InstallerKindOf(std::string_view name) {
    // A plain name inside the download folder that no program takes for an option.
    if (name.empty() || name.size() > 255 || name.front() == '-' || name.front() == '.')
        return std::nullopt;
    for (char c : name) {
        const auto u = static_cast<unsigned char>(c);
        // Control bytes, DEL and either slash are refused, so the name cannot contain a path or a
        // line break.
        if (u < 0x20 || u == 0x7F || c == '/' || c == '\\') return std::nullopt;
    }
    // The suffix is compared with case, so ".DEB" is refused. Because a leading '.' was already
    // refused, the length test only excludes a name that is nothing but the suffix.
    if (EndsWith(name, ".deb") && name.size() > 4) return InstallerKind::DebianPackage;
    if (EndsWith(name, ".AppImage") && name.size() > 9) return InstallerKind::AppImage;
    return std::nullopt;
}

std::optional<UpdateManifest> ParseUpdateManifest(std::string_view text, std::string* why) {
    // Header lines up to the first empty line; the rest is the version information.
    std::vector<std::string_view> header;
    std::string_view rest;
    bool ended = false;
    while (!text.empty()) {
        const std::size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
        // Allows CRLF line ends, and a line holding only "\r" still ends the header.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // The rest is kept byte for byte. If the text has no empty line, every line is header and
        // the version information stays empty.
        if (line.empty()) {
            ended = true;
            rest = text;
            break;
        }
        header.push_back(line);
    }
    (void)ended;
    // The first line must equal the magic exactly, so any other format number is refused.
    if (header.empty() || header.front() != UpdateManifest::kMagic) {
        Fail(why,
             "the manifest does not start with \"" + std::string(UpdateManifest::kMagic) + "\"");
        return std::nullopt;
    }
    UpdateManifest m;
    bool haveVersion = false, haveFile = false, haveSize = false, haveHash = false,
         haveExpires = false;
    for (std::size_t i = 1; i < header.size(); ++i) {
        const std::string_view line = header[i];
        // The split is at the first '=', so a value may itself contain '='.
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) {
            Fail(why, "manifest line " + std::to_string(i + 1) + " is not key=value");
            return std::nullopt;
        }
        const std::string_view key = line.substr(0, eq), value = line.substr(eq + 1);
        // Returns false, with the reason already set, when the key was seen before. It marks the
        // key as seen either way.
        const auto twice = [&](bool& seen) {
            if (seen) Fail(why, "the manifest names \"" + std::string(key) + "\" twice");
            const bool first = !seen;
            seen = true;
            return first;
        };
        if (key == "version") {
            if (!twice(haveVersion)) return std::nullopt;
            const auto v = ParseProgramVersion(value);
            if (!v) {
                Fail(why, "the manifest's version \"" + std::string(value) + "\" is not a version");
                return std::nullopt;
            }
            m.version = *v;
        } else if (key == "file") {
            if (!twice(haveFile)) return std::nullopt;
            const auto kind = InstallerKindOf(value);
            if (!kind) {
                Fail(why, "the manifest's file name is not a plain .deb or .AppImage name");
                return std::nullopt;
            }
            m.fileName = std::string(value);
            m.kind = *kind;
        } else if (key == "size") {
            if (!twice(haveSize)) return std::nullopt;
            const auto n = ParseDecimal(value, UpdateManifest::kMaxInstallerBytes);
            // Zero is refused here. ParseDecimal already refused anything above 2 GiB.
            if (!n || *n == 0) {
                Fail(why, "the manifest's size is not a number of 1 byte to 2 GiB");
                return std::nullopt;
            }
            m.size = *n;
        } else if (key == "sha256") {
            if (!twice(haveHash)) return std::nullopt;
            if (value.size() != 64) {
                Fail(why, "the manifest's sha256 is not 64 hexadecimal digits");
                return std::nullopt;
            }
            // Pair k of hex digits becomes byte k, high digit first. Either case of digit is
            // accepted.
            for (std::size_t k = 0; k < 32; ++k) {
                const int hi = HexDigit(value[2 * k]), lo = HexDigit(value[2 * k + 1]);
                if (hi < 0 || lo < 0) {
                    Fail(why, "the manifest's sha256 is not 64 hexadecimal digits");
                    return std::nullopt;
                }
                m.sha256[k] = static_cast<std::uint8_t>(hi * 16 + lo);
            }
        } else if (key == "expires") {
            if (!twice(haveExpires)) return std::nullopt;
            const auto t = ParseUtcTime(value);
            if (!t) {
                Fail(why, "the manifest's expiry is not YYYY-MM-DDTHH:MM:SSZ");
                return std::nullopt;
            }
            m.expires = *t;
        } else {
            Fail(why, "the manifest has an unknown key \"" + std::string(key) + "\"");
            return std::nullopt;
        }
    }
    // Duplicates were caught above, so passing this check means each of the five keys appeared
    // exactly once.
    if (!haveVersion || !haveFile || !haveSize || !haveHash || !haveExpires) {
        Fail(why, "the manifest lacks one of version, file, size, sha256, expires");
        return std::nullopt;
    }
    m.versionInformation = std::string(rest);
    return m;
}

}  // namespace z472
