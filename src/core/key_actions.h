// Key actions of the programmable keys: naming actions read back from the keyboard after
// the ready-made templates, turning a menu choice into a key's action, the caption a key
// shows on the assignment page, and the key names of the keyboard picture.
//
// Everything here is pure: it works on the key record (MacroRecord), the 1042-byte launch
// and string slots of a profile and the menu data of key_templates.h, so the device page,
// z472ctl and the tests call it alike.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "core/key_action.h"
#include "core/key_templates.h"
#include "core/macro_record.h"

namespace z472 {

// The first template in display order that describes `action`: each item's sub-items are
// searched (depth first) before the item's own template. Classes (bits 0..6) must agree; any
// macro (class 8) matches the macro template; otherwise mode, word count and the counted
// words must agree. None when nothing matches.
const ActionTemplate* FindTemplate(std::span<const KeyMenuItem> menu, const KeyAction& action);
const ActionTemplate* FindTemplate(const KeyAction& action);  // over KeyActionMenu()

// Gives an action read from the keyboard the label of its template. The keyboard stores
// actions without labels when they were set by its own firmware; an unlabelled action with
// words that no template describes becomes the disabled-key action. Returns whether the
// action changed.
bool NormaliseAction(KeyAction& action);

// A launch-program or send-string slot of a profile: 521 UTF-16 units, the last always 0.
inline constexpr std::size_t kTextSlotBytes = 1042;
inline constexpr std::size_t kTextSlotMaxChars = 520;
using TextSlot = std::span<std::uint8_t, kTextSlotBytes>;
using ConstTextSlot = std::span<const std::uint8_t, kTextSlotBytes>;

// The programmable keys are keys 0..3; key k uses launch slot and string slot k.
inline constexpr int kProgrammableKeyCount = 4;

// The text of a slot, never more than 520 characters (the 521st is treated as 0).
std::u16string TextSlotText(ConstTextSlot slot);

// The slot-writing part of choosing "AssignLaunch" or "AssignString" for `key` once the text
// editor returned OK with `enteredText`: the slot is zeroed and receives at most 520
// characters, the key record's action becomes the template with the slot number (= key) in
// the low byte of its first word (0x3080 + 2 for launch slot 2), and the record's 46-byte
// header stays as it is. The text counts up to its first NUL, and a character made of two
// UTF-16 units is never cut in half at the 520 limit. Returns false and changes nothing for
// an empty text or a key outside 0..3.
[[nodiscard]] bool AssignTextAction(std::u16string_view enteredText, int key,
                                    const KeyAction& actionTemplate, TextSlot slot,
                                    MacroRecord& keyRecord);

// Choosing any item that copies its template: the key record's action becomes the template;
// its 46-byte header stays. (A missing key record is the caller's "nothing assigned".)
void AssignTemplateAction(const KeyAction& actionTemplate, MacroRecord& keyRecord);

// Items that open the macro window (HotKey, MouseBtnRepeat, KeyboardRepeat, MacroManagement,
// MacroSelect) work on a copy of the key record: the fire-button modes (1, 2) take only the
// action part into a zeroed record, the others the whole record; when the copy's label is
// not the template's, its action is replaced by the template so the window starts from the
// kind of action the user chose. The macro window itself (RunMacroWindow) belongs to the
// GUI; when it returns OK, the caller copies the whole 300-byte working record into the key
// record and the assignment is done.
MacroRecord PrepareMacroWindowRecord(int macroWindowMode, const KeyAction& actionTemplate,
                                     const MacroRecord& keyRecord);

// UI text by id (the current language's list).
using UiTextLookup = std::function<std::u16string(int textId)>;
// The macro window's caption of a key record in the given mode (for example the macro's
// name); provided by the macro window.
using MacroWindowCaptionLookup = std::function<std::u16string(int mode, const MacroRecord&)>;

// The caption of a programmable key on the assignment page:
// 1. classes 2, 3, 4 and 8 (low four bits of byte 0): the macro window's caption in mode
//    1, 0, 2 or 4; while no macro window lookup is given, rule 5 applies to them;
// 2. label 0 and no words: UI text 77 ("Button off");
// 3. label 76: the file-name part of the launch path (split at '/' and also at '\', since
//    profiles made on Windows carry Windows paths), or the AssignLaunch caption when empty;
// 4. label 101: the send string, or the AssignString caption when empty;
// 5. otherwise the UI text whose id is the label.
std::u16string KeyCaption(const MacroRecord& keyRecord, ConstTextSlot launchPath,
                          ConstTextSlot sendString, const UiTextLookup& text,
                          const MacroWindowCaptionLookup& macroWindowCaption = {});

// The 126 keys of the keyboard picture: button names of skin_keyboard.ini, indexed in the
// order of the keyboard's key map.
inline constexpr std::size_t kKeyboardKeyCount = 126;
std::span<const std::string_view, kKeyboardKeyCount> KeyboardKeyNames();

// The key-map index of a key name, or -1. "KEY_ENTER_EXT" (the second rectangle of the
// large Enter key) gives the index of "KEY_ENTER" so both rectangles act as one key.
int KeyIndexByName(std::string_view name);

}  // namespace z472
