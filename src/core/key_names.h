// Key names and codes: between the key events a keyboard hook delivers (virtual key, scan
// code set 1, event flags), HID usages (what macros store), and the names the user sees.
//
// A display name is the platform's own, layout-dependent name of the key when the platform
// has one ("Q" for the key at scan 0x1E on a French layout), else a fixed name of the
// scan-code table. The platform is reached through PlatformKeyNameSource so the layout
// service (xkbcommon under X11) plugs in from outside core and tests can fake a layout.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace z472 {

// Event flags: the hook's flag word shifted left by 8.
inline constexpr std::uint16_t kKeyFlagExtended = 0x0100;
inline constexpr std::uint16_t kKeyFlagInjected = 0x1000;
// Media keys arrive extended and injected (the platform synthesises them).
inline constexpr std::uint16_t kKeyFlagsMedia = kKeyFlagExtended | kKeyFlagInjected;

// A usage of the HID Consumer page is written 0x8000 + usage in the key tables.
inline constexpr std::uint16_t kConsumerUsageBit = 0x8000;

// Scan codes the platform reports for the Korean Hanja and Hangul keys (with the extended
// flag), standing for the plain keys at 0x71 and 0x72.
inline constexpr int kScanHanjaExtended = 0xF1;
inline constexpr int kScanHangulExtended = 0xF2;

enum class KeyVariant { kNone, kPlain, kExtended, kMedia };

// Neither flag: plain; extended only: extended; both: media; injected alone: none.
KeyVariant VariantFromFlags(std::uint32_t flags);

// One variant of a scan code: the fixed name and the usage (0 and "" when it has none).
struct ScanKey {
    std::string_view name;
    std::uint16_t usage = 0;
};

// The scan-code table, scan codes 0..127 (anything else has no key).
ScanKey ScanCodeKey(int scanCode, KeyVariant variant);

// Entry of the usage tables: which scan code and flags produce the usage, and its fixed name.
struct UsageEntry {
    std::string_view name;
    int scanCode = 0;
    std::uint16_t flags = 0;
};

// The usage tables, built once from the scan-code table: keyboard usages 0..255, consumer
// usages 0..1023. Out-of-range usages give an empty entry.
const UsageEntry& KeyboardUsageEntry(int usage);
const UsageEntry& ConsumerUsageEntry(int usage);

// The platform's view of the keyboard layout. The default gives no names, so the fixed names
// are used, and knows the scan codes of the media virtual keys (see ScanCodeForVirtualKey).
class PlatformKeyNameSource {
public:
    virtual ~PlatformKeyNameSource() = default;

    // The name of the key at `scan` (set 1) with or without the extended flag in the current
    // layout, telling left and right keys apart; empty when the platform has none.
    virtual std::u16string Name(int scan, bool extended);

    // The scan code of a virtual key, for media keys the platform injects without one.
    // The default knows the Windows media virtual keys a hook delivers:
    //   0xA6 Browser Back -> 0x6A      0xAE Volume Down -> 0x2E     0xB4 Mail -> 0x6C
    //   0xA7 Browser Forward -> 0x69   0xAF Volume Up -> 0x30       0xB5 Media Select -> 0x6D
    //   0xA8 Browser Refresh -> 0x67   0xB0 Next Track -> 0x19      0xB6 App 1 (My Computer) ->
    //   0x6B 0xA9 Browser Stop -> 0x68      0xB1 Previous Track -> 0x10  0xB7 App 2 (Calculator) ->
    //   0x21 0xAA Browser Search -> 0x65    0xB2 Stop -> 0x24 0xAB Browser Favorites -> 0x66 0xB3
    //   Play/Pause -> 0x22 0xAC Browser Home -> 0x32      0xAD Volume Mute -> 0x20
    // (the media column of the scan-code table); 0 for any other key.
    virtual int ScanCodeForVirtualKey(int virtualKey);
};

// The source the functions without an explicit source use; null restores the default.
// Installing and using may happen from different threads.
void SetPlatformKeyNameSource(std::shared_ptr<PlatformKeyNameSource> source);
std::shared_ptr<PlatformKeyNameSource> CurrentPlatformKeyNameSource();

// The platform's name of a plain or extended key (at most 128 characters), or empty. When
// the extended Right Shift (0x36) has no name, the name without the extended bit is asked
// for; the key at 0x73 named "\" or a fullwidth yen sign is shown as a fullwidth backslash.
std::u16string PlatformKeyName(int scanCode, bool extended, PlatformKeyNameSource& source);
std::u16string PlatformKeyName(int scanCode, bool extended);

struct HookKey {
    std::u16string name;  // display name, or the fixed name; empty for unknown keys
    std::uint16_t usage = 0;
};

// The key of a hook event; `hookFlags` is the hook's flag word (0x01 extended, 0x10
// injected).
HookKey KeyFromHookEvent(int virtualKey, int scanCode, std::uint32_t hookFlags,
                         PlatformKeyNameSource& source);
HookKey KeyFromHookEvent(int virtualKey, int scanCode, std::uint32_t hookFlags);

struct UsageKey {
    std::u16string name;
    int scanCode = 0;
    std::uint16_t flags = 0;  // kKeyFlagExtended / kKeyFlagsMedia, as the hook would report
};

// The key of a usage (keyboard usage, or 0x8000 + consumer usage). Media keys are always
// named by the fixed names; keyboard keys by the platform when it has a name.
UsageKey KeyFromUsage(int usage, PlatformKeyNameSource& source);
UsageKey KeyFromUsage(int usage);

}  // namespace z472
