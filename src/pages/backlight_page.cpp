/*
 * Drives the backlight page: it builds the effect and side-light menus and the colour picker,
 * loads the page skin with its keyboard picture, and keeps the skin in step with the shown
 * profile's settings bytes. Clicks on skin buttons, menu choices and picture keys write the shown
 * profile through SetSetting or SetKeyColour. They then call RefreshBacklightPage to redraw the
 * controls and Preview to ask the keyboard for a live preview. CurrentColour decides whether the
 * colour controls apply at all. The SkinPage returned by CreateSkin clears skin_ and the picture
 * when it goes, so the methods check those before use.
 */
#include "pages/backlight_page.h"

#include <algorithm>
#include <array>

#include <QAction>
#include <QColor>
#include <QLineEdit>
#include <QMenu>

#include "core/backlight_tables.h"
#include "core/custom_layout.h"
#include "core/profile_record.h"
#include "device/class_device_4172.h"
#include "pages/keyboard_picture.h"
#include "pages/skin_page.h"
#include "ui/main_form_services.h"
#include "ui/menu_caption.h"
#include "skin/colour_field.h"
#include "skin/names/backlight_names.h"
#include "skin/skin_setters.h"
#include "skin/skin_value.h"
#include "skin/ui_helpers.h"

namespace z472::pages {

namespace names = z472::names::backlight;

namespace {

// Preview areas passed to LivePreview: 0 after a settings byte changes, 1 after the per-key custom
// matrix changes.
constexpr int kPreviewSettings = 0;
constexpr int kPreviewMatrix = 1;

// The ActivePage value at which PageInFront treats this page as the one in front.
constexpr int kBacklightPageIndex = 1;
// Text used both as the custom-mode toggle caption and as the prefix of the layout name; layout
// index 0 is shown as that text with "-1".
constexpr int kCustomLayoutTextId = 133;

// Caption colours: white while the control they name applies, dark grey when it does not;
// the end captions of the speed slider are a quieter grey.
constexpr SkinColour kWhite = 0xFFFFFF;
constexpr SkinColour kDisabledGrey = 0x4B4B4B;  // RGB 75, 75, 75
constexpr SkinColour kEndCaptionGrey = 0x808080;
constexpr SkinColour kLightGrey = 0xC0C0C0;
// Swatch 9 while the custom layout is edited: "unlit".
constexpr SkinColour kUnlitSwatch = 0x323232;  // RGB 50, 50, 50
// Buttons in their normal, hover, pressed/checked and disabled looks.
constexpr std::array<SkinColour, 4> kItemColours = {0x808080, kLightGrey, kWhite, kDisabledGrey};

// Text sizes of ordinary captions and of section headings, and the group numbers given to the two
// mode toggles and to the swatches.
constexpr int kTextSize = 9;
constexpr int kSectionTextSize = 10;
constexpr int kToggleGroupEffect = 0;
constexpr int kToggleGroupSwatches = 1;

// Brightness and speed sliders run 0..5; SetUpSkin makes each slider from 0 to its max, starting
// at 0.
constexpr int kSpeedMax = 5;
constexpr int kBrightnessMax = 5;

// The placement areas of the colour panel set, in the order field, bar, red, green, blue.
constexpr std::array<std::string_view, 5> kPanelAreas = {
    names::kColorSelectPanel, names::kColorSelectPanel1, names::kColorPreviewEditR,
    names::kColorPreviewEditG, names::kColorPreviewEditB};
// Red, green, blue order, the same as the channels arrays and the picker's red, green and blue
// edits indexed alongside them.
constexpr std::array<std::string_view, 3> kChannelBoxes = {
    names::kColorPreviewR, names::kColorPreviewG, names::kColorPreviewB};
constexpr std::array<std::string_view, 3> kChannelCaptions = {
    names::kColorPreviewRCaption, names::kColorPreviewGCaption, names::kColorPreviewBCaption};

// Sliders whose value the user sets; the last is the side-light speed.
struct SliderItem {
    // The skin button name of the slider.
    std::string_view name;
    // The highest value the slider can take.
    int max;
};
// Clicks on the first two set the same-named settings; the side speed is stored only when the side
// effect uses it.
constexpr std::array<SliderItem, 3> kSliders = {SliderItem{names::kBrightness, kBrightnessMax},
                                                SliderItem{names::kSpeed, kSpeedMax},
                                                SliderItem{names::kSideSpeed, kSideSpeedMax}};

// Position of a button name in the swatch list, or -1 when the name is not a swatch; the position
// is the colour choice stored in the profile.
int SwatchIndex(std::string_view name) {
    for (std::size_t j = 0; j < names::kBasicColours.size(); ++j)
        if (names::kBasicColours[j] == name) return static_cast<int>(j);
    return -1;
}

}  // namespace

// Only keeps the references; menus, picker, skin and picture are created later by CreateControls
// and CreateSkin.
BacklightPage::BacklightPage(const PageContext& context, device::TClassDevice4172& keyboard)
    : context_(context), keyboard_(keyboard) {}

BacklightPage::~BacklightPage() = default;

// ---- Controls and skin --------------------------------------------------------------------

bool BacklightPage::CreateControls() {
    // Without the main form services nothing can be created, so the page reports failure.
    ui::MainFormServices* services = context_.services;
    if (!services) return false;
    // Both menus must exist before FillMenus; a failure of either stops before the picker is made.
    if (!services->CreatePopup(effectMenu_, context_.form) ||
        !services->CreatePopup(sideMenu_, context_.form))
        return false;
    // Filled only when empty, so a second run adds no duplicate items.
    FillMenus();
    // Panel changes go to OnPanelColour and typed channel values to OnChannelEdit; the result is
    // whether the picker could be made.
    return services->CreateColourPicker(
        picker_, [this](QColor colour) { OnPanelColour(colour); }, context_.form,
        [this](QLineEdit* edit) { OnChannelEdit(edit); });
}

// Effect items carry the effect id as their tag, which ChooseEffect turns back into a menu
// position.
void BacklightPage::FillMenus() {
    ui::MainFormServices* services = context_.services;
    // The menus live for the whole run; CreateControls runs again with every rebuild.
    if (effectMenu_ && effectMenu_->actions().isEmpty())
        for (int p = 0; p < kEffectCount; ++p)
            services->AddMenuItem(effectMenu_, ui::MenuCaption(context_.Text(EffectTextIdAt(p))),
                                  EffectIdAt(p));
    // Side-light items carry their index 0..kSideEffectCount-1 as the tag, which ChooseSideEffect
    // checks against that range.
    if (sideMenu_ && sideMenu_->actions().isEmpty())
        for (int v = 0; v < kSideEffectCount; ++v)
            services->AddMenuItem(sideMenu_, ui::MenuCaption(context_.Text(SideEffectTextId(v))),
                                  v);
}

std::unique_ptr<device::DevicePage> BacklightPage::CreateSkin(const std::string& skinFolder,
                                                              int left, int top) {
    // The old picture goes before the new skin is loaded, so a failed load leaves no picture
    // behind.
    picture_.reset();
    // Every button click on the page skin is routed to OnBacklightClick.
    SkinPtr skin = z472::CreateSkin(
        skinFolder, std::string(names::kSkinFile), context_.form, nullptr,
        [this](TSkin*, TSkinButton* b) { OnBacklightClick(b); }, left, top);
    if (!skin) return nullptr;
    skin_ = skin.get();
    SetUpSkin();

    // The picture lies over "Keyboard Pos" and stays in front of every page.
    const TSkinButton* place = FindButton(skin_, names::kKeyboardPos);
    // Placed at the page origin plus the "Keyboard Pos" offset, e.g. left 10 and IniRect.left 40
    // give x 50; without that button it sits at (left, top).
    const int x = left + (place ? place->IniRect.left : 0);
    const int y = top + (place ? place->IniRect.top : 0);
    picture_ = KeyboardPicture::Create(skinFolder, context_.form, x, y,
                                       [this](TSkinButton* b) { OnKeyClick(b); });
    // The skin is released when this function returns, so skin_ must not keep pointing at it.
    if (!picture_) {
        skin_ = nullptr;
        return nullptr;
    }
    // The SkinPage owns the skin; its callback forgets the skin and the picture and hides the
    // colour panel set when the page goes.
    return std::make_unique<SkinPage>(std::move(skin), [this] {
        skin_ = nullptr;
        picture_.reset();
        ShowColourControls(false);
    });
}

// A negative text id gives an empty caption; captions are always drawn white here.
void BacklightPage::SetCaption(std::string_view name, int textId, int size, bool bold) {
    const QString text = textId >= 0 ? context_.Text(textId) : QString();
    SetLabel(skin_, name, text, -1, size, kWhite, bold ? fsBold : 0, true, false, false);
}

// Returns early only when the caption's own colour and the colour of each of its fonts already
// equal the wanted colour.
void BacklightPage::SetCaptionColour(std::string_view name, SkinColour colour) {
    // Redrawing a caption shapes its text again, and the page's refresh after every click
    // sets most captions to the colour they already have.
    if (const TSkinButton* b = FindButton(skin_, name);
        b && b->TextColour == colour &&
        std::all_of(b->Fonts.begin(), b->Fonts.end(),
                    [colour](const FontSpec& font) { return font.Colour == colour; }))
        return;
    SetTextColour(skin_, name, colour, true);
}

void BacklightPage::SetUpSkin() {
    TSkin* s = skin_;
    // The standard-effect and custom-layout toggles form one group; RefreshBacklightPage checks
    // the one that matches the mode.
    MakeToggles(s, {names::kLightEffect, names::kLightEffectUserMode}, kToggleGroupEffect);

    // Swatches below kBasicColourCount get their fixed basic colour; the rest are drawn as a
    // rainbow.
    for (std::size_t j = 0; j < names::kBasicColours.size(); ++j) {
        const std::string_view name = names::kBasicColours[j];
        MakeSwatch(s, name, false);
        // One of the nine is chosen: a radio group (the swatch keeps its colour drawing).
        if (TSkinButton* b = FindButton(s, name)) b->Group = kToggleGroupSwatches;
        if (static_cast<int>(j) < kBasicColourCount)
            SetButtonColour(s, name, RgbValue(BasicColour(static_cast<int>(j))), 0, false);
        else
            SetButtonRainbow(s, name, true);
    }
    // The preview only shows a colour: it starts without one and is never enabled.
    MakeSwatch(s, names::kColorPreview, false);
    SetButtonColour(s, names::kColorPreview, kNoColour, 0, false);
    SetButtonEnabled(s, names::kColorPreview, false);
    // Channel boxes hold 0..255 and start at 0.
    for (std::string_view box : kChannelBoxes) {
        MakeNumberBox(s, box, 0, 255, 0, true, QString());
        SetTextColour(s, box, kWhite, false);
    }
    for (const SliderItem& slider : kSliders)
        MakeSlider(s, slider.name, 0, slider.max, 0, false, true, false, SkinRect{}, false);

    // The colour panel set takes the input there; the areas themselves are never clicked.
    for (std::string_view area : kPanelAreas) {
        SetButtonEnabled(s, area, false);
        SetTextColour(s, area, kWhite, false);
    }
    // "Keyboard Pos" only marks where the picture goes.
    SetButtonVisible(s, names::kKeyboardPos, false);
    // ApplyLanguage writes every caption before the single repaint of the whole skin.
    ApplyLanguage();
    Repaint(s, "", false);
}

// Runs with or without a skin: captions need the skin, but the menu items are retitled in either
// case.
void BacklightPage::ApplyLanguage() {
    TSkin* s = skin_;
    if (s) {
        SetCaption(names::kBacklightEffectCaption, 110, kSectionTextSize, true);
        SetCaption(names::kBasicColorCaption, 109, kSectionTextSize, true);
        SetCaption(names::kBrightnessCaption, 111, kSectionTextSize, true);
        SetCaption(names::kSpeedCaption, 114, kSectionTextSize, true);
        SetCaption(names::kSideLightEffectCaption, 254, kSectionTextSize, true);
        SetCaption(names::kColorPreviewCaption, 115, kTextSize, false);
        SetCaption(names::kSideSpeedCaption, 114, kTextSize, false);
        SetLabel(s, names::kBrightnessDarkCaption, context_.Text(112), 1, kTextSize,
                 kEndCaptionGrey, 0, true, false, false);
        SetLabel(s, names::kBrightnessLightCaption, context_.Text(113), -1, kTextSize,
                 kEndCaptionGrey, 0, true, false, false);
        SetLabel(s, names::kSpeedSlowCaption, context_.Text(98), 1, kTextSize, kEndCaptionGrey, 0,
                 true, false, false);
        SetLabel(s, names::kSpeedFastCaption, context_.Text(99), -1, kTextSize, kEndCaptionGrey, 0,
                 true, false, false);
        // The channel letters are not taken from the language texts.
        const char* channels[] = {"R:", "G:", "B:"};
        for (std::size_t i = 0; i < kChannelCaptions.size(); ++i)
            SetLabel(s, kChannelCaptions[i], QString::fromLatin1(channels[i]), 1, kTextSize, kWhite,
                     0, true, false, false);
        SetLabel4Colours(s, names::kLightEffect, context_.Text(110), -1, kTextSize, kItemColours, 0,
                         false, false, false);
        SetLabel4Colours(s, names::kLightEffectUserMode, context_.Text(kCustomLayoutTextId), -1,
                         kTextSize, kItemColours, 0, false, false, false);
        SetLabel4Colours(s, names::kBacklightEffect, QString(), -1, kTextSize, kItemColours, 0,
                         false, false, false);
        SetLabel4Colours(s, names::kSideBacklightEffect, QString(), -1, kTextSize, kItemColours, 0,
                         false, false, false);
        // Only a name: it opens nothing.
        SetLabel(s, names::kBacklightEffectUserMode, QString(), -1, kTextSize, kEndCaptionGrey, 0,
                 true, false, false);
    }
    // Items are retitled by position, stopping at whichever is shorter, the menu or the effect
    // count.
    const auto effects = effectMenu_ ? effectMenu_->actions() : QList<QAction*>();
    for (int p = 0; p < effects.size() && p < kEffectCount; ++p)
        effects[p]->setText(ui::MenuCaption(context_.Text(EffectTextIdAt(p))));
    const auto sides = sideMenu_ ? sideMenu_->actions() : QList<QAction*>();
    for (int v = 0; v < sides.size() && v < kSideEffectCount; ++v)
        sides[v]->setText(ui::MenuCaption(context_.Text(SideEffectTextId(v))));
    // The refresh writes the effect, side-light and layout names again in the new language, and it
    // needs a profile to read them from.
    if (s && Shown()) RefreshBacklightPage();
}

// ---- Profile access -------------------------------------------------------------------------

ProfileRecord* BacklightPage::Shown() const {
    // Falls back to Profile(-1) when the shown index has no record.
    ProfileRecord* shown = keyboard_.Store().Profile(keyboard_.ShownProfile);
    return shown ? shown : keyboard_.Store().Profile(-1);
}

// With no profile every setting reads 0, so CustomMode is false.
std::uint8_t BacklightPage::Setting(std::size_t index) const {
    const ProfileRecord* shown = Shown();
    return shown ? shown->setting(index) : 0;
}

void BacklightPage::SetSetting(std::size_t index, std::uint8_t value) {
    if (ProfileRecord* shown = Shown()) shown->setSetting(index, value);
}

bool BacklightPage::CustomMode() const {
    return Setting(kSettingCustomMode) != 0;
}

// In custom mode the paint colour is returned whatever the effect is; in standard mode it is -1
// unless the effect's capabilities include colour, else the stored colour setting.
int BacklightPage::CurrentColour() const {
    if (CustomMode()) {
        const ProfileRecord* shown = Shown();
        return shown ? shown->colourChoice() : 0;
    }
    const ProfileRecord* shown = Shown();
    if (!shown ||
        !(EffectCapabilities(EffectIdOfSettings(shown->settingsBlock())) & kEffectUsesColour))
        return -1;
    return Setting(kSettingColour);
}

// Key map bytes with the row and column counts, used to find a key's cell in the custom matrix.
KeyMatrixLayout BacklightPage::KeyLayout() const {
    const auto& layout = keyboard_.Layout;
    return {ByteSpan(layout.keyMap), layout.rows(), layout.columns()};
}

// Without a keyboardShown callback the page counts as in front whenever its index is active.
bool BacklightPage::PageInFront() const {
    return keyboard_.ActivePage == kBacklightPageIndex &&
           (!context_.keyboardShown || context_.keyboardShown());
}

void BacklightPage::Preview(int area) {
    keyboard_.LivePreview(area, false, false);
}

// ---- Showing the profile ---------------------------------------------------------------------

void BacklightPage::RefreshBacklightPage() {
    // Nothing to show without a skin or a profile.
    TSkin* s = skin_;
    const ProfileRecord* shown = Shown();
    if (!s || !shown) return;
    // The effect id comes from the settings block, and its capability bits decide which controls
    // apply.
    const int id = EffectIdOfSettings(shown->settingsBlock());
    const std::uint8_t caps = EffectCapabilities(id);
    const bool custom = CustomMode();

    // The effect and the custom layout.
    SetButtonText(s, names::kBacklightEffect, context_.Text(EffectTextIdAt(PositionOfEffect(id))));
    SetButtonChecked(s, custom ? names::kLightEffectUserMode : names::kLightEffect, true);
    // Layout index 0 is shown as "<custom layout text>-1".
    const int layout = Setting(kSettingCustomIndex);
    SetButtonText(s, names::kBacklightEffectUserMode,
                  context_.Text(kCustomLayoutTextId) + QStringLiteral("-%1").arg(layout + 1));
    SetCaptionColour(names::kBacklightEffectUserMode, custom ? kWhite : kEndCaptionGrey);

    // The side lights.
    const int side = Setting(kSettingSideEffect);
    // A side-effect value out of range shows an empty name.
    SetButtonText(s, names::kSideBacklightEffect,
                  side < kSideEffectCount ? context_.Text(SideEffectTextId(side)) : QString());
    const bool sideSpeed = SideSpeedApplies(side);
    SetSliderValue(s, names::kSideSpeed, Setting(kSettingSideSpeed));
    SetButtonEnabled(s, names::kSideSpeed, sideSpeed);
    SetCaptionColour(names::kSideSpeedCaption, sideSpeed ? kWhite : kDisabledGrey);

    // The speed of the standard effect.
    const bool speed = (caps & kEffectUsesSpeed) && !custom;
    SetSliderValue(s, names::kSpeed, speed ? Setting(kSettingSpeed) : 0);
    SetButtonEnabled(s, names::kSpeed, speed);
    SetCaptionColour(names::kSpeedCaption, speed ? kWhite : kDisabledGrey);
    SetCaptionColour(names::kSpeedSlowCaption, speed ? kEndCaptionGrey : kDisabledGrey);
    SetCaptionColour(names::kSpeedFastCaption, speed ? kEndCaptionGrey : kDisabledGrey);

    // Brightness is always shown and stays enabled.
    SetSliderValue(s, names::kBrightness, Setting(kSettingBrightness));

    // The colour.
    const int current = CurrentColour();
    const bool colour = current >= 0;
    // Swatches and channel boxes are enabled only when CurrentColour is not -1.
    SetButtonsEnabled(s, ButtonNames(names::kBasicColours), colour);
    SetButtonsEnabled(s, ButtonNames(kChannelBoxes), colour);
    for (std::string_view caption : kChannelCaptions)
        SetCaptionColour(caption, colour ? kWhite : kDisabledGrey);
    SetCaptionColour(names::kBasicColorCaption, colour ? kWhite : kDisabledGrey);
    SetCaptionColour(names::kColorPreviewCaption, colour ? kWhite : kDisabledGrey);
    if (!colour) SetButtonColour(s, names::kColorPreview, kNoColour, 0, true);
    // The panel set is placed only when a colour applies and this page is in front; otherwise it
    // is hidden.
    ShowColourControls(colour && PageInFront());
    for (std::size_t j = 0; j < names::kBasicColours.size(); ++j) {
        const bool selected = colour && current == static_cast<int>(j);
        // Only swatches whose checked state differs are changed, so at most the old and new choice
        // are redrawn.
        if (IsButtonChecked(s, names::kBasicColours[j]) != selected)
            SetButtonChecked(s, names::kBasicColours[j], selected);
    }
    // The last swatch is the rainbow in standard mode and the "unlit" grey while the custom layout
    // is edited.
    const std::string_view last = names::kBasicColours.back();
    if (custom) {
        SetButtonRainbow(s, last, false);
        SetButtonColour(s, last, kUnlitSwatch, 0, true);
    } else {
        SetButtonRainbow(s, last, true);
    }

    RefreshColourPreview(true);
    // Keys are edited on this page only; a refresh while another page is shown (a profile
    // switch) must not make them editable there.
    SetKeysEditable(custom && PageInFront());
}

// Leaves the preview untouched when no colour applies, since the refresh has already cleared it.
void BacklightPage::RefreshColourPreview(bool updatePanel) {
    TSkin* s = skin_;
    if (!s || !Shown()) return;
    const int current = CurrentColour();
    if (current < 0) return;
    const bool custom = CustomMode();
    // A basic colour shows its red, green and blue; the custom layout's "unlit" shows
    // black. The multicolour choice (and a damaged value) has no one colour: the preview
    // shows the gradient (or nothing) and the channels show a dash.
    const bool single = current < kBasicColourCount || (custom && current == kMulticolour);
    // Picker edits are null when no picker exists; each use below checks them.
    QLineEdit* edits[3] = {picker_ ? picker_->red : nullptr, picker_ ? picker_->green : nullptr,
                           picker_ ? picker_->blue : nullptr};
    if (!single) {
        if (current == kMulticolour) {
            SetButtonRainbow(s, names::kColorPreview, true);
        } else {
            SetButtonRainbow(s, names::kColorPreview, false);
            SetButtonColour(s, names::kColorPreview, kNoColour, 0, true);
        }
        for (std::size_t i = 0; i < kChannelBoxes.size(); ++i) {
            if (TSkinButton* b = FindButton(s, kChannelBoxes[i])) b->ShowNumber = false;
            SetNumber(s, kChannelBoxes[i], 0, QStringLiteral("-"));
            if (edits[i]) edits[i]->hide();
        }
        return;
    }
    // "Unlit" is Rgb{}, so the preview shows black and every channel shows 0.
    const Rgb rgb = current < kBasicColourCount ? BasicColour(current) : Rgb{};
    const int channels[3] = {rgb.r, rgb.g, rgb.b};
    SetButtonRainbow(s, names::kColorPreview, false);
    SetButtonColour(s, names::kColorPreview, RgbValue(rgb), 0, true);
    for (std::size_t i = 0; i < kChannelBoxes.size(); ++i) {
        if (TSkinButton* b = FindButton(s, kChannelBoxes[i])) b->ShowNumber = true;
        SetNumber(s, kChannelBoxes[i], channels[i], QString());
        // The edit text is rewritten only when it differs from the channel value.
        if (edits[i] && edits[i]->text() != QString::number(channels[i]))
            edits[i]->setText(QString::number(channels[i]));
    }
    // updatePanel is false when the refresh comes from the panel or a channel box, so the panel
    // stays where the user moved it.
    if (updatePanel && picker_) picker_->SetColour(QColor(rgb.r, rgb.g, rgb.b));
}

// Controls are paired by index with kPanelAreas: field, bar, red, green, blue.
void BacklightPage::ShowColourControls(bool show) {
    if (!picker_) return;
    QWidget* controls[5] = {picker_->field, picker_->bar, picker_->red, picker_->green,
                            picker_->blue};
    for (std::size_t i = 0; i < kPanelAreas.size(); ++i) {
        QWidget* control = controls[i];
        if (!control) continue;
        // Placing needs both the skin and the services; without them the control is hidden like
        // any other hide.
        if (show && skin_ && context_.services)
            context_.services->PlaceControlOnItem(skin_, kPanelAreas[i], control, false, kNoColour,
                                                  kNoColour);
        else
            control->hide();
    }
}

void BacklightPage::OnPanelColour(const QColor& colour) {
    // The panel only looks: the colour stays the basic colour, which the preview shows
    // again; the panel stays where it was moved.
    (void)colour;
    RefreshColourPreview(false);
}

// Only the box of the edited channel shows the typed number (0 when it is not a number); no
// setting changes, so the next refresh shows the basic colour again.
void BacklightPage::OnChannelEdit(QLineEdit* edit) {
    if (!picker_ || !edit || !skin_) return;
    QLineEdit* edits[3] = {picker_->red, picker_->green, picker_->blue};
    for (std::size_t i = 0; i < 3; ++i)
        if (edits[i] == edit) SetNumber(skin_, kChannelBoxes[i], edit->text().toInt(), QString());
}

// ---- Clicks ----------------------------------------------------------------------------------

void BacklightPage::OnBacklightClick(TSkinButton* button) {
    // Clicks need a skin and a profile to write to.
    if (!button || !skin_ || !Shown()) return;
    const std::string_view name = button->Name;
    if (name == names::kLightEffect || name == names::kLightEffectUserMode) {
        // The mode toggle writes 1 for the custom layout and 0 for the standard effect.
        SetSetting(kSettingCustomMode, name == names::kLightEffectUserMode ? 1 : 0);
        RefreshBacklightPage();
        Preview(kPreviewSettings);
        return;
    }
    if (const int j = SwatchIndex(name); j >= 0) {
        // In custom mode the swatch becomes the paint colour and paints the selected keys.
        if (CustomMode()) {
            Shown()->setColourChoice(static_cast<std::uint8_t>(j));
            RefreshBacklightPage();
            // Ctrl + swatch makes the selected keys unlit.
            const int value = IsKeyDown(Qt::Key_Control) ? 0 : j + 1;
            // The matrix preview is sent only when at least one key was selected.
            if (ApplyColourToSelection(Setting(kSettingCustomIndex), value, false))
                Preview(kPreviewMatrix);
        } else {
            // In standard mode the swatch index is the effect colour.
            SetSetting(kSettingColour, static_cast<std::uint8_t>(j));
            RefreshBacklightPage();
            Preview(kPreviewSettings);
        }
        return;
    }
    // The menu opens below its button; the chosen item's tag is handled after the menu closes.
    if (name == names::kBacklightEffect) {
        if (context_.services)
            context_.services->ShowPopupMenu(effectMenu_, skin_, names::kBacklightEffect,
                                             ui::kPopupBelow,
                                             [this](QAction*, int tag) { ChooseEffect(tag); });
        return;
    }
    if (name == names::kSideBacklightEffect) {
        if (context_.services)
            context_.services->ShowPopupMenu(sideMenu_, skin_, names::kSideBacklightEffect,
                                             ui::kPopupBelow,
                                             [this](QAction*, int tag) { ChooseSideEffect(tag); });
        return;
    }
    if (name == names::kSideSpeed) {
        // A side-speed slider move is ignored when the side effect does not use speed.
        if (SideSpeedApplies(Setting(kSettingSideEffect))) {
            SetSetting(kSettingSideSpeed, static_cast<std::uint8_t>(button->SliderValue));
            Preview(kPreviewSettings);
        }
        return;
    }
    if (name == names::kBrightness || name == names::kSpeed) {
        // Brightness or speed moves set the light-changed flag before the value.
        SetSetting(kSettingLightChanged, 1);
        SetSetting(name == names::kBrightness ? kSettingBrightness : kSettingSpeed,
                   static_cast<std::uint8_t>(button->SliderValue));
        Preview(kPreviewSettings);
        return;
    }
    for (std::string_view box : kChannelBoxes) {
        // The arrows of a channel box change nothing: the box shows the colour again.
        if (name == box) {
            RefreshColourPreview(false);
            return;
        }
    }
}

// Any effect choice leaves custom mode; an unknown tag changes nothing else.
void BacklightPage::ChooseEffect(int tag) {
    if (!Shown()) return;
    SetSetting(kSettingCustomMode, 0);
    if (const int p = PositionOfEffect(tag); p >= 0) {
        // Position p splits into a group and a variant within it: with 3 variants per group, p 7
        // gives group 2, variant 1, stored in that group's variant byte.
        const int group = p / kEffectVariantCount;
        SetSetting(kSettingEffectGroup, static_cast<std::uint8_t>(group));
        SetSetting(kSettingEffectVariants + static_cast<std::size_t>(group),
                   static_cast<std::uint8_t>(p % kEffectVariantCount));
    }
    RefreshBacklightPage();
    Preview(kPreviewSettings);
}

void BacklightPage::ChooseSideEffect(int tag) {
    // Tags outside the side-effect range are ignored.
    if (!Shown() || tag < 0 || tag >= kSideEffectCount) return;
    SetSetting(kSettingSideEffect, static_cast<std::uint8_t>(tag));
    RefreshBacklightPage();
    Preview(kPreviewSettings);
}

// ---- The custom layout on the picture -----------------------------------------------------------

int BacklightPage::KeyColour(int /*layout*/, int keyIndex) const {
    const ProfileRecord* shown = Shown();
    if (!shown) return 0;
    return z472::KeyColour(KeyLayout(), shown->matrixBlock().first(kCustomMatrixBytes), keyIndex);
}

void BacklightPage::SetKeyColour(int /*layout*/, int keyIndex, int value) {
    ProfileRecord* shown = Shown();
    if (!shown) return;
    // Flags from each change are OR-ed in until SetKeysEditable(false) clears them.
    keyboard_.PreviewKeyFlags |= z472::SetKeyColour(
        KeyLayout(), shown->matrixBlock().first(kCustomMatrixBytes), keyIndex, value);
}

bool BacklightPage::ApplyColourToSelection(int layout, int value, bool toggle) {
    if (!picture_) return false;
    const std::vector<int> selected = picture_->SelectedKeys();
    // With toggle, a key that is lit becomes 0; unlit keys and all keys without toggle get value.
    for (int k : selected) SetKeyColour(layout, k, toggle && KeyColour(layout, k) != 0 ? 0 : value);
    return !selected.empty();
}

void BacklightPage::OnKeyClick(TSkinButton* button) {
    // Keys are painted only in custom mode.
    if (!picture_ || !Shown() || !CustomMode()) return;
    // Null after a selection band, which has already set the selection.
    const int k = picture_->KeyIndexOf(button);
    if (k < 0) return;
    // Ctrl toggles the key in the selection without painting it.
    if (IsKeyDown(Qt::Key_Control)) {
        picture_->SetSelected(k, !picture_->IsSelected(k));
        return;
    }
    // A plain click drops the selection and flips the key between unlit and the paint colour plus
    // one.
    picture_->ClearSelection();
    const int layout = Setting(kSettingCustomIndex);
    SetKeyColour(layout, k, KeyColour(layout, k) != 0 ? 0 : Shown()->colourChoice() + 1);
    Preview(kPreviewMatrix);
}

void BacklightPage::SetKeysEditable(bool flag) {
    if (!picture_) return;
    picture_->SetKeysEditable(flag);
    // Leaving edit mode also clears the pending preview key flags.
    if (!flag) keyboard_.PreviewKeyFlags = 0;
}

void BacklightPage::PresentLiveColours() {
    if (!picture_ || !Shown()) return;
    // The picture's alpha follows the stored brightness.
    picture_->PaintLiveColours(keyboard_.Layout,
                               KeyAlphaForBrightness(Setting(kSettingBrightness)));
}

void BacklightPage::ClearKeySelection() {
    if (picture_) picture_->ClearSelection();
}

void BacklightPage::BringPictureToFront() {
    // The panel set is hidden when the page that came forward is another one.
    if (picture_) picture_->BringToFront();
    // Another page came to the front: the colour panel set belongs to this one.
    if (!PageInFront()) ShowColourControls(false);
}

}  // namespace z472::pages
