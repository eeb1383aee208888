// The performance page (offscreen): the rollover radios on the emulated keyboard, the repeat
// sliders with their captions, the test edit, captions in another language; and, on pages
// built over a desktop repeat that records what it is told, that the repeat reaches the
// desktop only while the keyboard is attached and never the keyboard itself.
#include <algorithm>

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QWidget>
#include <QWindow>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../core/test_util.h"
#include "core/key_repeat.h"
#include "core/profile_record.h"
#include "core/ui_texts.h"
#include "device/class_device_4172.h"
#include "device/device_registry.h"
#include "device/keyboard_protocol.h"
#include "device/main_form_state.h"
#include "emulator/emulator_plug.h"
#include "emulator/keyboard_emulator.h"
#include "hid/hid_controller.h"
#include "hid/inprocess_backend.h"
#include "pages/keyboard_pages.h"
#include "pages/performance_page.h"
#include "shell/main_form.h"
#include "ui/main_form_services.h"
#include "emulated_form_test.h"
#include "shell_test_util.h"
#include "skin/skin.h"
#include "skin/skin_button.h"
#include "skin/skin_value.h"

namespace z472::shell {

using namespace z472::ui;
namespace {

using test::TempDir;
using test::WaitFor;

constexpr int kPerformancePage = 0;
constexpr int kBacklightPage = 1;

// Clicks the slider's track where it stands for `value`, through the window system.
void ClickSlider(QWidget* window, TSkin* skin, std::string_view name, int value) {
    TSkinButton* b = FindButton(skin, name);
    ASSERT_NE(b, nullptr) << name;
    const SkinRect& r = b->Main.Rect;
    const int y = r.top + r.height() / 2;
    for (int x = r.left; x < r.right; ++x) {
        if (SliderValueAt(*b, x, y) != value) continue;
        static int timestamp = 20000;
        const QPoint local = skin->ImageControl->mapTo(window, QPoint(x, y));
        const QPoint global = window->mapToGlobal(local);
        QWindow* handle = window->windowHandle();
        qt_handleMouseEvent(handle, local, global, Qt::NoButton, Qt::NoButton, QEvent::MouseMove,
                            Qt::NoModifier, ++timestamp);
        qt_handleMouseEvent(handle, local, global, Qt::LeftButton, Qt::LeftButton,
                            QEvent::MouseButtonPress, Qt::NoModifier, ++timestamp);
        qt_handleMouseEvent(handle, local, global, Qt::NoButton, Qt::LeftButton,
                            QEvent::MouseButtonRelease, Qt::NoModifier, ++timestamp);
        QApplication::processEvents();
        return;
    }
    FAIL() << "no place of value " << value << " on " << name;
}

QString CaptionOf(TSkin* skin, std::string_view name) {
    const TSkinButton* b = FindButton(skin, name);
    return b ? b->Caption : QStringLiteral("<missing>");
}

// ---- On the main window of the emulated keyboard ------------------------------------------

class PerformancePageTest : public test::EmulatedFormTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(StartOnPage(kPerformancePage));
        ASSERT_NE(skin(), nullptr);
    }

    pages::PerformancePage& page() { return pages().Performance(); }
    TSkin* skin() { return page().Skin(); }
    TSkinButton* item(std::string_view name) { return FindButton(skin(), name); }
    void Click(std::string_view name) { ClickOn(skin(), name); }
};

TEST_F(PerformancePageTest, RolloverRadiosSetTheModeAndPreviewIt) {
    struct Step {
        std::string_view radio;
        std::uint8_t rollover;
    };
    // The factory profile has full-key rollover: the first click is a change.
    ASSERT_EQ(shown().setting(kSettingRollover), 1);
    EXPECT_TRUE(item("Key Game Mode")->Checked);
    for (const Step& step : {Step{"Key Std Mode", 0}, Step{"Key Game Mode", 1}}) {
        SCOPED_TRACE(std::string(step.radio));
        TakeCommands();
        Click(step.radio);
        EXPECT_EQ(shown().setting(kSettingRollover), step.rollover);
        EXPECT_TRUE(item(step.radio)->Checked);
        const auto codes = TakeCommands();
        EXPECT_EQ(Count(codes, device::kCmdBeginPreview), 1);
        EXPECT_EQ(Count(codes, device::kCmdEndPreview), 1);
        EXPECT_EQ(emu().displayed().settingsBlock()[kSettingRollover], step.rollover);
    }
    EXPECT_FALSE(item("Key Std Mode")->Checked);

    // A refresh follows the profile.
    shown().setSetting(kSettingRollover, 0);
    page().RefreshPerformancePage();
    EXPECT_TRUE(item("Key Std Mode")->Checked);
    EXPECT_FALSE(item("Key Game Mode")->Checked);
}

