/*
 * Implements the fire editor of the macro window, as its mouse-button or its key variant chosen at
 * construction. The constructor creates the speed and times edits, which clamp their text on every
 * change, and creates the button menu for the mouse variant only. Prepare fills that menu in the
 * current language, and Layout places the captions and controls on the skin. Show loads a
 * FireState from the window's working data into the widgets, and Click lets the user pick a button
 * through the menu. Commit gathers the widgets back into a FireState and hands it to the mouse or
 * key commit. button_ is shared by the menu callback, ShowButton and Commit.
 */
#include "macro/fire_mode.h"

#include <array>

#include <QAction>
#include <QLineEdit>
#include <QMenu>

#include "core/key_names.h"
#include "core/numeric_edit.h"
#include "macro/form_setup.h"
#include "skin/names/macro_window_names.h"
#include "skin/skin_button.h"
#include "skin/skin_setters.h"
#include "ui/main_form_services.h"

namespace z472::macro {

namespace items = names::macro_window;

namespace {

constexpr int kTextTitleKeyboard = 17;  // "Keyboard keys"
constexpr int kTextTitleMouse = 18;     // "Mouse click"
// "LB Click", "RB Click", "MB Click": the button menu's items, tags 0, 1, 2.
constexpr std::array<int, 3> kButtonTexts = {102, 103, 104};
// Each caption is a skin element, a text id, a font size and whether it wraps. Wrapping captions
// are the hints.
struct Caption {
    std::string_view item;
    int textId;
    int size;
    bool wrap;
};
constexpr std::array<Caption, 5> kCaptions = {
    Caption{items::kButtonCaption, 171, 10, false}, Caption{items::kSpeedCaption, 172, 10, false},
    Caption{items::kTimesCaption, 173, 10, false}, Caption{items::kSpeedHintCaption, 174, 8, true},
    Caption{items::kTimesHintCaption, 175, 8, true}};

constexpr SkinColour kWhite = 0xFFFFFF;
constexpr SkinColour kLightGrey = 0xC0C0C0;
constexpr SkinColour kHintGrey = 0x808080;
constexpr std::array<SkinColour, 4> kButtonColours = {kLightGrey, kWhite, kWhite, 0x4B4B4B};
constexpr int kTitleSize = 16;
constexpr int kEditDigits = 3;

// Passed to ShowFire to turn a stored usage code into the name shown in the key edit.
std::u16string KeyName(int code) {
    return KeyFromUsage(code).name;
}

// Forces the edit's text into [minimum, maximum] as soon as it changes (the repaired text
// changes it once more, and is then in range).
void ClampOnChange(QLineEdit* edit, int minimum, int maximum) {
    const std::u16string text = edit->text().toStdU16String();
    const QString clamped = QString::number(ClampEditNumber(text, minimum, maximum));
    // The text is replaced only when it differs. So the change caused by setText triggers one more
    // call, which finds the text already clamped and stops there.
    if (edit->text() != clamped) edit->setText(clamped);
}

}  // namespace

FireMode::FireMode(TFormSetup& window, bool mouse)
    : window_(window), mouse_(mouse), key_(window.Services(), &window) {
    ui::MainFormServices& services = window.Services();
    services.CreateNumberEdit(
        speed_, false, &window, [](QLineEdit* edit) { ClampOnChange(edit, kSpeedMin, kSpeedMax); },
        kEditDigits);
    services.CreateNumberEdit(
        times_, false, &window, [](QLineEdit* edit) { ClampOnChange(edit, kTimesMin, kTimesMax); },
        kEditDigits);
    // Only the mouse variant gets a menu. In the key variant buttonMenu_ stays null, and Prepare
    // and Click both check for that.
    if (mouse_) services.CreatePopup(buttonMenu_, &window);
}

bool FireMode::Prepare() {
    // The button menu in the current language.
    if (!mouse_) return true;
    // A mouse variant whose menu was not created cannot be prepared.
    if (!buttonMenu_) return false;
    buttonMenu_->clear();
    // Item tags 0..2 index kButtonTexts; the menu callback in Click turns the chosen tag into a
    // FireButton.
    for (std::size_t tag = 0; tag < kButtonTexts.size(); ++tag)
        window_.Services().AddMenuItem(buttonMenu_, window_.Text(kButtonTexts[tag]),
                                       static_cast<int>(tag));
    return true;
}

void FireMode::Layout(TSkin* skin) {
    SetLabel(skin, items::kCaptionTitle,
             window_.Text(mouse_ ? kTextTitleMouse : kTextTitleKeyboard), 0, kTitleSize, kWhite,
             fsBold, true, false, true);
    // Hints are drawn grey, plain and wrapped. The other captions are light grey and bold, on one
    // line.
    for (const Caption& c : kCaptions)
        SetLabel(skin, c.item, window_.Text(c.textId), -1, c.size, c.wrap ? kHintGrey : kLightGrey,
                 c.wrap ? 0 : fsBold, true, c.wrap, !c.wrap);
    // In the mouse variant the "btn" element is a skin button whose text ShowButton sets later. In
    // the key variant the single-key edit is placed over that element instead.
    if (mouse_) {
        SetLabel4Colours(skin, items::kButton, QString(), 0, 10, kButtonColours, fsBold, false,
                         false, false);
    } else {
        window_.PlaceOnElement(items::kButton, key_.edit(), true);
    }
    window_.PlaceOnElement(items::kSpeed, speed_, false);
    window_.PlaceOnElement(items::kTimes, times_, false);
}

bool FireMode::Show() {
    const FireState state = ShowFire(window_.Working(), KeyName);
    button_ = state.button;
    key_.Set(state.keyName, state.keyWord);
    speed_->setText(QString::fromStdU16String(state.speedText));
    times_->setText(QString::fromStdU16String(state.timesText));
    // Only the mouse variant shows a button name; the key variant shows its key through key_.
    if (mouse_) ShowButton();
    return true;
}

void FireMode::ShowButton() {
    // button_ is used as an index into kButtonTexts, the same 0..2 numbering the menu tags use.
    SetButtonText(window_.Skin(), items::kButton,
                  window_.Text(kButtonTexts[static_cast<std::size_t>(button_)]));
}

void FireMode::HookKey(const std::u16string& name, std::uint16_t word) {
    key_.Set(name, word);
}

void FireMode::Click(TSkinButton* button) {
    // Only the mouse variant, and only a click on the "btn" element, opens the menu.
    if (!mouse_ || button->Name != items::kButton || !buttonMenu_) return;
    window_.Services().ShowPopupMenu(
        buttonMenu_, window_.Skin(), items::kButton, ui::kPopupBelow, [this](QAction*, int tag) {
            // The window may have closed while the menu was open.
            if (!window_.IsRunning() || tag < 0 || tag >= static_cast<int>(kButtonTexts.size()))
                return;
            // The range check above keeps this cast within the three menu entries.
            button_ = static_cast<FireButton>(tag);
            ShowButton();
        });
}

bool FireMode::Commit() {
    FireState state;
    // Both the button and the key are filled in whichever variant this is; the chosen commit
    // function decides which fields it reads.
    state.button = button_;
    state.keyWord = key_.word();
    state.keyName = key_.name();
    state.speedText = speed_->text().toStdU16String();
    state.timesText = times_->text().toStdU16String();
    return mouse_ ? CommitMouseFire(state, window_.Working())
                  : CommitKeyFire(state, window_.Working());
}

}  // namespace z472::macro
