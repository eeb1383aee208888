/*
 * Translates between set 1 scan codes, HID keyboard and consumer usages and the names shown for
 * keys. A compile-time table gives each of 128 scan codes a plain, an extended and a media key;
 * usage tables derived from it on first use lead from a usage back to a scan code and flags.
 * Display names come from a replaceable platform source, held behind a mutex and created as a
 * default that names nothing when first asked for, with the table's fixed names as fallback.
 * KeyFromHookEvent goes from a hook event to a name and usage, KeyFromUsage the other way.
 */
#include "core/key_names.h"

#include <array>
#include <mutex>
#include <utility>

namespace z472 {
namespace {

constexpr int kScanCodeCount = 128;
constexpr int kKeyboardUsageCount = 256;
constexpr int kConsumerUsageCount = 1024;
// Platform names longer than this are cut to this many UTF-16 units by PlatformKeyName.
constexpr std::size_t kMaxPlatformNameChars = 128;

// The three variants of one scan code; a variant with usage 0 means the scan code has no key in
// it.
struct ScanCodeEntry {
    ScanKey plain;
    ScanKey extended;
    ScanKey media;
};
using ScanTable = std::array<ScanCodeEntry, kScanCodeCount>;

// The scan-code table: scan code set 1 to HID usages (the published translation between
// the two), with the fixed names shown when the platform has no name for a key.
constexpr ScanTable BuildScanTable() {
    ScanTable t{};
    // Letters in keyboard order; usage 0x04 + the letter's place in the alphabet.
    constexpr std::string_view kLetterNames = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    // Each row starts at its first scan code: 'Q' at 0x10 has place 16, so usage 0x14 and name
    // "Q".
    constexpr std::pair<int, std::string_view> kLetterRows[] = {
        {0x10, "QWERTYUIOP"}, {0x1E, "ASDFGHJKL"}, {0x2C, "ZXCVBNM"}};
    for (const auto& [firstScan, letters] : kLetterRows) {
        for (std::size_t i = 0; i < letters.size(); ++i) {
            const std::size_t place = static_cast<std::size_t>(letters[i] - 'A');
            t[firstScan + i].plain = {kLetterNames.substr(place, 1),
                                      static_cast<std::uint16_t>(0x04 + place)};
        }
    }
    // Digits 1..9, 0.
    constexpr std::string_view kDigits = "1234567890";
    // Scan 0x02 ("1") gets usage 0x1E and scan 0x0B ("0") usage 0x27.
    for (int i = 0; i < 10; ++i)
        t[0x02 + i].plain = {kDigits.substr(i, 1), static_cast<std::uint16_t>(0x1E + i)};
    // Function keys.
    constexpr std::string_view kF[] = {"F1",  "F2",  "F3",  "F4",  "F5",  "F6",  "F7",  "F8",
                                       "F9",  "F10", "F11", "F12", "F13", "F14", "F15", "F16",
                                       "F17", "F18", "F19", "F20", "F21", "F22", "F23", "F24"};
    // The function keys are not contiguous: F1..F10 sit at scans 0x3B..0x44 (usages 0x3A..0x43),
    // F11 and F12 at 0x57 and 0x58, F13..F23 at 0x64..0x6E (usages 0x68..0x72) and F24 at 0x76.
    for (int i = 0; i < 10; ++i) t[0x3B + i].plain = {kF[i], static_cast<std::uint16_t>(0x3A + i)};
    t[0x57].plain = {kF[10], 0x44};
    t[0x58].plain = {kF[11], 0x45};
    for (int i = 0; i < 11; ++i)
        t[0x64 + i].plain = {kF[12 + i], static_cast<std::uint16_t>(0x68 + i)};
    t[0x76].plain = {kF[23], 0x73};

    // Other keys: plain and extended variants.
    struct Row {
        int scan;
        ScanKey plain;
        ScanKey extended;
    };
    // Empty braces leave usage 0, which BuildUsageTables skips, so 0x36 and 0x5B..0x5D have only
    // extended keys.
    constexpr Row kRows[] = {
        {0x01, {"Esc", 0x29}, {}},
        {0x0C, {"-_", 0x2D}, {}},
        {0x0D, {"=+", 0x2E}, {}},
        {0x0E, {"Backspace", 0x2A}, {}},
        {0x0F, {"TAB", 0x2B}, {}},
        {0x1A, {"[{", 0x2F}, {}},
        {0x1B, {"]}", 0x30}, {}},
        {0x1C, {"Enter", 0x28}, {"NPAD Enter", 0x58}},
        {0x1D, {"L-CTRL", 0xE0}, {"R-CTRL", 0xE4}},
        {0x27, {";:", 0x33}, {}},
        {0x28, {"'\"", 0x34}, {}},
        {0x29, {"`~", 0x35}, {}},
        {0x2A, {"L-SHIFT", 0xE1}, {}},
        {0x2B, {"\\|", 0x31}, {}},
        {0x33, {",<", 0x36}, {}},
        {0x34, {".>", 0x37}, {}},
        {0x35, {"/?", 0x38}, {"NPAD /", 0x54}},
        {0x36, {}, {"R-SHIFT", 0xE5}},
        {0x37, {"NPAD *", 0x55}, {"PrintScreen", 0x46}},
        {0x38, {"L-ALT", 0xE2}, {"R-ALT", 0xE6}},
        {0x39, {"Spacebar", 0x2C}, {}},
        {0x3A, {"CapsLock", 0x39}, {}},
        {0x45, {"Pause", 0x48}, {"NumLock", 0x53}},
        {0x46, {"ScrollLock", 0x47}, {}},
        {0x47, {"NPAD 7", 0x5F}, {"Home", 0x4A}},
        {0x48, {"NPAD 8", 0x60}, {"Up", 0x52}},
        {0x49, {"NPAD 9", 0x61}, {"PageUp", 0x4B}},
        {0x4A, {"NPAD -", 0x56}, {}},
        {0x4B, {"NPAD 4", 0x5C}, {"Left", 0x50}},
        {0x4C, {"NPAD 5", 0x5D}, {}},
        {0x4D, {"NPAD 6", 0x5E}, {"Right", 0x4F}},
        {0x4E, {"NPAD +", 0x57}, {}},
        {0x4F, {"NPAD 1", 0x59}, {"End", 0x4D}},
        {0x50, {"NPAD 2", 0x5A}, {"Down", 0x51}},
        {0x51, {"NPAD 3", 0x5B}, {"PageDown", 0x4E}},
        {0x52, {"NPAD 0", 0x62}, {"Insert", 0x49}},
        {0x53, {"NPAD .", 0x63}, {"Delete", 0x4C}},
        {0x56, {"\\|", 0x64}, {}},
        {0x5B, {}, {"L-WIN", 0xE3}},
        {0x5C, {}, {"R-WIN", 0xE7}},
        {0x5D, {}, {"Menu", 0x65}},
        {0x70, {"KANA", 0x88}, {}},
        {0x71, {"HANJA/KANJI", 0x91}, {}},
        {0x72, {"KANA/HANGUL", 0x90}, {}},
        {0x73, {"\\", 0x87}, {}},
        {0x79, {"Convert", 0x8A}, {}},
        {0x7B, {"NonConvert", 0x8B}, {}},
        {0x7D, {"Yen", 0x89}, {}},
    };
    // Each row sets both variants of its scan code, an empty one included.
    for (const Row& r : kRows) {
        t[r.scan].plain = r.plain;
        t[r.scan].extended = r.extended;
    }

    // Media keys: consumer usages, extended and injected.
    constexpr std::pair<int, ScanKey> kMedia[] = {
        {0x10, {"Prev Track", 0x80B6}},    {0x19, {"Next Track", 0x80B5}},
        {0x20, {"Mute", 0x80E2}},          {0x21, {"Calculator", 0x8192}},
        {0x22, {"Play/Pause", 0x80CD}},    {0x24, {"Stop", 0x80B7}},
        {0x2E, {"Volume-", 0x80EA}},       {0x30, {"Volume+", 0x80E9}},
        {0x32, {"WWW Home", 0x8223}},      {0x65, {"WWW Search", 0x8221}},
        {0x66, {"WWW Favorites", 0x822A}}, {0x67, {"WWW Refresh", 0x8227}},
        {0x68, {"WWW Stop", 0x8226}},      {0x69, {"WWW Forward", 0x8225}},
        {0x6A, {"WWW Back", 0x8224}},      {0x6B, {"MyComputer", 0x8194}},
        {0x6C, {"E-Mail", 0x818A}},        {0x6D, {"MediaSelect", 0x8183}},
    };
    // Media keys reuse scan codes of other keys (0x10 is also Q) but sit in their own variant, so
    // nothing above is overwritten.
    for (const auto& [scan, key] : kMedia) t[scan].media = key;
    return t;
}

constexpr ScanTable kScanTable = BuildScanTable();

struct UsageTables {
    std::array<UsageEntry, kKeyboardUsageCount> keyboard{};
    std::array<UsageEntry, kConsumerUsageCount> consumer{};
};

UsageTables BuildUsageTables() {
    UsageTables u;
    // Every non-empty variant is filed under its usage with its scan code and the flags that
    // select the variant; when two scan codes give one usage, the higher scan code is written last
    // and wins.
    for (int scan = 0; scan < kScanCodeCount; ++scan) {
        const ScanCodeEntry& e = kScanTable[scan];
        const std::pair<const ScanKey*, std::uint16_t> variants[] = {
            {&e.plain, 0}, {&e.extended, kKeyFlagExtended}, {&e.media, kKeyFlagsMedia}};
        for (const auto& [key, flags] : variants) {
            if (key->usage == 0) continue;
            const UsageEntry entry{key->name, scan, flags};
            // Consumer usages are indexed with the consumer bit removed; indexes of 1024 or more
            // are dropped, as are keyboard usages of 256 or more.
            if (key->usage & kConsumerUsageBit) {
                const int consumer = key->usage - kConsumerUsageBit;
                if (consumer < kConsumerUsageCount) u.consumer[consumer] = entry;
            } else if (key->usage < kKeyboardUsageCount) {
                u.keyboard[key->usage] = entry;
            }
        }
    }
    // The non-US hash key (0x32) shares the physical key of backslash (0x31) in set 1.
    if (u.keyboard[0x32].scanCode == 0) u.keyboard[0x32] = u.keyboard[0x31];
    // The platform reports the Korean Hanja and Hangul keys as extended 0xF1 and 0xF2.
    if (u.keyboard[0x91].scanCode == 0x71) {
        u.keyboard[0x91].scanCode = kScanHanjaExtended;
        u.keyboard[0x91].flags = kKeyFlagExtended;
    }
    if (u.keyboard[0x90].scanCode == 0x72) {
        u.keyboard[0x90].scanCode = kScanHangulExtended;
        u.keyboard[0x90].flags = kKeyFlagExtended;
    }
    return u;
}

const UsageTables& Usages() {
    // A function-local static is initialised once even with concurrent callers.
    static const UsageTables tables = BuildUsageTables();  // built once, thread-safe
    return tables;
}

std::u16string Widen(std::string_view ascii) {
    return {ascii.begin(), ascii.end()};
}

std::mutex& SourceMutex() {
    static std::mutex m;
    return m;
}

// Held as a shared_ptr so a source handed out by CurrentPlatformKeyNameSource stays alive when
// another is installed.
std::shared_ptr<PlatformKeyNameSource>& InstalledSource() {
    static std::shared_ptr<PlatformKeyNameSource> source;
    return source;
}

// Platform names are looked up only for these two variants; other entries keep the table name.
bool IsPlainOrExtended(std::uint16_t flags) {
    const KeyVariant v = VariantFromFlags(flags);
    return v == KeyVariant::kPlain || v == KeyVariant::kExtended;
}

}  // namespace

// Both flags together mean a media key; injected alone gives kNone, which has no table entry;
// extended alone gives kExtended.
KeyVariant VariantFromFlags(std::uint32_t flags) {
    const bool extended = (flags & kKeyFlagExtended) != 0;
    const bool injected = (flags & kKeyFlagInjected) != 0;
    if (extended && injected) return KeyVariant::kMedia;
    if (extended) return KeyVariant::kExtended;
    if (injected) return KeyVariant::kNone;
    return KeyVariant::kPlain;
}

ScanKey ScanCodeKey(int scanCode, KeyVariant variant) {
    // Scan codes outside 0..127 and the kNone variant give an empty key with usage 0.
    if (scanCode < 0 || scanCode >= kScanCodeCount) return {};
    const ScanCodeEntry& e = kScanTable[scanCode];
    switch (variant) {
        case KeyVariant::kPlain:
            return e.plain;
        case KeyVariant::kExtended:
            return e.extended;
        case KeyVariant::kMedia:
            return e.media;
        case KeyVariant::kNone:
            break;
    }
    return {};
}

const UsageEntry& KeyboardUsageEntry(int usage) {
    static const UsageEntry kNone{};
    // An out-of-range usage gets a shared empty entry instead of an index past the table.
    return usage >= 0 && usage < kKeyboardUsageCount ? Usages().keyboard[usage] : kNone;
}

const UsageEntry& ConsumerUsageEntry(int usage) {
    static const UsageEntry kNone{};
    return usage >= 0 && usage < kConsumerUsageCount ? Usages().consumer[usage] : kNone;
}

// The default source names nothing, so callers fall back to the table's fixed names.
std::u16string PlatformKeyNameSource::Name(int /*scan*/, bool /*extended*/) {
    return {};
}

int PlatformKeyNameSource::ScanCodeForVirtualKey(int virtualKey) {
    // Virtual key to scan code of the media table: 0xAD gives 0x20, whose media entry is "Mute".
    static constexpr std::pair<int, int> kMediaVirtualKeys[] = {
        {0xA6, 0x6A}, {0xA7, 0x69}, {0xA8, 0x67}, {0xA9, 0x68}, {0xAA, 0x65}, {0xAB, 0x66},
        {0xAC, 0x32}, {0xAD, 0x20}, {0xAE, 0x2E}, {0xAF, 0x30}, {0xB0, 0x19}, {0xB1, 0x10},
        {0xB2, 0x24}, {0xB3, 0x22}, {0xB4, 0x6C}, {0xB5, 0x6D}, {0xB6, 0x6B}, {0xB7, 0x21},
    };
    for (const auto& [vk, scan] : kMediaVirtualKeys) {
        if (vk == virtualKey) return scan;
    }
    // Any other virtual key gives 0, which KeyFromHookEvent's range check then rejects.
    return 0;
}

void SetPlatformKeyNameSource(std::shared_ptr<PlatformKeyNameSource> source) {
    std::lock_guard<std::mutex> lock(SourceMutex());
    InstalledSource() = std::move(source);
}

std::shared_ptr<PlatformKeyNameSource> CurrentPlatformKeyNameSource() {
    std::lock_guard<std::mutex> lock(SourceMutex());
    // The default is created lazily under the same lock, so concurrent first callers share one
    // source.
    if (!InstalledSource()) InstalledSource() = std::make_shared<PlatformKeyNameSource>();
    return InstalledSource();
}

std::u16string PlatformKeyName(int scanCode, bool extended, PlatformKeyNameSource& source) {
    std::u16string name = source.Name(scanCode, extended);
    // Some layouts name Right Shift only without the extended bit.
    if (name.empty() && scanCode == 0x36 && extended) name = source.Name(scanCode, false);
    if (name.size() > kMaxPlatformNameChars) name.resize(kMaxPlatformNameChars);
    // The Japanese Ro key (0x73) shows a backslash or yen sign; shown as a fullwidth
    // backslash so it differs from the backslash key.
    constexpr char16_t kFullwidthBackslash = 0xFF3C;
    constexpr char16_t kFullwidthYen = 0xFFE5;
    // Only a one-character name of the unextended 0x73 key is replaced; other names pass through.
    if (scanCode == 0x73 && !extended && name.size() == 1 &&
        (name[0] == u'\\' || name[0] == kFullwidthYen))
        name[0] = kFullwidthBackslash;
    return name;
}

std::u16string PlatformKeyName(int scanCode, bool extended) {
    return PlatformKeyName(scanCode, extended, *CurrentPlatformKeyNameSource());
}

HookKey KeyFromHookEvent(int virtualKey, int scanCode, std::uint32_t hookFlags,
                         PlatformKeyNameSource& source) {
    // The hook flags are tested against the kKeyFlag masks only after this shift of 8 bits.
    const std::uint32_t flags = hookFlags << 8;
    const bool extended = (flags & kKeyFlagExtended) != 0;
    // An event with scan code 0 and both flags set gets its scan code from the virtual key, e.g.
    // 0x20 for virtual key 0xAD.
    if (scanCode == 0 && (flags & kKeyFlagsMedia) == kKeyFlagsMedia)
        scanCode = source.ScanCodeForVirtualKey(virtualKey);

    ScanKey key;
    std::u16string displayName;
    // For a kNone event ScanCodeKey gives an empty key, and the platform is asked only for plain
    // and extended ones.
    if (scanCode > 0 && scanCode < kScanCodeCount) {
        const KeyVariant variant = VariantFromFlags(flags);
        key = ScanCodeKey(scanCode, variant);
        if (variant == KeyVariant::kPlain || variant == KeyVariant::kExtended)
            displayName = PlatformKeyName(scanCode, extended, source);
    } else if ((scanCode == kScanHanjaExtended || scanCode == kScanHangulExtended) && extended) {
        key = ScanCodeKey(scanCode == kScanHanjaExtended ? 0x71 : 0x72, KeyVariant::kPlain);
        displayName = PlatformKeyName(scanCode, extended, source);
    }
    // The platform's name wins over the table's; an unknown key gives an empty name and usage 0.
    return {displayName.empty() ? Widen(key.name) : displayName, key.usage};
}

HookKey KeyFromHookEvent(int virtualKey, int scanCode, std::uint32_t hookFlags) {
    return KeyFromHookEvent(virtualKey, scanCode, hookFlags, *CurrentPlatformKeyNameSource());
}

UsageKey KeyFromUsage(int usage, PlatformKeyNameSource& source) {
    if (usage & kConsumerUsageBit) {
        const int consumer = usage - kConsumerUsageBit;
        if (consumer > 0 && consumer < kConsumerUsageCount) {
            const UsageEntry& e = Usages().consumer[consumer];
            return {Widen(e.name), e.scanCode, e.flags};
        }
        return {};
    }
    if (usage > 0 && usage < kKeyboardUsageCount) {
        const UsageEntry& e = Usages().keyboard[usage];
        // A usage no scan code produces has no key to ask the platform about.
        if (e.scanCode == 0) return {};
        std::u16string name;
        if (IsPlainOrExtended(e.flags))
            name = PlatformKeyName(e.scanCode, (e.flags & kKeyFlagExtended) != 0, source);
        // The table name stands in when the platform has none; scan code and flags are the stored
        // ones, so the moved Hanja entry reports kScanHanjaExtended.
        return {name.empty() ? Widen(e.name) : name, e.scanCode, e.flags};
    }
    return {};
}

UsageKey KeyFromUsage(int usage) {
    return KeyFromUsage(usage, *CurrentPlatformKeyNameSource());
}

}  // namespace z472
