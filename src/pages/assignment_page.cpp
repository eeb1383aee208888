#include "pages/assignment_page.h"

#include <array>
#include <optional>

#include <QAction>
#include <QMenu>

#include "core/assignment_editors.h"
#include "core/key_actions.h"
#include "core/key_names.h"
#include "core/key_templates.h"
#include "core/profile_record.h"
#include "device/class_device_4172.h"
#include "editors/text_entry_dialog.h"
#include "macro/form_setup.h"
#include "pages/skin_page.h"
#include "skin/names/assignment_names.h"
#include "skin/skin_setters.h"
#include "ui/key_action_menu.h"
#include "ui/main_form_services.h"

namespace z472::pages {

namespace names = z472::names::assignment;

namespace {

constexpr int kPreviewSettings = 0;
constexpr int kToggleGroupGameMode = 0;

// UI texts of the page.
constexpr int kTextKeySetting = 116;
constexpr int kTextOn = 117;
constexpr int kTextOff = 118;
constexpr int kTextGameMode = 119;

constexpr SkinColour kWhite = 0xFFFFFF;
constexpr SkinColour kLightGrey = 0xC0C0C0;
constexpr SkinColour kDisabledGrey = 0x4B4B4B;
// Buttons in their normal, hover, pressed/checked and disabled looks.
constexpr std::array<SkinColour, 4> kItemColours = {0x808080, kLightGrey, kWhite, kDisabledGrey};
// The key buttons show what the key does: readable at rest.
constexpr std::array<SkinColour, 4> kKeyColours = {kLightGrey, kWhite, kWhite, kDisabledGrey};
constexpr int kTextSize = 9;
constexpr int kSectionTextSize = 10;

// The game-mode options: the toggle, its text and its bit in settings byte 1. "Dis win" has
// no bit: the keyboard always locks the Windows keys in game mode, and the tick only says
// so.
struct GameOption {
    std::string_view name;
    int textId;
    std::uint8_t bit;
};
constexpr std::array<GameOption, 5> kGameOptions = {
    GameOption{names::kDisAltTab, 120, kGameOptNoAltTab},
    GameOption{names::kDisAltF4, 121, kGameOptNoAltF4},
    GameOption{names::kDisShiftTab, 122, kGameOptNoShiftTab}, GameOption{names::kDisWin, 123, 0},
    GameOption{names::kSwapWasd, 176, kGameOptSwapWasd}};

// The slot 0..9 of a key button or of its drop-down part, or -1.
int SlotOf(std::string_view name) {
    for (std::size_t n = 0; n < names::kMacroButtons.size(); ++n)
        if (names::kMacroButtons[n] == name || names::kMacroExtRects[n] == name)
            return static_cast<int>(n);
    return -1;
}

bool IsProgrammableKey(int slot) {
    return slot >= 0 && slot < kProgrammableKeyCount;
}

}  // namespace

AssignmentPage::AssignmentPage(const PageContext& context, device::TClassDevice4172& keyboard)
    : context_(context), keyboard_(keyboard) {}

AssignmentPage::~AssignmentPage() = default;

// ---- Skin -------------------------------------------------------------------------------------

std::unique_ptr<device::DevicePage> AssignmentPage::CreateSkin(const std::string& skinFolder,
                                                               int left, int top) {
    SkinPtr skin = z472::CreateSkin(
        skinFolder, std::string(names::kSkinFile), context_.form, nullptr,
        [this](TSkin*, TSkinButton* b) { OnAssignmentClick(b); }, left, top);
    if (!skin) return nullptr;
    skin_ = skin.get();
    SetUpSkin();
    return std::make_unique<SkinPage>(std::move(skin), [this] { skin_ = nullptr; });
}

void AssignmentPage::SetUpSkin() {
    TSkin* s = skin_;
    for (std::size_t n = 0; n < names::kMacroButtons.size(); ++n) {
        // The drop-down part acts as the same button.
        LinkButtons(s, names::kMacroButtons[n], names::kMacroExtRects[n], true, true, true);
    }
    MakeToggles(s, {names::kGModeOn, names::kGModeOff}, kToggleGroupGameMode);
    for (const GameOption& option : kGameOptions) MakeToggle(s, option.name, -1, false);
    SetButtonChecked(s, names::kDisWin, true);
    ApplyLanguage();
    Repaint(s, "", false);
}

void AssignmentPage::ApplyLanguage() {
    TSkin* s = skin_;
    if (!s) return;
    SetLabel(s, names::kMacroButtonCaption, context_.Text(kTextKeySetting), -1, kSectionTextSize,
             kLightGrey, fsBold, true, false, false);
    SetLabel(s, names::kGModeFunctionCaption, context_.Text(kTextGameMode), -1, kSectionTextSize,
             kLightGrey, fsBold, true, false, false);
    // The radios are circles; their names stand beside them.
    SetLabel(s, names::kGModeOnCaption, context_.Text(kTextOn), -1, kTextSize, kWhite, 0, true,
             false, false);
    SetLabel(s, names::kGModeOffCaption, context_.Text(kTextOff), -1, kTextSize, kWhite, 0, true,
             false, false);
    for (std::size_t n = 0; n < names::kMacroLabels.size(); ++n)
        SetLabel(s, names::kMacroLabels[n], QStringLiteral("G%1").arg(n + 1), 0, kTextSize,
                 kLightGrey, fsBold, true, false, false);
    for (std::size_t n = 0; n < names::kMacroButtons.size(); ++n) {
        // The skin has ten slots; the keyboard has four programmable keys. The others are
        // shown, as the skin lays them out, but disabled: they can never be chosen.
        const bool disabled = !IsProgrammableKey(static_cast<int>(n));
        SetLabel4Colours(s, names::kMacroButtons[n], QString(), 0, kTextSize, kKeyColours, 0,
                         disabled, false, false);
        SetLabel4Colours(s, names::kMacroExtRects[n], QString(), 0, kTextSize, kKeyColours, 0,
                         disabled, false, false);
    }
    for (const GameOption& option : kGameOptions)
        SetLabel4Colours(s, option.name, context_.Text(option.textId), -1, kTextSize, kItemColours,
                         0, false, false, false);
    // The key captions are texts of the language too.
    RefreshKeyCaptions();
}

// ---- Profile access -------------------------------------------------------------------------

ProfileRecord* AssignmentPage::Shown() const {
    ProfileRecord* shown = keyboard_.Store().Profile(keyboard_.ShownProfile);
    return shown ? shown : keyboard_.Store().Profile(-1);
}

// ---- Showing the profile ---------------------------------------------------------------------

void AssignmentPage::RefreshGameMode() {
    TSkin* s = skin_;
    const ProfileRecord* shown = Shown();
    if (!s || !shown) return;
    SetButtonChecked(s, shown->setting(kSettingGameMode) != 0 ? names::kGModeOn : names::kGModeOff,
                     true);
    const std::uint8_t options = shown->setting(kSettingGameOptions);
    for (const GameOption& option : kGameOptions) {
        const bool ticked = option.bit == 0 || (options & option.bit) != 0;
        SetButtonChecked(s, option.name, ticked);
    }
    RefreshKeyCaptions();
}

QString AssignmentPage::CaptionOfKey(int key) const {
    const ProfileRecord* shown = Shown();
    if (!shown || !IsProgrammableKey(key)) return QString();
    const auto slot = [&](std::size_t offset) {
        return ConstTextSlot(
            &shown->bytes[offset + static_cast<std::size_t>(key) * ProfileRecord::kTextFieldBytes],
            kTextSlotBytes);
    };
    // Key combinations, fire buttons and macros are named as their editors show them (the
    // keys by the current layout's names, a macro by its name).
    const MacroWindowCaptionLookup macroWindowCaption = [this](int mode, const MacroRecord& r) {
        return MacroWindowCaption(
            mode, r, [](int code) { return KeyFromUsage(code).name; }, context_.text);
    };
    return QString::fromStdU16String(
        KeyCaption(shown->keyRecord(key), slot(ProfileRecord::kLaunchProgramsOffset),
                   slot(ProfileRecord::kSendStringsOffset), context_.text, macroWindowCaption));
}

void AssignmentPage::RefreshKeyCaptions() {
    if (!skin_ || !Shown()) return;
    for (int key = 0; key < kProgrammableKeyCount; ++key)
        SetButtonText(skin_, names::kMacroButtons[static_cast<std::size_t>(key)],
                      CaptionOfKey(key));
}

// ---- Clicks ----------------------------------------------------------------------------------

void AssignmentPage::OnAssignmentClick(TSkinButton* button) {
    if (!button || !skin_) return;
    const int slot = SlotOf(button->Name);
    if (slot < 0) {
        OnGameModeClick(button);
        return;
    }
    if (!IsProgrammableKey(slot) || !context_.keyActionMenu || !context_.services) return;
    ui::MainFormServices* services = context_.services;
    const std::string item(names::kMacroButtons[static_cast<std::size_t>(slot)]);
    const ui::PopupMenuFunction popup = [services](QMenu* menu, TSkin* skin, const std::string& at,
                                                   int,
                                                   const std::function<void(QAction*)>& onChoice) {
        services->ShowPopupMenu(menu, skin, at, ui::kPopupBelow,
                                [onChoice](QAction* chosen, int) { onChoice(chosen); });
    };
    context_.keyActionMenu->ShowKeyActionMenu(
        skin_, item, slot, &keyboard_,
        [this](const ui::KeyActionChoice& choice) {
            if (!AssignAction(choice.action, choice.key)) return;
            // The page may have been rebuilt while the editor was open.
            if (skin_ && IsProgrammableKey(choice.key))
                SetButtonText(skin_, names::kMacroButtons[static_cast<std::size_t>(choice.key)],
                              CaptionOfKey(choice.key));
        },
        popup);
}

void AssignmentPage::OnGameModeClick(TSkinButton* button) {
    ProfileRecord* shown = Shown();
    if (!button || !shown) return;
    const std::string_view name = button->Name;
    if (name == names::kGModeOn || name == names::kGModeOff) {
        shown->setSetting(kSettingGameMode, name == names::kGModeOn ? 1 : 0);
        keyboard_.LivePreview(kPreviewSettings, false, false);
        return;
    }
    for (const GameOption& option : kGameOptions) {
        if (name != option.name) continue;
        // "Dis win" is not a setting: the next refresh ticks it again.
        if (option.bit == 0) return;
        std::uint8_t options = shown->setting(kSettingGameOptions);
        options = button->Checked ? (options | option.bit)
                                  : static_cast<std::uint8_t>(options & ~option.bit);
        shown->setSetting(kSettingGameOptions, options);
        keyboard_.LivePreview(kPreviewSettings, false, false);
        return;
    }
}

// ---- Assigning an action ---------------------------------------------------------------------

bool AssignmentPage::AssignAction(QAction* menuItem, int key) {
    if (!context_.keyActionMenu) return false;
    const std::optional<ui::KeyActionChoice> choice = context_.keyActionMenu->ChoiceOf(menuItem);
    if (!choice || !choice->item || !choice->actionTemplate) return false;
    ProfileRecord* shown = Shown();
    const int profile = keyboard_.ShownProfile;
    std::optional<MacroRecord> record = keyboard_.GetKeyAssignment(key, profile);
    if (!shown || !record) return false;
    const KeyMenuItem& item = *choice->item;

    switch (item.choice) {
        case MenuChoice::kTextEditor: {
            if (!context_.textEditor) return false;
            const bool launch = item.name == "AssignLaunch";
            const std::optional<std::u16string> current =
                launch ? keyboard_.GetLaunchProgram(key, nullptr, profile)
                       : keyboard_.GetSendString(key, nullptr, profile);
            const int result = context_.textEditor->RunTextEntry(
                std::string(item.skinFile), current.value_or(std::u16string()),
                context_.Text(item.captionTextId).toStdU16String(),
                context_.Text(item.promptTextId).toStdU16String(),
                context_.Text(kTextEditorHintTextId).toStdU16String());
            if (result != 1) return false;
            // The profile may have been switched while the editor was open: the text goes to
            // the profile the editor was opened for.
            ProfileRecord* target = keyboard_.Store().Profile(profile);
            if (!target) return false;
            const std::size_t offset =
                (launch ? ProfileRecord::kLaunchProgramsOffset
                        : ProfileRecord::kSendStringsOffset) +
                static_cast<std::size_t>(key) * ProfileRecord::kTextFieldBytes;
            if (!AssignTextAction(context_.textEditor->EnteredText(), key, *choice->actionTemplate,
                                  TextSlot(&target->bytes[offset], kTextSlotBytes), *record))
                return false;
            target->setKeyRecord(key, *record);
            return true;
        }
        case MenuChoice::kMacroWindow: {
            // Key combinations, fire buttons, the macro manager and the macro selection: the
            // macro window on a copy of the key's record (a macro mode starts from the macro
            // template when the key carries another kind of action).
            if (!context_.macroWindow || item.macroWindowMode < kMacroWindowHotKey ||
                item.macroWindowMode > kMacroWindowSelect)
                return false;
            MacroRecord working =
                PrepareMacroWindowRecord(item.macroWindowMode, *choice->actionTemplate, *record);
            if (context_.macroWindow->RunMacroWindow(std::string(item.skinFile),
                                                     item.macroWindowMode, working) != 1)
                return false;
            // The profile may have been switched while the window was open: the action goes
            // to the profile the window was opened for.
            ProfileRecord* target = keyboard_.Store().Profile(profile);
            if (!target) return false;
            target->setKeyRecord(key, working);
            return true;
        }
        case MenuChoice::kCopyTemplate:
            AssignTemplateAction(*choice->actionTemplate, *record);
            shown->setKeyRecord(key, *record);
            return true;
        case MenuChoice::kSubMenu:
            break;
    }
    return false;
}

}  // namespace z472::pages
