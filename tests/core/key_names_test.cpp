/*
 * Tests how keys are mapped and named. A hook event (virtual key, scan code, flags) becomes a
 * usage and a display name, and a usage leads back to a scan code, flags and name. A platform
 * layout source may override the fixed names. The fake layout logs each query, so the tests can
 * check when the platform is asked and when it is left out. The installed default source is
 * replaced in one test and reset to nullptr at its end. A final sweep checks the whole scan-code
 * table in both directions.
 */
#include "core/key_names.h"

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/utf16.h"

namespace z472 {
namespace {

// Hook flag bits as the tests pass them: 0x01 marks an extended scan code and 0x10 an injected
// event.
constexpr std::uint32_t kHookExtended = 0x01;
constexpr std::uint32_t kHookInjected = 0x10;

// A keyboard layout for the tests: names by (scan, extended), and a log of every query.
class FakeLayout : public PlatformKeyNameSource {
public:
    // Names keyed by (scan, extended).
    std::map<std::pair<int, bool>, std::u16string> names;
    // Every query in call order, including those that found no name.
    std::vector<std::pair<int, bool>> queries;

    // Logs the query before the lookup, so asks for unmapped keys also show. An unmapped key
    // returns an empty string, which the code under test treats as having no platform name.
    std::u16string Name(int scan, bool extended) override {
        queries.emplace_back(scan, extended);
        const auto it = names.find({scan, extended});
        return it == names.end() ? std::u16string() : it->second;
    }
};

// Converts a fixed ASCII name into the UTF-16 form the results use.
std::u16string W(std::string_view ascii) {
    return Utf8ToUtf16(ascii);
}

// Virtual keys 0x51 and 0x41 both give usage 0x04 for scan 0x1E, so the scan code decides the
// usage. The layout only changes the name.
TEST(KeyNames, PlatformNamesFollowTheLayoutWhileUsagesStay) {
    FakeLayout french;
    french.names[{0x1E, false}] = u"Q";
    french.names[{0x10, false}] = u"A";

    // Scan 0x1E gives usage 0x04, which the French layout names Q.
    HookKey k = KeyFromHookEvent(0x51, 0x1E, 0, french);
    EXPECT_EQ(k.usage, 0x04);
    EXPECT_EQ(k.name, u"Q");
    // Usage 0x04 leads back to scan 0x1E with no flags, and the name is asked of the layout again.
    UsageKey u = KeyFromUsage(0x04, french);
    EXPECT_EQ(u.name, u"Q");
    EXPECT_EQ(u.scanCode, 0x1E);
    EXPECT_EQ(u.flags, 0);

    // Without a platform name the fixed names are used.
    PlatformKeyNameSource none;
    EXPECT_EQ(KeyFromHookEvent(0x41, 0x1E, 0, none).name, u"A");
    EXPECT_EQ(KeyFromUsage(0x04, none).name, u"A");
}

// Right Shift arrives with the extended bit, but the layout knows it only under the plain scan
// code. The log shows the extended ask first and then the plain retry.
TEST(KeyNames, RightShiftIsAskedForAgainWithoutTheExtendedBit) {
    FakeLayout layout;
    layout.names[{0x36, false}] = u"Maj droite";
    HookKey k = KeyFromHookEvent(0xA1, 0x36, kHookExtended, layout);
    EXPECT_EQ(k.usage, 0xE5);
    EXPECT_EQ(k.name, u"Maj droite");
    EXPECT_EQ(layout.queries, (std::vector<std::pair<int, bool>>{{0x36, true}, {0x36, false}}));

    // Only Right Shift gets the second query.
    layout.queries.clear();
    // Right Ctrl is also extended but is asked once, and with no name it falls back to the fixed
    // R-CTRL.
    EXPECT_EQ(KeyFromHookEvent(0xA3, 0x1D, kHookExtended, layout).name, u"R-CTRL");
    EXPECT_EQ(layout.queries, (std::vector<std::pair<int, bool>>{{0x1D, true}}));

    PlatformKeyNameSource none;
    EXPECT_EQ(KeyFromHookEvent(0xA1, 0x36, kHookExtended, none).name, u"R-SHIFT");
}

// Virtual key 0xAF with scan 0 and both flags maps to usage 0x80E9, named Volume+, and the layout
// is never queried even though it has a name for scan 0x30 extended.
TEST(KeyNames, MediaKeysInjectedWithoutScanCodeUseTheVirtualKey) {
    FakeLayout layout;  // media keys never take a platform name
    layout.names[{0x30, true}] = u"B";
    HookKey k = KeyFromHookEvent(0xAF, 0, kHookExtended | kHookInjected, layout);
    EXPECT_EQ(k.usage, 0x80E9);
    EXPECT_EQ(k.name, u"Volume+");
    EXPECT_TRUE(layout.queries.empty());

    // An unknown virtual key, or scan 0 without both flags, is no key.
    EXPECT_EQ(KeyFromHookEvent(0x41, 0, kHookExtended | kHookInjected, layout).usage, 0);
    EXPECT_EQ(KeyFromHookEvent(0xAF, 0, kHookExtended, layout).usage, 0);
    // Injected without extended has no variant, and the platform is not asked.
    k = KeyFromHookEvent(0xAF, 0x30, kHookInjected, layout);
    EXPECT_EQ(k.usage, 0);
    EXPECT_EQ(k.name, u"");
    EXPECT_TRUE(layout.queries.empty());
}

// Media usages come back with the extended and injected flags and their fixed names, even when the
// layout has a name for that scan.
TEST(KeyNames, KeyFromUsageEdges) {
    FakeLayout layout;
    layout.names[{0x20, true}] = u"not for media";
    UsageKey mute = KeyFromUsage(0x80E2, layout);
    EXPECT_EQ(mute.name, u"Mute");
    EXPECT_EQ(mute.scanCode, 0x20);
    EXPECT_EQ(mute.flags, kKeyFlagExtended | kKeyFlagInjected);

    // No scan code gives the non-US hash: it is the backslash key.
    UsageKey hash = KeyFromUsage(0x32, layout);
    UsageKey backslash = KeyFromUsage(0x31, layout);
    EXPECT_EQ(hash.name, backslash.name);
    EXPECT_EQ(hash.scanCode, 0x2B);
    EXPECT_EQ(hash.scanCode, backslash.scanCode);
    EXPECT_EQ(hash.flags, backslash.flags);

    layout.queries.clear();
    // Zero, high-bit codes with no entry, out-of-range and negative values, 256, 0x01 and 0x80FF
    // all give an empty name, scan 0 and flags 0.
    for (int usage : {0, 0x8000, 0x8400, 0x18000, -1, 256, 0x01, 0x80FF}) {
        const UsageKey k = KeyFromUsage(usage, layout);
        EXPECT_EQ(k.name, u"") << usage;
        EXPECT_EQ(k.scanCode, 0) << usage;
        EXPECT_EQ(k.flags, 0) << usage;
    }
    EXPECT_TRUE(layout.queries.empty());  // nothing to ask the platform about
}

// Korean keys arrive as extended scans 0xF1 and 0xF2, outside the table's 0 to 127 range, and map
// to usages 0x91 and 0x90. Without the extended bit they are no key.
TEST(KeyNames, KoreanKeysReportedAsExtendedF1AndF2) {
    FakeLayout layout;
    layout.names[{0xF2, true}] = u"\uD55C\uC601";
    EXPECT_EQ(KeyFromHookEvent(0x19, 0xF1, kHookExtended, layout).usage, 0x91);
    EXPECT_EQ(KeyFromHookEvent(0x19, 0xF1, kHookExtended, layout).name, u"HANJA/KANJI");
    EXPECT_EQ(KeyFromHookEvent(0x15, 0xF2, kHookExtended, layout).name, u"\uD55C\uC601");
    EXPECT_EQ(KeyFromHookEvent(0x15, 0xF2, 0, layout).usage, 0);  // only when extended

    // Usage 0x90 goes back to extended scan 0xF2, whose layout name is used.
    const UsageKey hangul = KeyFromUsage(0x90, layout);
    EXPECT_EQ(hangul.scanCode, 0xF2);
    EXPECT_EQ(hangul.flags, kKeyFlagExtended);
    EXPECT_EQ(hangul.name, u"\uD55C\uC601");
    EXPECT_EQ(KeyFromUsage(0x91, layout).scanCode, 0xF1);
}

// PlatformKeyName turns a backslash or fullwidth yen name on the non-extended 0x73 key into U+FF3C
// and keeps other names. The extended 0x73 and the 0x2B key are left alone, and any name is cut to
// 128 units.
TEST(KeyNames, PlatformNameRepairs) {
    struct Case {
        const char* what;
        int scan;
        bool extended;
        std::u16string platform;
        std::u16string shown;
    };
    const Case cases[] = {
        {"Ro key backslash", 0x73, false, u"\\", u"\uFF3C"},
        {"Ro key fullwidth yen", 0x73, false, u"\uFFE5", u"\uFF3C"},
        {"Ro key other name", 0x73, false, u"\u308D", u"\u308D"},
        {"extended 0x73 untouched", 0x73, true, u"\\", u"\\"},
        {"backslash key untouched", 0x2B, false, u"\\", u"\\"},
        {"long names cut at 128", 0x1E, false, std::u16string(300, u'n'),
         std::u16string(128, u'n')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeLayout layout;
        layout.names[{c.scan, c.extended}] = c.platform;
        EXPECT_EQ(PlatformKeyName(c.scan, c.extended, layout), c.shown);
    }
}

// The short forms use the installed source. Usage 0x14 is Q at scan 0x10, which this layout names
// A. After resetting to nullptr the fixed Q returns, and media lookup still works.
TEST(KeyNames, InstalledSourceServesTheShortForms) {
    auto layout = std::make_shared<FakeLayout>();
    layout->names[{0x10, false}] = u"A";
    SetPlatformKeyNameSource(layout);
    EXPECT_EQ(KeyFromHookEvent(0x41, 0x10, 0).name, u"A");
    EXPECT_EQ(KeyFromUsage(0x14).name, u"A");
    EXPECT_EQ(PlatformKeyName(0x10, false), u"A");
    SetPlatformKeyNameSource(nullptr);
    EXPECT_EQ(KeyFromUsage(0x14).name, u"Q");
    EXPECT_EQ(KeyFromHookEvent(0xAF, 0, kHookExtended | kHookInjected).usage, 0x80E9);
}

// Every key of the scan-code table: the hook event gives its fixed name and usage, the usage
// leads back to the scan code and flags, and every scan code and variant not listed is no key.
TEST(KeyNames, ScanCodeTableRoundTrip) {
    // The variant indexes both flag arrays below: plain uses no flags, extended uses the extended
    // bit, and media uses extended plus injected.
    enum Variant { kPlain, kExtended, kMedia };
    struct Key {
        int scan;
        Variant variant;
        std::string name;
        int usage;
    };
    std::vector<Key> keys;
    // Each row lists letters in scan order, with usage 0x04 plus the letter's offset from 'A'. For
    // example T sits at 0x10 + 4 = 0x14 with usage 0x04 + 19 = 0x17.
    const std::pair<int, std::string> letterRows[] = {
        {0x10, "QWERTYUIOP"}, {0x1E, "ASDFGHJKL"}, {0x2C, "ZXCVBNM"}};
    for (const auto& [first, letters] : letterRows)
        for (std::size_t i = 0; i < letters.size(); ++i)
            keys.push_back({first + static_cast<int>(i), kPlain, std::string(1, letters[i]),
                            0x04 + (letters[i] - 'A')});
    const std::string digits = "1234567890";
    // Digits 1 to 0 take scans 0x02 to 0x0B and usages 0x1E to 0x27.
    for (int i = 0; i < 10; ++i)
        keys.push_back({0x02 + i, kPlain, std::string(1, digits[i]), 0x1E + i});
    // F1 to F10 take scans 0x3B to 0x44 and usages 0x3A to 0x43. F11 and F12 follow at their own
    // scan codes.
    for (int i = 0; i < 10; ++i)
        keys.push_back({0x3B + i, kPlain, "F" + std::to_string(i + 1), 0x3A + i});
    keys.push_back({0x57, kPlain, "F11", 0x44});
    keys.push_back({0x58, kPlain, "F12", 0x45});
    // F13 to F23 take scans 0x64 to 0x6E and usages 0x68 to 0x72. F24 sits apart at 0x76.
    for (int i = 0; i < 11; ++i)
        keys.push_back({0x64 + i, kPlain, "F" + std::to_string(13 + i), 0x68 + i});
    keys.push_back({0x76, kPlain, "F24", 0x73});
    const std::vector<Key> others = {
        {0x01, kPlain, "Esc", 0x29},
        {0x0C, kPlain, "-_", 0x2D},
        {0x0D, kPlain, "=+", 0x2E},
        {0x0E, kPlain, "Backspace", 0x2A},
        {0x0F, kPlain, "TAB", 0x2B},
        {0x1A, kPlain, "[{", 0x2F},
        {0x1B, kPlain, "]}", 0x30},
        {0x1C, kPlain, "Enter", 0x28},
        {0x1C, kExtended, "NPAD Enter", 0x58},
        {0x1D, kPlain, "L-CTRL", 0xE0},
        {0x1D, kExtended, "R-CTRL", 0xE4},
        {0x27, kPlain, ";:", 0x33},
        {0x28, kPlain, "'\"", 0x34},
        {0x29, kPlain, "`~", 0x35},
        {0x2A, kPlain, "L-SHIFT", 0xE1},
        {0x2B, kPlain, "\\|", 0x31},
        {0x33, kPlain, ",<", 0x36},
        {0x34, kPlain, ".>", 0x37},
        {0x35, kPlain, "/?", 0x38},
        {0x35, kExtended, "NPAD /", 0x54},
        {0x36, kExtended, "R-SHIFT", 0xE5},
        {0x37, kPlain, "NPAD *", 0x55},
        {0x37, kExtended, "PrintScreen", 0x46},
        {0x38, kPlain, "L-ALT", 0xE2},
        {0x38, kExtended, "R-ALT", 0xE6},
        {0x39, kPlain, "Spacebar", 0x2C},
        {0x3A, kPlain, "CapsLock", 0x39},
        {0x45, kPlain, "Pause", 0x48},
        {0x45, kExtended, "NumLock", 0x53},
        {0x46, kPlain, "ScrollLock", 0x47},
        {0x47, kPlain, "NPAD 7", 0x5F},
        {0x47, kExtended, "Home", 0x4A},
        {0x48, kPlain, "NPAD 8", 0x60},
        {0x48, kExtended, "Up", 0x52},
        {0x49, kPlain, "NPAD 9", 0x61},
        {0x49, kExtended, "PageUp", 0x4B},
        {0x4A, kPlain, "NPAD -", 0x56},
        {0x4B, kPlain, "NPAD 4", 0x5C},
        {0x4B, kExtended, "Left", 0x50},
        {0x4C, kPlain, "NPAD 5", 0x5D},
        {0x4D, kPlain, "NPAD 6", 0x5E},
        {0x4D, kExtended, "Right", 0x4F},
        {0x4E, kPlain, "NPAD +", 0x57},
        {0x4F, kPlain, "NPAD 1", 0x59},
        {0x4F, kExtended, "End", 0x4D},
        {0x50, kPlain, "NPAD 2", 0x5A},
        {0x50, kExtended, "Down", 0x51},
        {0x51, kPlain, "NPAD 3", 0x5B},
        {0x51, kExtended, "PageDown", 0x4E},
        {0x52, kPlain, "NPAD 0", 0x62},
        {0x52, kExtended, "Insert", 0x49},
        {0x53, kPlain, "NPAD .", 0x63},
        {0x53, kExtended, "Delete", 0x4C},
        {0x56, kPlain, "\\|", 0x64},
        {0x5B, kExtended, "L-WIN", 0xE3},
        {0x5C, kExtended, "R-WIN", 0xE7},
        {0x5D, kExtended, "Menu", 0x65},
        {0x70, kPlain, "KANA", 0x88},
        {0x71, kPlain, "HANJA/KANJI", 0x91},
        {0x72, kPlain, "KANA/HANGUL", 0x90},
        {0x73, kPlain, "\\", 0x87},
        {0x79, kPlain, "Convert", 0x8A},
        {0x7B, kPlain, "NonConvert", 0x8B},
        {0x7D, kPlain, "Yen", 0x89},
        {0x10, kMedia, "Prev Track", 0x80B6},
        {0x19, kMedia, "Next Track", 0x80B5},
        {0x20, kMedia, "Mute", 0x80E2},
        {0x21, kMedia, "Calculator", 0x8192},
        {0x22, kMedia, "Play/Pause", 0x80CD},
        {0x24, kMedia, "Stop", 0x80B7},
        {0x2E, kMedia, "Volume-", 0x80EA},
        {0x30, kMedia, "Volume+", 0x80E9},
        {0x32, kMedia, "WWW Home", 0x8223},
        {0x65, kMedia, "WWW Search", 0x8221},
        {0x66, kMedia, "WWW Favorites", 0x822A},
        {0x67, kMedia, "WWW Refresh", 0x8227},
        {0x68, kMedia, "WWW Stop", 0x8226},
        {0x69, kMedia, "WWW Forward", 0x8225},
        {0x6A, kMedia, "WWW Back", 0x8224},
        {0x6B, kMedia, "MyComputer", 0x8194},
        {0x6C, kMedia, "E-Mail", 0x818A},
        {0x6D, kMedia, "MediaSelect", 0x8183},
    };
    keys.insert(keys.end(), others.begin(), others.end());

    const std::uint32_t hookFlags[] = {0, kHookExtended, kHookExtended | kHookInjected};
    const std::uint16_t usageFlags[] = {0, kKeyFlagExtended, kKeyFlagsMedia};
    PlatformKeyNameSource none;
    // Records every (scan, variant) pair the table covers, so the sweep below can skip them.
    std::map<std::pair<int, int>, const Key*> listed;
    for (const Key& key : keys) {
        SCOPED_TRACE(key.name);
        listed[{key.scan, key.variant}] = &key;
        // Virtual key 0 shows that usage and name come from the scan code and flags alone.
        const HookKey hook = KeyFromHookEvent(0, key.scan, hookFlags[key.variant], none);
        EXPECT_EQ(hook.usage, key.usage);
        EXPECT_EQ(hook.name, W(key.name));

        const UsageKey back = KeyFromUsage(key.usage, none);
        EXPECT_EQ(back.name, W(key.name));
        // Listed at 0x71 and 0x72, they come back as 0x71 | 0x80 = 0xF1 and 0x72 | 0x80 = 0xF2,
        // with only the extended flag.
        if (key.usage == 0x91 || key.usage == 0x90) {
            // The Korean keys come back as the codes the platform reports them with.
            EXPECT_EQ(back.scanCode, key.scan | 0x80);
            EXPECT_EQ(back.flags, kKeyFlagExtended);
        } else {
            EXPECT_EQ(back.scanCode, key.scan);
            EXPECT_EQ(back.flags, usageFlags[key.variant]);
        }
    }
    // Every scan from 0 to 127, in every variant not in the table, must give no usage and no name.
    for (int scan = 0; scan < 128; ++scan) {
        for (int variant = kPlain; variant <= kMedia; ++variant) {
            if (listed.count({scan, variant})) continue;
            const HookKey hook = KeyFromHookEvent(0, scan, hookFlags[variant], none);
            EXPECT_EQ(hook.usage, 0) << scan << " variant " << variant;
            EXPECT_EQ(hook.name, u"") << scan << " variant " << variant;
        }
        // Injected without extended: no variant at all.
        EXPECT_EQ(KeyFromHookEvent(0, scan, kHookInjected, none).usage, 0) << scan;
    }
}

}  // namespace
}  // namespace z472