TEST_F(PerformancePageTest, SlidersSetTheShownProfilesRepeatAndItsCaption) {
    struct Case {
        std::string_view slider;
        int value;
        std::string_view caption;
        std::string_view captionText;
    };
    const Case cases[] = {
        {"Repeat Delay", 0, "Repeat Delay Caption", "Repeat Delay...0.25 Sec."},
        {"Repeat Delay", 3, "Repeat Delay Caption", "Repeat Delay...1.00 Sec."},
        {"Repeat Delay", 2, "Repeat Delay Caption", "Repeat Delay...0.75 Sec."},
        {"Repeat Speed", 15, "Repeat Speed Caption", "Repeat Speed...15.81 T/S."},
        {"Repeat Speed", 0, "Repeat Speed Caption", "Repeat Speed...2.50 T/S."},
        {"Repeat Speed", 31, "Repeat Speed Caption", "Repeat Speed...30.00 T/S."},
    };
    // Another profile than the active one is shown: the values go into the shown one.
    const int active = kb().ActiveProfile;
    kb().ShowProfile((active + 1) % kProfileCount);
    const ProfileRecord activeBefore = *kb().Store().Profile(active);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.slider) + " " + std::to_string(c.value));
        TakeCommands();
        ClickSlider(skin(), c.slider, c.value);
        EXPECT_EQ(item(c.slider)->SliderValue, c.value);
        const std::int32_t stored =
            c.slider == "Repeat Delay" ? shown().repeatDelay() : shown().repeatSpeed();
        EXPECT_EQ(stored, c.value);
        EXPECT_EQ(item(c.caption)->Caption,
                  QString::fromUtf8(c.captionText.data(), c.captionText.size()));
        // The repeat belongs to the desktop: nothing is sent to the keyboard.
        EXPECT_TRUE(TakeCommands().empty());
    }
    EXPECT_TRUE(*kb().Store().Profile(active) == activeBefore);

    // Showing the other profile again shows its own values.
    ProfileRecord& other = *kb().Store().Profile(active);
    other.setRepeatDelay(1);
    other.setRepeatSpeed(15);
    kb().ShowProfile(active);
    EXPECT_EQ(item("Repeat Delay")->SliderValue, 1);
    EXPECT_EQ(item("Repeat Speed")->SliderValue, 15);
    EXPECT_EQ(CaptionOf(skin(), "Repeat Delay Caption"), "Repeat Delay...0.50 Sec.");
    EXPECT_EQ(CaptionOf(skin(), "Repeat Speed Caption"), "Repeat Speed...15.81 T/S.");
}

TEST_F(PerformancePageTest, TheTestEditLiesOverItsAreaGoesWithThePageAndStartsEmpty) {
    QLineEdit* edit = page().TestEdit();
    ASSERT_NE(edit, nullptr);
    ASSERT_TRUE(edit->isVisible());
    const TSkinButton* area = item("Repeat Delay Test");
    ASSERT_NE(area, nullptr);
    const QRect areaOnForm(
        skin()->ImageControl->mapTo(form_.get(), QPoint(area->Main.Rect.left, area->Main.Rect.top)),
        QSize(area->Main.Rect.width(), area->Main.Rect.height()));
    EXPECT_TRUE(areaOnForm.contains(edit->geometry().center()))
        << "edit at " << edit->geometry().x() << "," << edit->geometry().y();
    EXPECT_FALSE(IsButtonEnabled(skin(), "Repeat Delay Test"));

    // While this page is in front the user types into the edit.
    const QPoint middle = edit->geometry().center();
    EXPECT_EQ(form_->childAt(middle), edit);
    Activate();
    edit->setFocus();
    ASSERT_TRUE(edit->hasFocus());
    QTest::keyClicks(edit, "aaaa");
    EXPECT_EQ(edit->text(), "aaaa");

    // Another page in front: the edit goes with its page and takes the input focus along,
    // so keys typed now (through the window system, to whatever has the focus) cannot land
    // in an edit nobody sees.
    form_->ShowDevicePage(kBacklightPage);
    EXPECT_FALSE(edit->isVisible());
    EXPECT_FALSE(edit->hasFocus());
    EXPECT_NE(form_->childAt(middle), edit);
    for (const char c : {'b', 'b'}) QTest::keyClick(form_->windowHandle(), c);
    EXPECT_EQ(edit->text(), "aaaa");

    // Back on this page: the edit is there again, empty.
    form_->ShowDevicePage(kPerformancePage);
    EXPECT_TRUE(edit->isVisible());
    EXPECT_EQ(form_->childAt(middle), edit);
    EXPECT_TRUE(edit->text().isEmpty());
}

