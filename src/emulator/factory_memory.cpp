#include "emulator/factory_memory.h"

#include <algorithm>

#include "core/bytes.h"

namespace z472::emulator {

std::array<std::uint8_t, kSettingsDataBytes> FactorySettings() {
    std::array<std::uint8_t, kSettingsDataBytes> s{};
    s[setting::kGameMode] = 0;
    s[setting::kGameOptions] = 0;
    s[setting::kBrightness] = kMaxBrightness;
    s[setting::kReserved3] = 0;
    s[setting::kLightChanged] = 1;
    s[setting::kColour] = kColourMulticolour;
    s[setting::kSpeed] = 2;
    s[setting::kReserved7] = 0;
    s[setting::kEffectGroup] = 3;
    // Every group starts at its first variant (bytes 9..14 stay 0).
    s[setting::kCustomMode] = 0;
    s[setting::kCustomIndex] = 0;
    s[setting::kReserved17] = 7;
    s[setting::kSideEffect] = 1;  // streamer
    s[setting::kSideSpeed] = 2;
    s[setting::kRollover] = 1;
    s[setting::kReserved21] = 1;
    return s;
}

std::vector<std::string_view> FactoryLitKeys() {
    return {"KEY_Q",  "KEY_W",    "KEY_E",    "KEY_R",      "KEY_A",     "KEY_S",
            "KEY_D",  "KEY_F",    "KEY_TAB",  "KEY_LSHIFT", "KEY_LCTRL", "KEY_SPACE",
            "KEY_UP", "KEY_DOWN", "KEY_LEFT", "KEY_RIGHT"};
}

std::array<std::uint8_t, kMatrixDataBytes> FactoryMatrix() {
    std::array<std::uint8_t, kMatrixDataBytes> matrix{};
    for (std::string_view key : FactoryLitKeys()) {
        const int code = MatrixCodeOf(key);
        if (code < 0) continue;
        const std::size_t place = static_cast<std::size_t>((code & 7) * kKeyColumns + (code >> 3));
        matrix[place] = kFactoryLitColour;
    }
    return matrix;
}

const std::array<FactoryAction, kActionCount>& FactoryActions() {
    // Classes: 5 consumer control, 7 Windows function / single key, 9 special function.
    static const std::array<FactoryAction, kActionCount> actions = {{
        // G1: nothing assigned. The firmware's disabled key: no words, and no caption id
        // since captions are the configurator's.
        {7, 1, {}, "unassigned"},
        // G2: Play/Pause (consumer usage 0xCD).
        {5, 0, {kWordConsumer | 0xCD}, "play/pause"},
        // G3: next onboard profile (special function 0xF1).
        {9, 1, {kWordSpecial | 0xF1}, "profile cycle"},
        // G4: Windows+E, open the file manager, as a key press with the Windows modifier.
        {7, 0, {kWordWindows | 0x08}, "Windows+E"},
    }};
    return actions;
}

std::array<std::uint8_t, kActionDataBytes> FactoryActionBytes(int key) {
    std::array<std::uint8_t, kActionDataBytes> bytes;
    bytes.fill(kErasedFlash);
    if (key < 0 || key >= kActionCount) return bytes;
    const FactoryAction& a = FactoryActions()[static_cast<std::size_t>(key)];
    const std::size_t count = std::min(a.words.size(), action::kMaxWords);
    bytes[action::kClass] = a.actionClass;
    bytes[action::kLabel] = 0;
    bytes[action::kMode] = a.mode;
    bytes[action::kCount] = static_cast<std::uint8_t>(count);
    for (std::size_t i = 0; i < count; ++i) PutU16(&bytes[action::kWords + 2 * i], a.words[i]);
    return bytes;
}

}  // namespace z472::emulator
