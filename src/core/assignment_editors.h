// The three small editors of the macro window that give a key a key combination, a mouse-
// button fire or a key fire: what each shows of a key record, what OK writes into it, and the
// caption the assignment page shows on a key with such an action (or with a macro). Plain
// logic: the window holds the toggles and edits and hands their state over.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "core/macro_record.h"

namespace z472 {

// Names a key code for the single-key edit (KeyFromUsage with the installed layout).
using KeyCodeNamer = std::function<std::u16string(int keyCode)>;
using EditorTextLookup = std::function<std::u16string(int textId)>;

// The key code of an event word's key (0x8000 + usage for a consumer key), 0 for a word that
// is no key press or release.
int KeyCodeOfWord(std::uint16_t word);

// Key combination (mode 0): the "None" toggle, Ctrl, Shift, Alt, Win, and the single key.
struct KeyComboState {
    bool none = false;
    std::array<bool, 4> modifiers{};  // Ctrl, Shift, Alt, Win
    std::uint16_t keyWord = 0;        // 0: no key
    std::u16string keyName;
};
KeyComboState ShowKeyCombo(const MacroRecord& record, const KeyCodeNamer& name);
// Four modifier words (0 for one not chosen, all 0 with None) and the key word; the header
// keeps None and, unless None is chosen, the modifiers. False, record untouched, with
// neither a key nor a modifier.
bool CommitKeyCombo(const KeyComboState& state, MacroRecord& record);

// Mouse-button fire (mode 1) and key fire (mode 2).
enum class FireButton { kLeft = 0, kRight = 1, kMiddle = 2 };
struct FireState {
    FireButton button = FireButton::kLeft;
    std::uint16_t keyWord = 0;
    std::u16string keyName;
    std::u16string speedText;  // the delay between press and release, ms
    std::u16string timesText;  // 0: while the key is held
};
FireState ShowFire(const MacroRecord& record, const KeyCodeNamer& name);
// Press, delay, release, delay; byte 2 = times (at most 255). A key fire without a key fails.
bool CommitMouseFire(const FireState& state, MacroRecord& record);
bool CommitKeyFire(const FireState& state, MacroRecord& record);

// The caption of a key record in a macro-window mode: the macro's name (modes 3 and 4), the
// chosen mouse button's text (1), the key's name (2), or "Ctrl+Shift+A" (0; the key alone
// with None).
std::u16string MacroWindowCaption(int mode, const MacroRecord& record, const KeyCodeNamer& name,
                                  const EditorTextLookup& text);

}  // namespace z472