TEST_F(PerformancePageTest, CaptionsFollowTheLanguage) {
    shown().setRepeatDelay(0);
    page().RefreshPerformancePage();
    EXPECT_EQ(CaptionOf(skin(), "Key Mode Caption"), "N Key Rollover");
    EXPECT_EQ(CaptionOf(skin(), "Key Std Mode Caption"), "16 key");
    EXPECT_EQ(CaptionOf(skin(), "Test Repeat Caption"), "Test Repeat Delay Speed");
    form_->ChangeLanguage(kLanguageSimplifiedChinese);
    ASSERT_NE(skin(), nullptr);
    EXPECT_EQ(CaptionOf(skin(), "Key Mode Caption"), QString::fromUtf8("N 键无冲"));
    EXPECT_EQ(CaptionOf(skin(), "Key Std Mode Caption"), QString::fromUtf8("16 键"));
    EXPECT_EQ(CaptionOf(skin(), "Key Game Mode Caption"), QString::fromUtf8("全键"));
    EXPECT_EQ(CaptionOf(skin(), "Slow Caption"), QString::fromUtf8("慢"));
    EXPECT_EQ(CaptionOf(skin(), "Repeat Speed Fast Caption"), QString::fromUtf8("快"));
    EXPECT_EQ(CaptionOf(skin(), "Repeat Delay Caption"), QString::fromUtf8("重复延迟...0.25 Sec."));
    EXPECT_EQ(CaptionOf(skin(), "Test Repeat Caption"), QString::fromUtf8("测试重复延迟与速度"));
}

// ---- Pages over a desktop repeat that records what it is told ------------------------------

// The desktop's repeat as the device layer sees it: it holds a rate and notes every change.
class RecordingKeyRepeat : public SystemKeyRepeat {
public:
    std::optional<RepeatRate> currentRate() override { return rate; }
    bool setDelay(int delay, bool persist) override {
        rate.delayMs = RepeatDelayMs(delay);
        changes.push_back({'D', delay, persist});
        return true;
    }
    bool setSpeed(int speed, bool persist) override {
        rate.intervalMs = RepeatIntervalMs(speed);
        changes.push_back({'S', speed, persist});
        return true;
    }

    struct Change {
        char what;
        int value;
        bool persist;
        bool operator==(const Change&) const = default;
    };
    RepeatRate rate{RepeatDelayMs(2), RepeatIntervalMs(10)};
    std::vector<Change> changes;
};

