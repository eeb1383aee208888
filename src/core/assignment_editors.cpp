/*
 * Converts between macro records and the state shown by the key-combo, mouse-fire and key-fire
 * editors. The Show functions decode a record's action words and modifier bytes into editor state,
 * and the Commit functions encode edited state back as action words and a mode byte through
 * WriteWords. KeyCodeOfWord is the shared decoding of a word into a nameable key code.
 * MacroWindowCaption builds each window's caption from the same Show functions, so a caption
 * matches what the editor would show.
 */
#include "core/assignment_editors.h"

#include <algorithm>
#include <optional>

#include "core/key_action.h"
#include "core/key_names.h"
#include "core/key_templates.h"
#include "core/numeric_edit.h"

namespace z472 {

namespace {

// Index i of each of these three arrays belongs to the same modifier, and of kButtonMasks to the
// same FireButton value; ShowKeyCombo, CommitKeyCombo and the hot-key caption rely on this order.
constexpr std::array<std::uint16_t, 4> kModifierWords = {kModCtrl, kModShift, kModAlt, kModWin};
constexpr std::array<const char16_t*, 4> kModifierNames = {u"Ctrl", u"Shift", u"Alt", u"Win"};
constexpr std::array<std::uint16_t, 3> kButtonMasks = {1, 2, 4};
// UI texts of the button menu: "LB Click", "RB Click", "MB Click".
constexpr std::array<int, 3> kButtonTexts = {102, 103, 104};

// A missing or negative speed becomes 0 and anything from 256 up saturates to 0xFF, so "300" gives
// kEventDelay | 0xFF; only the low byte carries the speed, which ShowFire reads back.
std::uint16_t FireDelayWord(const std::u16string& speedText) {
    const int speed = std::max(0, ParseEditNumber(speedText).value_or(0));
    return static_cast<std::uint16_t>(kEventDelay | (speed < 256 ? speed : 0xFF));
}

// The repeat count lives in the action's one-byte mode, so the text is clamped to 0..255 rather
// than wrapped.
std::uint8_t FireTimes(const std::u16string& timesText) {
    return static_cast<std::uint8_t>(std::clamp(ParseEditNumber(timesText).value_or(0), 0, 255));
}

// Writes the words from index 0 and sets the word count to the list length; the mode byte is
// replaced by byte2.
void WriteWords(MacroRecord& record, std::initializer_list<std::uint16_t> words,
                std::uint8_t byte2) {
    KeyAction a = record.action();
    std::size_t i = 0;
    for (std::uint16_t w : words) a.setWord(i++, w);
    a.setWordCount(static_cast<std::uint8_t>(words.size()));
    a.setMode(byte2);
    record.setAction(a);
}

// The decimal digits are ASCII, so widening each char gives the same UTF-16 text.
std::u16string Number(int n) {
    const std::string s = std::to_string(n);
    return {s.begin(), s.end()};
}

}  // namespace

// Words with 0x8000 set, or with a 0x3000 field other than 0x0000 or 0x1000, name no key and give
// 0; for example 0x1023 gives 0x23 + kConsumerUsageBit.
int KeyCodeOfWord(std::uint16_t word) {
    if (word & 0x8000) return 0;
    switch (word & 0x3000) {
        case 0x0000:
            return word & 0x0FFF;
        case 0x1000:
            return (word & 0x0FFF) + kConsumerUsageBit;
        default:
            return 0;
    }
}

KeyComboState ShowKeyCombo(const MacroRecord& record, const KeyCodeNamer& name) {
    KeyComboState s;
    const KeyAction a = record.action();
    const std::uint16_t word = a.word(4);
    if (const int code = KeyCodeOfWord(word); code != 0) {
        s.keyName = name(code);
        // keyWord stays 0 when the namer knows no name, so CommitKeyCombo then needs a modifier to
        // accept the state.
        if (!s.keyName.empty()) s.keyWord = word;
    }
    s.none = record.bytes[MacroRecord::kNoModifier] != 0;
    for (std::size_t i = 0; i < 4; ++i)
        s.modifiers[i] = !s.none && record.bytes[MacroRecord::kModifierStates + i] != 0;
    return s;
}

bool CommitKeyCombo(const KeyComboState& state, MacroRecord& record) {
    std::array<std::uint16_t, 4> words{};
    bool anyModifier = false;
    if (!state.none) {
        for (std::size_t i = 0; i < 4; ++i) {
            words[i] = state.modifiers[i] ? kModifierWords[i] : 0;
            anyModifier = anyModifier || state.modifiers[i];
        }
    }
    // A combo with neither key nor modifier is refused and the record is left unchanged.
    if (state.keyWord == 0 && !anyModifier) return false;
    record.bytes[MacroRecord::kNoModifier] = state.none ? 1 : 0;
    // With None the toggles keep their last choice for when None is cleared again.
    if (!state.none)
        for (std::size_t i = 0; i < 4; ++i)
            record.bytes[MacroRecord::kModifierStates + i] = state.modifiers[i] ? 1 : 0;
    WriteWords(record, {words[0], words[1], words[2], words[3], state.keyWord}, 0);
    return true;
}

FireState ShowFire(const MacroRecord& record, const KeyCodeNamer& name) {
    FireState s;
    const KeyAction a = record.action();
    const std::uint16_t first = a.word(0);
    if (a.wordCount() != 0) {
        // Bit 2 is tested before bit 4, so a word with both shows as the right button; an empty
        // action leaves the default.
        s.button = (first & 2)   ? FireButton::kRight
                   : (first & 4) ? FireButton::kMiddle
                                 : FireButton::kLeft;
    }
    if (const int code = KeyCodeOfWord(first); code != 0) {
        s.keyName = name(code);
        if (!s.keyName.empty()) s.keyWord = first;
    }
    s.speedText = Number(a.word(1) & 0xFF);
    s.timesText = Number(a.mode());
    return s;
}

bool CommitMouseFire(const FireState& state, MacroRecord& record) {
    const std::uint16_t mask = kButtonMasks[static_cast<std::size_t>(state.button)];
    const std::uint16_t delay = FireDelayWord(state.speedText);
    WriteWords(record,
               {static_cast<std::uint16_t>(kEventMouse | mask), delay,
                static_cast<std::uint16_t>(kEventMouse | kEventRelease | mask), delay},
               FireTimes(state.timesText));
    return true;
}

bool CommitKeyFire(const FireState& state, MacroRecord& record) {
    if (state.keyWord == 0) return false;
    const std::uint16_t delay = FireDelayWord(state.speedText);
    // The release keeps only the low 14 bits of the press word, so any 0x8000 or 0x4000 bit is
    // dropped before kEventRelease is added.
    const auto release = static_cast<std::uint16_t>((state.keyWord & 0x3FFF) | kEventRelease);
    WriteWords(record, {state.keyWord, delay, release, delay}, FireTimes(state.timesText));
    return true;
}

std::u16string MacroWindowCaption(int mode, const MacroRecord& record, const KeyCodeNamer& name,
                                  const EditorTextLookup& text) {
    switch (mode) {
        case kMacroWindowManager:
        case kMacroWindowSelect:
            return record.name();
        case kMacroWindowMouseFire:
            // Without a text lookup the mouse-fire caption is empty.
            return text
                       ? text(kButtonTexts[static_cast<std::size_t>(ShowFire(record, name).button)])
                       : std::u16string();
        case kMacroWindowKeyboardFire:
            return ShowFire(record, name).keyName;
        // Gives modifiers in Ctrl, Shift, Alt, Win order, then the key, joined by '+', such as
        // "Ctrl+Alt+A".
        case kMacroWindowHotKey: {
            const KeyComboState s = ShowKeyCombo(record, name);
            std::u16string caption;
            for (std::size_t i = 0; i < 4; ++i) {
                if (!s.modifiers[i]) continue;
                if (!caption.empty()) caption += u'+';
                caption += kModifierNames[i];
            }
            if (s.keyWord != 0) {
                if (!caption.empty()) caption += u'+';
                caption += s.keyName;
            }
            return caption;
        }
        default:
            return {};
    }
}

}  // namespace z472
