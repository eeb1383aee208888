/*
 * Runs the macro-selection mode of the macro window. Layout sets the captions and groups the three
 * playback toggles. Show opens the manager on the working record and draws it. Click changes the
 * editor's selected macro or playback mode and redraws, and Commit hands a copy of the record to
 * the manager's Ok. ShowRecord reads store and editor afresh each time, while open_ and skin_ keep
 * callbacks that arrive after Closing or SkinFreed from acting.
 */
#include "macro/macro_select_mode.h"

#include <QAction>
#include <QMenu>

#include "core/key_templates.h"
#include "core/macro_store.h"
#include "macro/form_setup.h"
#include "macro/macro_menus.h"
#include "skin/names/macro_manager_names.h"
#include "skin/skin_setters.h"
#include "ui/main_form_services.h"
#include "ui/skinned_dialog.h"

namespace z472::macro {
namespace {

namespace items = names::select_macro;

constexpr int kTextTitle = 55;
constexpr int kTextRepeat = 163;
constexpr int kTextUntilPress = 164;
constexpr int kTextUntilRelease = 165;
constexpr int kTextSelectPrompt = 193;
constexpr int kRepeatGroup = 0;
constexpr SkinColour kWhite = 0xFFFFFF;
constexpr SkinColour kLightGrey = 0xC0C0C0;

}  // namespace

MacroSelectMode::MacroSelectMode(TFormSetup& window)
    : QObject(&window), window_(window), manager_(window.Store(), window.Editor()) {
    // The names popup lives as long as the window and is refilled on every drop-down, so it
    // matches the store's current entries.
    window_.Services().CreatePopup(namesMenu_, &window_);
}

void MacroSelectMode::Layout(TSkin* skin) {
    skin_ = skin;
    const auto text = [this](int id) { return window_.Text(id); };
    SetLabel(skin_, items::kCaptionTitle, text(kTextTitle), 0, 16, kWhite, fsBold, true, false,
             true);
    SetLabel(skin_, items::kCaptionMacroSelect, text(kTextSelectPrompt), -1, 10, kLightGrey, fsBold,
             true, true, false);
    for (const auto& [name, id] : {std::pair{items::kCaptionRepeatTimes, kTextRepeat},
                                   {items::kCaptionRepeatAlways, kTextUntilPress},
                                   {items::kCaptionRepeatBreak, kTextUntilRelease}})
        SetLabel(skin_, name, text(id), -1, 9, kLightGrey, 0, true, false, true);
    SetLabel4Colours(skin_, items::kMacroSelect, QString(), -1, 10, ui::kDialogButtonColours,
                     fsBold, false, false, false);
    // The three toggles form one group, so checking one playback toggle unchecks the other two.
    MakeToggles(skin_, {items::kRepeatTimes, items::kRepeatAlways, items::kRepeatBreak},
                kRepeatGroup);
    // Each toggle is linked to the caption element standing beside it.
    LinkButtons(skin_, items::kRepeatTimes, items::kCaptionRepeatTimes, true, true, true);
    LinkButtons(skin_, items::kRepeatAlways, items::kCaptionRepeatAlways, true, true, true);
    LinkButtons(skin_, items::kRepeatBreak, items::kCaptionRepeatBreak, true, true, true);
}

bool MacroSelectMode::Show() {
    // The selection of an empty store has nothing to offer: the window does not open.
    if (!manager_.Open(kMacroWindowSelect, window_.Working())) return false;
    open_ = true;
    ShowRecord();
    return true;
}

void MacroSelectMode::ShowRecord() {
    // skin_ is null before Layout and after SkinFreed, and nothing is drawn then.
    if (!skin_) return;
    const MacroStore& store = window_.Store();
    SetButtonText(skin_, items::kMacroSelect,
                  QString::fromStdU16String(store.entry(store.selected())));
    // The buttons in the order of PlaybackMode.
    SetRadioChoice(skin_, {items::kRepeatTimes, items::kRepeatAlways, items::kRepeatBreak},
                   static_cast<int>(window_.Editor().playbackMode()));
}

void MacroSelectMode::Click(TSkinButton* button) {
    if (!button || !skin_ || !open_) return;
    MacroEditor& editor = window_.Editor();
    const std::string_view name = button->Name;
    if (name == items::kMacroSelect) {
        if (!namesMenu_) return;
        FillMacroNamesMenu(namesMenu_, window_.Store().entries());
        window_.Services().ShowPopupMenu(namesMenu_, skin_, items::kMacroSelect, ui::kPopupBelow,
                                         [this](QAction*, int tag) {
                                             // The menu may still be up when the window closes,
                                             // and a late choice is then dropped. The tag is the
                                             // name's index in entries(), as FillMacroNamesMenu
                                             // set it.
                                             if (!open_) return;
                                             window_.Editor().SelectMacro(tag);
                                             ShowRecord();
                                         });
        return;
    }
    // Any other element leaves the editor untouched and skips the redraw.
    if (name == items::kRepeatTimes)
        editor.setPlaybackMode(PlaybackMode::kRepeatTimes);
    else if (name == items::kRepeatAlways)
        editor.setPlaybackMode(PlaybackMode::kUntilPressed);
    else if (name == items::kRepeatBreak)
        editor.setPlaybackMode(PlaybackMode::kWhileHeld);
    else
        return;
    ShowRecord();
}

bool MacroSelectMode::Commit() {
    // The repeat count is the record's own: this mode has no repeat edit.
    MacroRecord& working = window_.Working();
    // A stored count of 0 is written as 1, so byte 0 gives "1" and byte 5 gives "5".
    const int count = working.bytes[MacroRecord::kRepeatCount];
    window_.Editor().setRepeatText(
        std::u16string(QString::number(count == 0 ? 1 : count).toStdU16String()));
    // Ok gets a copy, so changes it makes to its argument do not reach Working() through this
    // call. The window returns 1 only on kResultOk.
    MacroRecord record = working;
    return manager_.Ok(record) == MacroManager::kResultOk;
}

void MacroSelectMode::Closing() {
    // From here on, a late names-menu choice is ignored and Click does nothing.
    open_ = false;
}

}  // namespace z472::macro
