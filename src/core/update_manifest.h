// The signed description of a newer program version on the update server: which version,
// which installer file (a Debian package or an AppImage), its exact size and SHA-256, until
// when the description may be believed, and the release notes (the version information
// text). The text is signed as a whole (minisign, core/minisign.h); this parser runs only on
// text whose signature already checked out, and still trusts nothing in it.
//
//   Z472-UPDATE-MANIFEST 1
//   version=1.1.0.0
//   file=brimvale-z472_1.1.0_amd64.deb
//   size=5242880
//   sha256=<64 hexadecimal digits>
//   expires=2027-06-30T00:00:00Z
//   <an empty line, then the version information text to the end>
//
// Every key is required exactly once; an unknown key, a second copy of one, a file name that
// could leave the download folder or be taken for an option, a size of 0 or above 2 GiB, or a
// date that is not a real UTC instant refuse the whole manifest.
#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace z472 {

// A four-part program version ("1.0.0.0"); missing trailing parts read as 0 ("1.0.0").
struct ProgramVersion {
    std::array<int, 4> parts{};
    auto operator<=>(const ProgramVersion&) const = default;
    std::string text() const;  // "1.1.0.0"
};
// Up to four decimal parts of 0..65535 separated by '.', nothing else.
std::optional<ProgramVersion> ParseProgramVersion(std::string_view text);

// "YYYY-MM-DDTHH:MM:SSZ" as seconds since 1970-01-01 UTC; nullopt for anything else.
std::optional<std::int64_t> ParseUtcTime(std::string_view text);

enum class InstallerKind { DebianPackage, AppImage };

struct UpdateManifest {
    static constexpr std::string_view kMagic = "Z472-UPDATE-MANIFEST 1";
    static constexpr std::uint64_t kMaxInstallerBytes = 2ull << 30;

    ProgramVersion version;
    std::string fileName;
    InstallerKind kind = InstallerKind::DebianPackage;
    std::uint64_t size = 0;
    std::array<std::uint8_t, 32> sha256{};
    std::int64_t expires = 0;        // seconds since 1970 UTC
    std::string versionInformation;  // the release notes, in the version information format
};

// The kind of an installer by its name (".deb" or ".AppImage"), nullopt for a name that is
// not a plain, harmless file name of either kind.
std::optional<InstallerKind> InstallerKindOf(std::string_view fileName);

std::optional<UpdateManifest> ParseUpdateManifest(std::string_view text, std::string* why);

}  // namespace z472
