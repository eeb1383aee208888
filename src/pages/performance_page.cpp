#include "pages/performance_page.h"

#include <array>

#include <QLineEdit>

#include "core/key_repeat.h"
#include "core/profile_record.h"
#include "device/class_device_4172.h"
#include "pages/skin_page.h"
#include "ui/main_form_services.h"
#include "skin/names/performance_names.h"
#include "skin/skin_setters.h"
#include "skin/skin_value.h"

namespace z472::pages {

namespace names = z472::names::performance;

namespace {

constexpr int kPreviewSettings = 0;
constexpr int kToggleGroupRollover = 0;

// UI texts of the page.
constexpr int kTextKeyMode = 94;
constexpr int kTextRepeatDelay = 95;
constexpr int kTextStdMode = 96;
constexpr int kTextGameMode = 97;
constexpr int kTextSlow = 98;
constexpr int kTextFast = 99;
constexpr int kTextRepeatSpeed = 100;
constexpr int kTextTestRepeat = 85;

constexpr SkinColour kWhite = 0xFFFFFF;
constexpr SkinColour kLightGrey = 0xC0C0C0;
constexpr SkinColour kEndCaptionGrey = 0x808080;
constexpr int kTextSize = 9;
constexpr int kSectionTextSize = 10;

// The edit holds what the user types to feel the repeat; nothing reads it.
constexpr int kTestEditMaxChars = 256;

}  // namespace

PerformancePage::PerformancePage(const PageContext& context, device::TClassDevice4172& keyboard)
    : context_(context), keyboard_(keyboard) {}

PerformancePage::~PerformancePage() = default;

// ---- Controls and skin --------------------------------------------------------------------

bool PerformancePage::CreateControls() {
    ui::MainFormServices* services = context_.services;
    if (!services) return false;
    // Created once; the services keep it for the whole run and answer true again.
    return services->CreateTextEdit(testEdit_, false, context_.form, {}, {}, kTestEditMaxChars);
}

std::unique_ptr<device::DevicePage> PerformancePage::CreateSkin(const std::string& skinFolder,
                                                                int left, int top) {
    SkinPtr skin = z472::CreateSkin(
        skinFolder, std::string(names::kSkinFile), context_.form, nullptr,
        [this](TSkin*, TSkinButton* b) { OnPerformanceClick(b); }, left, top);
    if (!skin) return nullptr;
    skin_ = skin.get();
    SetUpSkin();
    return std::make_unique<SkinPage>(std::move(skin), [this] {
        skin_ = nullptr;
        // The edit lies over this page's area: it goes with the page.
        if (testEdit_) testEdit_->hide();
    });
}

void PerformancePage::SetUpSkin() {
    TSkin* s = skin_;
    MakeToggles(s, {names::kKeyStdMode, names::kKeyGameMode}, kToggleGroupRollover);
    // Both sliders run from "slow" on the left to "fast" on the right: for the delay that is
    // from the longest wait (3, 1.00 s) to the shortest (0, 0.25 s).
    MakeSlider(s, names::kRepeatDelay, kRepeatDelayMin, kRepeatDelayMax, kRepeatDelayMin, true,
               true, false, SkinRect{}, false);
    MakeSlider(s, names::kRepeatSpeed, kRepeatSpeedMin, kRepeatSpeedMax, kRepeatSpeedMax, false,
               true, false, SkinRect{}, false);
    // The edit takes the input there.
    SetButtonEnabled(s, names::kRepeatDelayTest, false);
    SetTextColour(s, names::kRepeatDelayTest, kWhite, false);
    ApplyLanguage();
    Repaint(s, "", false);
}

void PerformancePage::SetCaption(std::string_view name, const QString& text, int size, bool bold,
                                 SkinColour colour, int align) {
    SetLabel(skin_, name, text, align, size, colour, bold ? fsBold : 0, true, false, false);
}

void PerformancePage::ApplyLanguage() {
    if (!skin_) return;
    SetCaption(names::kKeyModeCaption, context_.Text(kTextKeyMode), kSectionTextSize, true,
               kLightGrey, -1);
    // The radios are circles; their names stand beside them.
    SetCaption(names::kKeyStdModeCaption, context_.Text(kTextStdMode), kTextSize, false, kWhite,
               -1);
    SetCaption(names::kKeyGameModeCaption, context_.Text(kTextGameMode), kTextSize, false, kWhite,
               -1);
    SetCaption(names::kTestRepeatCaption, context_.Text(kTextTestRepeat), kSectionTextSize, true,
               kLightGrey, -1);
    for (std::string_view slow : {names::kSlowCaption, names::kRepeatSpeedSlowCaption})
        SetCaption(slow, context_.Text(kTextSlow), kTextSize, false, kEndCaptionGrey, 1);
    for (std::string_view fast : {names::kFastCaption, names::kRepeatSpeedFastCaption})
        SetCaption(fast, context_.Text(kTextFast), kTextSize, false, kEndCaptionGrey, -1);
    RefreshRepeatCaptions();
}

// ---- Profile access -------------------------------------------------------------------------

ProfileRecord* PerformancePage::Shown() const {
    ProfileRecord* shown = keyboard_.Store().Profile(keyboard_.ShownProfile);
    return shown ? shown : keyboard_.Store().Profile(-1);
}

void PerformancePage::RefreshRepeatCaptions() {
    const ProfileRecord* shown = Shown();
    if (!skin_ || !shown) return;
    SetCaption(names::kRepeatDelayCaption,
               QString::fromStdU16String(RepeatDelayCaption(
                   context_.Text(kTextRepeatDelay).toStdU16String(), shown->repeatDelay())),
               kSectionTextSize, true, kLightGrey, -1);
    SetCaption(names::kRepeatSpeedCaption,
               QString::fromStdU16String(RepeatSpeedCaption(
                   context_.Text(kTextRepeatSpeed).toStdU16String(), shown->repeatSpeed())),
               kSectionTextSize, true, kLightGrey, -1);
}

// ---- Showing the profile ---------------------------------------------------------------------

void PerformancePage::RefreshPerformancePage() {
    TSkin* s = skin_;
    const ProfileRecord* shown = Shown();
    if (!s || !shown) return;
    SetButtonChecked(
        s, shown->setting(kSettingRollover) != 0 ? names::kKeyGameMode : names::kKeyStdMode, true);
    // A profile never given repeat values (or a damaged one) shows the slider at its end;
    // the caption shows what the profile holds.
    SetSliderValue(s, names::kRepeatDelay, shown->repeatDelay());
    SetSliderValue(s, names::kRepeatSpeed, shown->repeatSpeed());
    RefreshRepeatCaptions();
}

void PerformancePage::OnShown() {
    if (!testEdit_) return;
    testEdit_->clear();
    if (context_.services)
        context_.services->PlaceControlOnItem(skin_, names::kRepeatDelayTest, testEdit_, false,
                                              kNoColour, kNoColour);
}

// ---- Clicks ----------------------------------------------------------------------------------

void PerformancePage::OnPerformanceClick(TSkinButton* button) {
    ProfileRecord* shown = Shown();
    if (!button || !skin_ || !shown) return;
    const std::string_view name = button->Name;
    if (name == names::kKeyStdMode || name == names::kKeyGameMode) {
        shown->setSetting(kSettingRollover, name == names::kKeyGameMode ? 1 : 0);
        keyboard_.LivePreview(kPreviewSettings, false, false);
        return;
    }
    // The repeat belongs to the desktop, not to the keyboard: the value goes into the
    // profile and is tried out on the desktop without being stored there.
    if (name == names::kRepeatDelay) {
        shown->setRepeatDelay(button->SliderValue);
        RefreshRepeatCaptions();
        keyboard_.SetWindowsRepeatDelay(button->SliderValue, false, false);
        return;
    }
    if (name == names::kRepeatSpeed) {
        shown->setRepeatSpeed(button->SliderValue);
        RefreshRepeatCaptions();
        keyboard_.SetWindowsRepeatSpeed(button->SliderValue, false, false);
        return;
    }
}

}  // namespace z472::pages
