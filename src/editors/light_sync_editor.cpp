/*
 * Runs the modal light sync dialog over a working copy of a LightSyncCopy. RunLightSyncEditor
 * loads the user colours, seeds the colour picker from the record, builds the skin and previews
 * once. While exec runs, SkinClick, ChooseEffect and the picker's ColourChanged write each change
 * into copy_.record and send it to hooks_.preview. OK copies the record back to the caller and
 * saves the user colour table; any other end calls preview with null.
 */
#include "editors/light_sync_editor.h"

#include <array>

#include <QGuiApplication>
#include <QMenu>
#include <QPointer>

#include "skin/names/light_sync_names.h"
#include "skin/skin_button.h"
#include "skin/skin_image.h"
#include "skin/skin_setters.h"
#include "skin/skin_value.h"
#include "skin/ui_helpers.h"
#include "ui/main_form_services.h"
#include "ui/skinned_dialog.h"
#include "ui/menu_caption.h"

namespace z472::editors {
namespace {

namespace items = names::light_sync;
namespace pick = names::colour_picker;

constexpr int kTextCancel = 82;
constexpr int kTextSave = 83;
constexpr int kTextSlow = 98;
constexpr int kTextFast = 99;
constexpr int kTextBasicColour = 109;
constexpr int kTextEffect = 110;
constexpr int kTextBrightness = 111;
constexpr int kTextDim = 112;
constexpr int kTextBright = 113;
constexpr int kTextSpeed = 114;
constexpr int kTextPreview = 115;
constexpr int kTextTitle = 182;
constexpr int kTextColourControl = 203;
// The four effects in the order of their values 0..3.
constexpr std::array<int, 4> kEffectTexts = {127, 128, 129, 125};
// These effect values change the controls: all-light in single-colour mode disables the speed
// slider, and colour cycle disables the picker.
constexpr int kEffectAllLight = 0;
constexpr int kEffectColourCycle = 2;

constexpr SkinColour kWhite = 0xFFFFFF;
constexpr SkinColour kGrey = 0x808080;
// Radio group of the RGB and single-colour mode toggles.
constexpr int kModeGroup = 0;
constexpr int kAlignLeft = -1;
constexpr int kAlignCentre = 0;

using ui::DialogScope;

}  // namespace

LightSyncEditor::LightSyncEditor(QWidget* mainForm, ui::MainFormServices& services,
                                 std::string skinFolder, std::function<std::u16string(int id)> text)
    : QDialog(mainForm, Qt::Dialog | Qt::FramelessWindowHint),
      mainForm_(mainForm),
      services_(services),
      skinFolder_(std::move(skinFolder)),
      text_(std::move(text)),
      picker_(services, this, [this](bool preview) { ColourChanged(preview); }) {
    image_ = ui::PrepareSkinnedDialog(this);
    picker_.Create();
    // The menu item tags are the indexes into kEffectTexts, which are the effect values
    // ChooseEffect stores.
    services_.CreatePopup(effectMenu_, this);
    if (effectMenu_)
        for (std::size_t tag = 0; tag < kEffectTexts.size(); ++tag)
            services_.AddMenuItem(effectMenu_, ui::MenuCaption(text_(kEffectTexts[tag])),
                                  static_cast<int>(tag));
    ui::HideEditControls(this);
    SetDoubleBuffered(this, true);
}

LightSyncEditor::~LightSyncEditor() {
    // The picker's widgets are this dialog's children and go with it; the services that
    // made them may already be gone (the main form frees them before its children).
    FreeSkin(skin_);
}

int LightSyncEditor::RunLightSyncEditor(const std::string& skinFile, LightSyncCopy& copy,
                                        LightSyncHooks hooks) {
    // A second call while the dialog runs does nothing and reports cancel.
    if (running_) return kResultCancel;
    const DialogScope dialog;
    hooks_ = std::move(hooks);
    ui::HideEditControls(this);
    // The dialog works on copy_; the caller's copy is written only on OK.
    copy_ = copy;

    // The colour picker starts from the record: its colour and its nine user colours; the
    // table's other seven entries come from the user colour file.
    if (!hooks_.userColoursPath.empty()) {
        UserColourTable& table = picker_.table();
        const auto outcome = table.OpenUserColours(hooks_.userColoursPath);
        // A missing or damaged file is written at once from the table as it stands.
        if (outcome == UserColourTable::OpenOutcome::Missing ||
            outcome == UserColourTable::OpenOutcome::Damaged)
            (void)table.SaveUserColours(hooks_.userColoursPath);
    }
    picker_.customMode = true;
    picker_.setCurrent(copy_.record.color());
    // Record colours are masked to 24 bits before they go into the table.
    for (int j = 0; j < LightSyncData::kUserColorCount; ++j)
        picker_.table().SetUserColour(
            j, static_cast<std::int32_t>(copy_.record.userColor(j) & 0xFFFFFF));

    // Any skin left from an earlier run is freed before a new one is made.
    FreeSkin(skin_);
    skin_ = CreateSkin(
        skinFolder_, skinFile, this, image_,
        [this](TSkin*, TSkinButton* button) { SkinClick(button); }, 0, 0);
    if (!skin_) {
        // Nothing was previewed, but the devices are put back as on Cancel.
        if (hooks_.preview) hooks_.preview(nullptr, -1);
        hooks_ = {};
        return kResultCancel;
    }
    // The dialog is placed over the main window only when that window is visible; otherwise an
    // empty rectangle is passed.
    QRect over = mainForm_ && mainForm_->isVisible() ? mainForm_->geometry() : QRect();
    ui::PlaceSkinnedDialog(skin_.get(), over);
    if (mainForm_) SetFontFace(skin_.get(), mainForm_->font().family(), skin_->FontCharset, false);
    SetUpSkin();
    // presentMask_ comes from the hook; without a hook it is 0 and no device icon is enabled.
    presentMask_ = hooks_.presentMask ? hooks_.presentMask() : 0;
    ShowDeviceIcons();
    ShowEffectPart();
    ShowColourPart(true, false);
    Preview();
    Repaint(skin_.get(), "", false);

    // running_ is set only now, so SkinClick and SetPresentMask act only while exec runs.
    running_ = true;
    const QPointer<LightSyncEditor> self(this);
    const int result = exec();
    if (!self) return kResultCancel;  // the editor went away with the main form
    running_ = false;
    // The picker lets go of the skin before the skin is freed. SetEnabled(true) then only resets
    // its flag for the next run, since the skin is gone.
    picker_.Detach();
    FreeSkin(skin_);
    picker_.SetEnabled(true);
    if (result == kResultOk) {
        // The record is made to match the picker once more before it is handed back.
        TakeColours();
        copy = copy_;
        std::string why;
        if (!hooks_.userColoursPath.empty() &&
            !picker_.table().SaveUserColours(hooks_.userColoursPath, &why))
            services_.ShowFailedSave("user colours not saved", why);
    } else if (hooks_.preview) {
        hooks_.preview(nullptr, -1);
    }
    hooks_ = {};
    // Any result other than OK is reported as cancel.
    return result == kResultOk ? kResultOk : kResultCancel;
}

void LightSyncEditor::SetUpSkin() {
    TSkin* s = skin_.get();
    // Without a text callback, every caption is empty.
    auto text = [this](int id) { return text_ ? QString::fromStdU16String(text_(id)) : QString(); };
    SetLabel(s, items::kCaptionTitle, text(kTextTitle), kAlignCentre, 16, kWhite, fsBold, true,
             false, true);
    SetLabel4Colours(s, items::kOk, text(kTextSave), kAlignCentre, 10, ui::kDialogButtonColours, fsBold,
                     false, false, false);
    SetLabel4Colours(s, items::kCancel, text(kTextCancel), kAlignCentre, 10, ui::kDialogButtonColours, fsBold,
                     false, false, false);
    for (std::size_t n = 0; n < items::kDeviceIcons.size(); ++n) {
        MakeToggle(s, items::kDeviceIcons[n], -1, false);
        // The device types have no UI texts: the icons carry their English names.
        const QString name = QString::fromLatin1(LightSyncDeviceTypeName(static_cast<int>(n)));
        // The name is shown with its first letter upper-cased.
        SetLabel4Colours(s, items::kDeviceIcons[n], name.left(1).toUpper() + name.mid(1),
                         kAlignCentre, 9, ui::kDialogButtonColours, fsBold, false, false, false);
        SetButtonEnabled(s, items::kDeviceIcons[n], false);
    }
    const struct {
        std::string_view item;
        int id;
        int align;
        int size;
        SkinColour colour;
    } labels[] = {
        {items::kEffectCaption, kTextEffect, kAlignLeft, 12, kWhite},
        {items::kSetupCaption, kTextColourControl, kAlignLeft, 12, kWhite},
        {items::kSingleModeCaption, kTextBasicColour, kAlignLeft, 12, kWhite},
        {items::kSpeedCaption, kTextSpeed, kAlignLeft, 12, kWhite},
        {items::kSpeedSlowCaption, kTextSlow, kAlignCentre, 10, kGrey},
        {items::kSpeedFastCaption, kTextFast, kAlignCentre, 10, kGrey},
        {items::kBrightCaption, kTextBrightness, kAlignLeft, 12, kWhite},
        {items::kBrightOffCaption, kTextDim, kAlignCentre, 10, kGrey},
        {items::kBrightBrightCaption, kTextBright, kAlignCentre, 10, kGrey},
        {pick::kCaptionUserDef, kTextBasicColour, kAlignLeft, 12, kWhite},
        {pick::kCaptionCurrentColour, kTextPreview, kAlignLeft, 10, kGrey},
    };
    // Captions of 12 points or more are bold.
    for (const auto& l : labels)
        SetLabel(s, l.item, text(l.id), l.align, l.size, l.colour, l.size >= 12 ? fsBold : 0, true,
                 false, false);
    // "RGB" reads the same in every language.
    SetLabel(s, items::kRgbModeCaption, QStringLiteral("RGB"), kAlignLeft, 12, kWhite, fsBold, true,
             false, false);
    SetLabel4Colours(s, items::kEffectSelect, QString(), kAlignCentre, 12, ui::kDialogButtonColours, fsBold,
                     false, false, false);
    MakeToggles(s, {items::kRgbMode, items::kSingleMode}, kModeGroup);
    // The mode toggles start from the record: a nonzero rgbMode checks RGB.
    SetButtonChecked(s, copy_.record.rgbMode() ? items::kRgbMode : items::kSingleMode, true);
    // Speed and brightness are four-step sliders, 0..3.
    MakeSlider(s, items::kSpeed, 0, 3, 0, true, true, false, SkinRect{}, false);
    MakeSlider(s, items::kBrightness, 0, 3, 0, true, true, false, SkinRect{}, false);
    picker_.Attach(s);
}

void LightSyncEditor::SetPresentMask(int mask) {
    presentMask_ = mask;
    if (running_) ShowDeviceIcons();
}

// Icon n is enabled when bit n of presentMask_ is set, and checked only when the record wants it
// as well. For example, presentMask_ 0b101 with deviceMask 0b011 enables icons 0 and 2 and checks
// only icon 0.
void LightSyncEditor::ShowDeviceIcons() {
    TSkin* s = skin_.get();
    if (!s) return;
    const std::uint32_t wanted = copy_.record.deviceMask();
    for (std::size_t n = 0; n < items::kDeviceIcons.size(); ++n) {
        const bool present = (presentMask_ >> n) & 1;
        SetButtonEnabled(s, items::kDeviceIcons[n], present);
        SetButtonChecked(s, items::kDeviceIcons[n], present && ((wanted >> n) & 1));
    }
}

void LightSyncEditor::ShowEffectPart() {
    TSkin* s = skin_.get();
    if (!s) return;
    const LightSyncData& r = copy_.record;
    SetSliderValue(s, items::kBrightness, r.brightness());
    const int effect = r.effect();
    // An effect outside 0..3 leaves the select button's text empty.
    const bool known = effect >= 0 && effect < static_cast<int>(kEffectTexts.size());
    SetButtonText(
        s, items::kEffectSelect,
        known ? QString::fromStdU16String(text_(kEffectTexts[static_cast<std::size_t>(effect)]))
              : QString());
    SetSliderValue(s, items::kSpeed, r.speed());
    // Speed is disabled only for all-light in single-colour mode.
    SetButtonEnabled(s, items::kSpeed, !(r.rgbMode() == 0 && effect == kEffectAllLight));
}

void LightSyncEditor::ShowColourPart(bool updateField, bool preview) {
    if (!skin_) return;
    const LightSyncData& r = copy_.record;
    // The picker is usable only in single-colour mode with an effect other than colour cycle.
    picker_.SetEnabled(r.rgbMode() == 0 && r.effect() != kEffectColourCycle);
    picker_.ShowColour(updateField);
    if (preview) Preview();
}

void LightSyncEditor::TakeColours() {
    copy_.record.setColor(picker_.current());
    for (int j = 0; j < LightSyncData::kUserColorCount; ++j)
        copy_.record.setUserColor(j, static_cast<std::uint32_t>(picker_.table().GetUserColour(j)));
}

// Sends the record to the hook; after a device icon click, typeIndex is that icon's index. Nothing
// is sent without a hook or a skin.
void LightSyncEditor::Preview(int typeIndex) {
    if (hooks_.preview && skin_) hooks_.preview(&copy_.record, typeIndex);
}

void LightSyncEditor::ColourChanged(bool preview) {
    if (!skin_) return;
    // The record follows the picker at once, so every preview carries what is shown.
    TakeColours();
    // With preview false, the record still takes the colour, and the picker's timer asks for the
    // preview later.
    if (preview) ShowColourPart(false, true);
}

void LightSyncEditor::ChooseEffect(int tag) {
    // Tags outside the four effects are ignored.
    if (!skin_ || tag < 0 || tag >= static_cast<int>(kEffectTexts.size())) return;
    copy_.record.setEffect(static_cast<std::uint8_t>(tag));
    ShowEffectPart();
    ShowColourPart(false, true);
}

// Each setting change rewrites copy_.record and then reshows both parts, which recomputes which
// controls are enabled and previews the result.
void LightSyncEditor::SkinClick(TSkinButton* button) {
    if (!button || !running_ || !skin_) return;
    const std::string_view name = button->Name;
    LightSyncData& r = copy_.record;
    if (name == items::kOk) {
        done(kResultOk);
    } else if (name == items::kCancel || name == items::kExit) {
        done(kResultCancel);
    } else if (name == items::kEffectSelect) {
        // The popup's choice arrives later in ChooseEffect with the item's tag.
        services_.ShowPopupMenu(effectMenu_, skin_.get(), items::kEffectSelect, ui::kPopupBelow,
                                [this](QAction*, int tag) { ChooseEffect(tag); });
    } else if (name == items::kRgbMode || name == items::kSingleMode) {
        r.setRgbMode(name == items::kRgbMode ? 1 : 0);
        ShowEffectPart();
        ShowColourPart(false, true);
    } else if (name == items::kSpeed) {
        r.setSpeed(static_cast<std::uint8_t>(button->SliderValue));
        ShowEffectPart();
        ShowColourPart(false, true);
    } else if (name == items::kBrightness) {
        r.setBrightness(static_cast<std::uint8_t>(button->SliderValue));
        ShowEffectPart();
        ShowColourPart(false, true);
    } else if (picker_.HandleClick(button)) {
        // The picker told ColourChanged what to preview.
    } else {
        // A device icon click sets or clears bit n of the device mask from the icon's checked
        // state: n=2 checked gives mask | 4. It then previews with that icon's index.
        for (std::size_t n = 0; n < items::kDeviceIcons.size(); ++n) {
            if (name != items::kDeviceIcons[n]) continue;
            std::uint32_t mask = r.deviceMask();
            if (button->Checked)
                mask |= 1u << n;
            else
                mask &= ~(1u << n);
            r.setDeviceMask(mask);
            Preview(static_cast<int>(n));
        }
    }
}

// Escape and other dialog rejections take the same cancel path as the Cancel button.
void LightSyncEditor::reject() {
    done(kResultCancel);
}

}  // namespace z472::editors
