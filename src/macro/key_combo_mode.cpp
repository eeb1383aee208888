/*
 * Edits a key combination in the window's working record. Layout labels the title, the None toggle
 * and the four modifier toggles, and places the single-key edit with the focus. Show fills them
 * from the record, and Click mirrors each toggle into the record's bytes as it changes. Commit
 * builds a KeyComboState from the toggles and the edit and hands it to CommitKeyCombo. Keys reach
 * the edit through HookKey, which the window calls while TakesHookKey reports that the edit waits
 * for a key.
 */
#include "macro/key_combo_mode.h"

#include <QLineEdit>

#include "core/assignment_editors.h"
#include "core/key_names.h"
#include "macro/form_setup.h"
#include "skin/names/macro_window_names.h"
#include "skin/skin_button.h"
#include "skin/skin_setters.h"

namespace z472::macro {

namespace items = names::macro_window;

namespace {

constexpr int kTextTitle = 19;       // "Combo Key"
constexpr int kTextNone = 181;       // "NONE"
constexpr int kTextSingleKey = 177;  // "(Single Key)"
constexpr std::array<const char*, 4> kModifierTexts = {"Ctrl", "Shift", "Alt", "Win"};

constexpr SkinColour kWhite = 0xFFFFFF;
constexpr SkinColour kLightGrey = 0xC0C0C0;
// The toggles: grey at rest, white when checked or pressed, dark when disabled.
constexpr std::array<SkinColour, 4> kToggleColours = {0x808080, kLightGrey, kWhite, 0x4B4B4B};
constexpr int kTitleSize = 16;
constexpr int kToggleTextSize = 10;
constexpr int kCaptionSize = 9;

// The name lookup handed to ShowKeyCombo: it turns a code into the key's display name through
// KeyFromUsage.
std::u16string KeyName(int code) {
    return KeyFromUsage(code).name;
}

}  // namespace

KeyComboMode::KeyComboMode(TFormSetup& window)
    : window_(window), key_(window.Services(), &window) {}

void KeyComboMode::Layout(TSkin* skin) {
    SetLabel(skin, items::kCaptionTitle, window_.Text(kTextTitle), 0, kTitleSize, kWhite, fsBold,
             true, false, true);
    MakeToggle(skin, items::kNone, -1, false);
    SetLabel4Colours(skin, items::kNone, window_.Text(kTextNone), 0, kToggleTextSize,
                     kToggleColours, fsBold, false, false, false);
    // kModifiers and kModifierTexts are indexed together, so the i-th element gets the i-th of
    // Ctrl, Shift, Alt, Win; both arrays must keep the same order, and kModifiers may have at most
    // four entries.
    for (std::size_t i = 0; i < items::kModifiers.size(); ++i) {
        MakeToggle(skin, items::kModifiers[i], -1, false);
        SetLabel4Colours(skin, items::kModifiers[i], QString::fromLatin1(kModifierTexts[i]), 0,
                         kToggleTextSize, kToggleColours, fsBold, false, false, false);
    }
    SetLabel(skin, items::kCaptionSingleKey, window_.Text(kTextSingleKey), 0, kCaptionSize,
             kLightGrey, 0, true, false, true);
    // The edit takes the keyboard focus at once: the first key pressed is the key.
    window_.PlaceOnElement(items::kSingleKey, key_.edit(), true);
}

// Always true: nothing here stops the opening, which the window would cancel on false.
bool KeyComboMode::Show() {
    const KeyComboState state = ShowKeyCombo(window_.Working(), KeyName);
    key_.Set(state.keyName, state.keyWord);
    SetButtonChecked(window_.Skin(), items::kNone, state.none);
    ShowModifiers(state.none);
    return true;
}

void KeyComboMode::ShowModifiers(bool none) {
    TSkin* skin = window_.Skin();
    const MacroRecord& record = window_.Working();
    for (std::size_t i = 0; i < items::kModifiers.size(); ++i) {
        // With None checked every modifier is disabled and shown unchecked, but the record's
        // modifier bytes are left as they were; unchecking None again shows Shift checked if its
        // byte at kModifierStates + 1 is still nonzero.
        SetButtonEnabled(skin, items::kModifiers[i], !none);
        SetButtonChecked(skin, items::kModifiers[i],
                         !none && record.bytes[MacroRecord::kModifierStates + i] != 0);
    }
}

void KeyComboMode::HookKey(const std::u16string& name, std::uint16_t word) {
    key_.Set(name, word);
}

void KeyComboMode::Click(TSkinButton* button) {
    // Each click writes the toggle's state straight into the working record. A Cancel still
    // discards it, because RunMacroWindow copies the working record back only on Ok.
    MacroRecord& record = window_.Working();
    if (button->Name == items::kNone) {
        record.bytes[MacroRecord::kNoModifier] = button->Checked ? 1 : 0;
        ShowModifiers(button->Checked);
        return;
    }
    for (std::size_t i = 0; i < items::kModifiers.size(); ++i)
        if (button->Name == items::kModifiers[i])
            record.bytes[MacroRecord::kModifierStates + i] = button->Checked ? 1 : 0;
}

bool KeyComboMode::Commit() {
    TSkin* skin = window_.Skin();
    // The toggles are read back from the skin rather than from the record bytes Click kept. A
    // false from CommitKeyCombo makes the window end with Cancel.
    KeyComboState state;
    state.none = IsButtonChecked(skin, items::kNone);
    for (std::size_t i = 0; i < items::kModifiers.size(); ++i)
        state.modifiers[i] = IsButtonChecked(skin, items::kModifiers[i]);
    state.keyWord = key_.word();
    state.keyName = key_.name();
    return CommitKeyCombo(state, window_.Working());
}

}  // namespace z472::macro
