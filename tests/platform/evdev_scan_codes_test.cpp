// The keys the keyboard capture reports: every evdev key of the table comes out of the key
// tables as the key it is, and every key the recorder can name has an evdev key that
// produces it. Also the virtual keys that go with the keysyms.
#include "platform/evdev_scan_codes.h"

#include <linux/input-event-codes.h>

#include <cstdint>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "core/key_names.h"
#include "core/utf16.h"
#include "platform/keyboard_capture.h"
#include "platform/virtual_keys.h"

#include <X11/XF86keysym.h>
#include <X11/keysym.h>

namespace z472 {
namespace {

std::uint32_t HookFlags(const EvdevScanCode& key) {
    return (key.extended ? kHookFlagExtended : 0u) | (key.media ? kHookFlagInjected : 0u);
}

TEST(EvdevScanCodes, EveryKeyRoundTripsThroughTheKeyTables) {
    PlatformKeyNameSource fixedNames;
    std::set<std::uint16_t> seen;
    for (const EvdevScanCode& key : EvdevScanCodeTable()) {
        SCOPED_TRACE("evdev " + std::to_string(key.evdevCode));
        EXPECT_GT(key.scanCode, 0);
        EXPECT_LT(key.scanCode, 256);  // what the hook passes on
        EXPECT_TRUE(!key.media || key.extended);
        const HookKey named = KeyFromHookEvent(0, key.scanCode, HookFlags(key), fixedNames);
        if (named.usage == 0) continue;  // power keys and a few national keys have no usage
        seen.insert(named.usage);
        // The usage leads back to the same scan code and flags.
        const UsageKey back = KeyFromUsage(named.usage, fixedNames);
        EXPECT_EQ(back.scanCode, key.scanCode);
        EXPECT_EQ(back.flags, HookFlags(key) << 8);
        EXPECT_EQ(back.name, named.name);
    }

    // Every key the tables can name is reachable from a Linux key, except the non-US hash
    // key, which set 1 reports as the backslash key.
    for (int usage = 1; usage < 256; ++usage) {
        if (KeyboardUsageEntry(usage).scanCode == 0 || usage == 0x32) continue;
        EXPECT_TRUE(seen.count(static_cast<std::uint16_t>(usage)))
            << "no evdev key gives usage 0x" << std::hex << usage << " ("
            << KeyboardUsageEntry(usage).name << ")";
    }
    for (int usage = 1; usage < 1024; ++usage) {
        if (ConsumerUsageEntry(usage).name.empty()) continue;
        EXPECT_TRUE(seen.count(static_cast<std::uint16_t>(kConsumerUsageBit + usage)))
            << "no evdev key gives consumer usage 0x" << std::hex << usage << " ("
            << ConsumerUsageEntry(usage).name << ")";
    }
}

TEST(EvdevScanCodes, KeysWhereTheHookDiffersFromTheWireAreReportedAsTheHookDoes) {
    PlatformKeyNameSource fixedNames;
    struct Case {
        int evdev;
        const char* name;
        std::uint16_t usage;
    };
    const Case cases[] = {
        {KEY_A, "A", 0x04},
        {KEY_RIGHTSHIFT, "R-SHIFT", 0xE5},  // extended 0x36
        {KEY_NUMLOCK, "NumLock", 0x53},     // extended 0x45
        {KEY_PAUSE, "Pause", 0x48},         // plain 0x45
        {KEY_SYSRQ, "PrintScreen", 0x46},
        {KEY_KPASTERISK, "NPAD *", 0x55},
        {KEY_KPENTER, "NPAD Enter", 0x58},
        {KEY_KP7, "NPAD 7", 0x5F},
        {KEY_HOME, "Home", 0x4A},
        {KEY_102ND, "\\|", 0x64},
        {KEY_F13, "F13", 0x68},
        {KEY_F24, "F24", 0x73},
        {KEY_HANJA, "HANJA/KANJI", 0x91},  // extended 0xF1
        {KEY_HANGEUL, "KANA/HANGUL", 0x90},
        {KEY_LEFTMETA, "L-WIN", 0xE3},
        {KEY_COMPOSE, "Menu", 0x65},
        {KEY_VOLUMEUP, "Volume+", 0x80E9},  // media: extended and injected
        {KEY_FILE, "MyComputer", 0x8194},   // both spellings of a media key
        {KEY_COMPUTER, "MyComputer", 0x8194},
        {KEY_CONFIG, "MediaSelect", 0x8183},
    };
    for (const Case& c : cases) {
        const auto key = ScanCodeForEvdev(c.evdev);
        ASSERT_TRUE(key) << c.name;
        const HookKey named = KeyFromHookEvent(0, key->scanCode, HookFlags(*key), fixedNames);
        EXPECT_EQ(Utf16ToUtf8(named.name), c.name);
        EXPECT_EQ(named.usage, c.usage) << c.name;
    }
    for (int unknown : {-1, 0, 84, KEY_MACRO, KEY_MAX, 100000})
        EXPECT_FALSE(ScanCodeForEvdev(unknown)) << unknown;
}

TEST(VirtualKeys, FollowTheKeysymAsWindowsFollowsTheLayout) {
    struct Case {
        std::uint32_t keysym;
        int vk;
    };
    const Case cases[] = {
        {XK_a, 'A'},
        {XK_Q, 'Q'},  // the layout decides (Q on AZERTY's A key)
        {XK_0, '0'},
        {XK_F1, 0x70},
        {XK_F24, 0x87},
        {XK_KP_7, 0x67},
        {XK_KP_Home, 0x24},  // keypad 7 with Num Lock on or off
        {XK_KP_Enter, 0x0D},
        {XK_Shift_R, 0xA1},
        {XK_ISO_Level3_Shift, 0xA5},
        {XK_semicolon, 0xBA},
        {XK_less, 0xE2},
        {XF86XK_AudioRaiseVolume, 0xAF},
        {XK_udiaeresis, 0},
        {XK_dead_acute, 0},
        {XF86XK_Tools, 0xB5},
        {0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VirtualKeyFromKeysym(c.keysym), c.vk) << std::hex << c.keysym;
}

}  // namespace
}  // namespace z472