// The keyboard's pages on a plain window, with the emulated keyboard plugged into the
// in-process backend and the recording desktop repeat.
class PerformancePageRepeatTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto owned = std::make_unique<hid::InProcessBackend>();
        backend_ = owned.get();
        QString why;
        ASSERT_TRUE(controller_.addBackend(std::move(owned), &why)) << why.toStdString();
        texts_.ChooseTextLists("C");
        device::RegistryEnvironment env;
        env.controller = &controller_;
        env.form = &formState_;
        env.configFolder = config_.folder();
        env.keyRepeat = &repeat_;
        registry_ = std::make_unique<device::DeviceRegistry>(env);
        ASSERT_TRUE(registry_->CreateClassDevices()) << registry_->LastError();
        registry_->EventsEnabled = true;
        kb_ = registry_->GetKeyboard();
        ASSERT_NE(kb_, nullptr);

        window_.resize(1076, 508);
        services_ = std::make_unique<MainFormServices>(&window_, formState_);
        pages::PageContext context;
        context.form = &window_;
        context.services = services_.get();
        context.text = [this](int id) { return texts_.GetText(id); };
        pages_ = std::make_unique<pages::KeyboardPages>(std::move(context), *kb_);
        kb_->SetPages(pages_.get());
        ASSERT_TRUE(kb_->CreatePages(Z472_BUILT_SKINS, nullptr, 0, 0));
        kb_->PageSkins[kPerformancePage]->BringToFront();
        window_.show();
        ASSERT_TRUE(WaitFor([&] { return window_.isVisible() && window_.windowHandle(); }));
    }
    void TearDown() override {
        pages_.reset();
        registry_.reset();
    }

    TSkin* skin() { return pages_->Performance().Skin(); }
    ProfileRecord& shown() { return *kb_->Store().Profile(kb_->ShownProfile); }

    // Member order: the window outlives the pages and services built on it; the registry
    // goes before the controller it claims from, the controller before the emulator.
    TempDir config_;
    UiTexts texts_{config_.folder()};
    RecordingKeyRepeat repeat_;
    emulator::KeyboardEmulator emu_;
    hid::HidController controller_;
    hid::InProcessBackend* backend_ = nullptr;
    device::MainFormState formState_;
    std::unique_ptr<device::DeviceRegistry> registry_;
    device::TClassDevice4172* kb_ = nullptr;
    QWidget window_;
    std::unique_ptr<MainFormServices> services_;
    std::unique_ptr<pages::KeyboardPages> pages_;
};

TEST_F(PerformancePageRepeatTest, SlidersTryTheRepeatOnTheDesktopOnlyWhileTheKeyboardIsThere) {
    QString why;
    ASSERT_TRUE(emulator::PlugEmulator(*backend_, emu_, &why)) << why.toStdString();
    ASSERT_TRUE(WaitFor([&] { return kb_->DataLoaded; }));
    // The attach applied the active profile (factory delay 1, speed 31) for good.
    ASSERT_EQ(repeat_.rate, (RepeatRate{RepeatDelayMs(1), RepeatIntervalMs(31)}));

    repeat_.changes.clear();
    emu_.log().clear();
    ClickSlider(&window_, skin(), "Repeat Delay", 3);
    ClickSlider(&window_, skin(), "Repeat Speed", 15);
    EXPECT_EQ(shown().repeatDelay(), 3);
    EXPECT_EQ(shown().repeatSpeed(), 15);
    // Tried out, not stored on the desktop; not sent to the keyboard.
    using C = RecordingKeyRepeat::Change;
    EXPECT_EQ(repeat_.changes, (std::vector<C>{{'D', 3, false}, {'S', 15, false}}));
    EXPECT_EQ(repeat_.rate, (RepeatRate{RepeatDelayMs(3), RepeatIntervalMs(15)}));
    EXPECT_TRUE(emu_.log().commandCodes().empty());

    // Unplugged, the desktop gets the active profile's values back (the keyboard's own).
    backend_->unplug(&emu_);
    ASSERT_TRUE(WaitFor([&] { return kb_->HidDevice == nullptr; }));
    ASSERT_EQ(repeat_.rate, (RepeatRate{RepeatDelayMs(1), RepeatIntervalMs(31)}));
    repeat_.changes.clear();

    // Without the keyboard the slider still edits the profile, but the desktop stays.
    ClickSlider(&window_, skin(), "Repeat Delay", 0);
    ClickSlider(&window_, skin(), "Repeat Speed", 4);
    EXPECT_EQ(shown().repeatDelay(), 0);
    EXPECT_EQ(shown().repeatSpeed(), 4);
    EXPECT_EQ(CaptionOf(skin(), "Repeat Delay Caption"), "Repeat Delay...0.25 Sec.");
    EXPECT_TRUE(repeat_.changes.empty());
    EXPECT_EQ(repeat_.rate, (RepeatRate{RepeatDelayMs(1), RepeatIntervalMs(31)}));
}

}  // namespace
}  // namespace z472::shell
