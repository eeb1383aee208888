/*
 * Matches key actions to menu templates, writes chosen templates and text slots into key records,
 * builds key captions and maps key names to key-map indexes. FindTemplate walks the menu tree
 * recursively, and NormaliseAction relies on it to label actions stored without a label;
 * KeyCaption reads the launch and string slots through TextSlotText. Apart from the constant
 * key-name list the functions keep no state.
 */
#include "core/key_actions.h"
#include "core/keyboard_key_names.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "core/utf16.h"

namespace z472 {
namespace {

bool TemplateDescribes(const KeyAction& tmpl, const KeyAction& action) {
    if (tmpl.actionClass() != action.actionClass()) return false;
    // A macro is a macro whatever it plays.
    if (tmpl.actionClass() == kClassMacro) return true;
    // The stored counts must agree exactly, even above 125, but only the words wordsInUse() allows
    // are compared.
    if (tmpl.mode() != action.mode() || tmpl.wordCount() != action.wordCount()) return false;
    for (std::size_t i = 0; i < tmpl.wordsInUse(); ++i) {
        if (tmpl.word(i) != action.word(i)) return false;
    }
    return true;
}

const ActionTemplate* FindInItems(std::span<const KeyMenuItem> items, const KeyAction& action) {
    for (const KeyMenuItem& item : items) {
        // Recursing before testing the item itself makes a matching sub-item win over its parent.
        if (const ActionTemplate* found = FindInItems(item.subItems, action)) return found;
        if (item.actionTemplate && TemplateDescribes(item.actionTemplate->action, action))
            return item.actionTemplate;
    }
    return nullptr;
}

// The file-name part of a path: what follows the last '/' or '\'.
std::u16string_view FileNamePart(std::u16string_view path) {
    const std::size_t cut = path.find_last_of(u"/\\");
    // For C:\Tools\run.exe this gives run.exe; a path ending in a separator gives an empty view.
    return cut == std::u16string_view::npos ? path : path.substr(cut + 1);
}

std::u16string MenuCaption(std::string_view itemName, const UiTextLookup& text) {
    const KeyMenuItem* item = FindMenuItem(itemName);
    return item ? text(item->captionTextId) : std::u16string();
}

bool IsHighSurrogate(char16_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}

constexpr const auto& kKeyNames = kKeyboardKeyNames;
// A non-empty last name shows the list fills all of its fixed size.
static_assert(!kKeyNames.back().empty(), "all 126 key names are listed");

// The second rectangle of the large Enter key and the key it belongs to.
constexpr std::string_view kEnterExtName = "KEY_ENTER_EXT";
constexpr std::string_view kEnterName = "KEY_ENTER";

}  // namespace

const ActionTemplate* FindTemplate(std::span<const KeyMenuItem> menu, const KeyAction& action) {
    return FindInItems(menu, action);
}

const ActionTemplate* FindTemplate(const KeyAction& action) {
    return FindInItems(KeyActionMenu(), action);
}

bool NormaliseAction(KeyAction& action) {
    // Labelled actions and actions without words are left alone and report no change.
    if (action.label() != 0 || action.wordCount() == 0) return false;
    const ActionTemplate* tmpl = FindTemplate(action);
    if (!tmpl) {
        // The action is replaced whole, class and mode included, by the KeyDisabled template's
        // action.
        action = ActionTemplateByName("KeyDisabled")->action;
        return true;
    }
    // A macro keeps its label of 0, and the call reports no change.
    if (tmpl->action.actionClass() == kClassMacro) return false;
    action.setLabel(tmpl->action.label());
    return true;
}

std::u16string TextSlotText(ConstTextSlot slot) {
    // Only the first 520 units count: the 521st position is the terminator whatever it holds.
    return ReadUtf16Field(slot.data(), 2 * kTextSlotMaxChars);
}

bool AssignTextAction(std::u16string_view enteredText, int key, const KeyAction& actionTemplate,
                      TextSlot slot, MacroRecord& keyRecord) {
    if (key < 0 || key >= kProgrammableKeyCount) return false;
    std::u16string_view text = enteredText.substr(0, enteredText.find(u'\0'));
    if (text.empty()) return false;
    std::size_t n = std::min(text.size(), kTextSlotMaxChars);
    // Cutting between the two halves of a surrogate pair would leave half a character.
    if (n < text.size() && IsHighSurrogate(text[n - 1])) --n;
    WriteUtf16Field(slot.data(), kTextSlotBytes, text.substr(0, n), kTextSlotMaxChars);

    KeyAction action = actionTemplate;
    // The key number goes into the low bits of word 0: a template word 0x3080 and key 2 give
    // 0x3082.
    action.setWord(0, static_cast<std::uint16_t>(action.word(0) | key));
    keyRecord.setAction(action);
    return true;
}

void AssignTemplateAction(const KeyAction& actionTemplate, MacroRecord& keyRecord) {
    keyRecord.setAction(actionTemplate);
}

MacroRecord PrepareMacroWindowRecord(int macroWindowMode, const KeyAction& actionTemplate,
                                     const MacroRecord& keyRecord) {
    MacroRecord working;
    // Fire-button modes start from a zeroed record that holds only the action.
    if (macroWindowMode == kMacroWindowMouseFire || macroWindowMode == kMacroWindowKeyboardFire)
        working.setAction(keyRecord.action());
    else
        working = keyRecord;
    // Only labels are compared, so an action of the chosen kind keeps its words.
    if (working.action().label() != actionTemplate.label()) working.setAction(actionTemplate);
    return working;
}

std::u16string KeyCaption(const MacroRecord& keyRecord, ConstTextSlot launchPath,
                          ConstTextSlot sendString, const UiTextLookup& text,
                          const MacroWindowCaptionLookup& macroWindowCaption) {
    if (!text) return {};
    const KeyAction action = keyRecord.action();
    if (macroWindowCaption) {
        // The macro window shows fire buttons, key combinations and macros in its own words.
        switch (action.bytes[KeyAction::kClassByte] & 0x0F) {
            case kClassMouseRepeat:
                return macroWindowCaption(kMacroWindowMouseFire, keyRecord);
            case kClassHotKey:
                return macroWindowCaption(kMacroWindowHotKey, keyRecord);
            case kClassKeyRepeat:
                return macroWindowCaption(kMacroWindowKeyboardFire, keyRecord);
            case kClassMacro:
                return macroWindowCaption(kMacroWindowSelect, keyRecord);
            default:
                break;
        }
    }
    // Checked after the macro-window cases but before the label tests, so an empty unlabelled
    // action reads as Button off.
    if (action.label() == 0 && action.wordCount() == 0) return text(kLabelDisabled);
    if (action.label() == kLabelLaunch) {
        const std::u16string path = TextSlotText(launchPath);
        const std::u16string_view file = FileNamePart(path);
        return file.empty() ? MenuCaption("AssignLaunch", text) : std::u16string(file);
    }
    if (action.label() == kLabelString) {
        std::u16string sent = TextSlotText(sendString);
        return sent.empty() ? MenuCaption("AssignString", text) : sent;
    }
    return text(action.label());
}

std::span<const std::string_view, kKeyboardKeyCount> KeyboardKeyNames() {
    return kKeyNames;
}

int KeyIndexByName(std::string_view name) {
    if (name == kEnterExtName) name = kEnterName;
    const auto it = std::find(kKeyNames.begin(), kKeyNames.end(), name);
    return it == kKeyNames.end() ? -1 : static_cast<int>(it - kKeyNames.begin());
}

}  // namespace z472
