// The backlight page and the keyboard picture on the emulated keyboard (offscreen, a real
// main window): the effect and side-light menus, what the effect's capabilities enable, the
// colour swatches and preview, brightness, the custom layout edited on the picture (click,
// Ctrl+click, rubber band, swatches), and the live colours painted onto the picture.
#include <algorithm>

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../core/test_util.h"
#include "core/backlight_tables.h"
#include "core/keyboard_key_names.h"
#include "core/profile_record.h"
#include "device/class_device_4172.h"
#include "device/keyboard_protocol.h"
#include "emulator/keyboard_emulator.h"
#include "emulator/keyboard_layout.h"
#include "pages/backlight_page.h"
#include "pages/keyboard_pages.h"
#include "pages/keyboard_picture.h"
#include "shell/main_form.h"
#include "ui/main_form_services.h"
#include "emulated_form_test.h"
#include "shell_test_util.h"
#include "skin/names/backlight_names.h"
#include "skin/skin.h"
#include "skin/skin_button.h"
#include "skin/skin_value.h"

namespace z472::shell {

using namespace z472::ui;
namespace {

using test::TempDir;
using test::WaitFor;

// Index of the backlight page as StartOnPage and ShowDevicePage take it, where 0 is the
// performance page and 2 the assignment page.
constexpr int kBacklightPage = 1;

// Linear search of the key name table. Returns the position that SelectedKeys reports for the key,
// or -1 when no entry has that name.
int KeyIndex(std::string_view name) {
    for (std::size_t k = 0; k < kKeyboardKeyNames.size(); ++k)
        if (kKeyboardKeyNames[k] == name) return static_cast<int>(k);
    return -1;
}

// The byte of a key in the custom matrix (row x 13 + column of its matrix code).
std::size_t MatrixByte(std::string_view key) {
    // The low three bits of the matrix code give the row and the rest give the column, with 13
    // bytes per row. For example, code 26 gives row 2 and column 3, so byte 2 x 13 + 3 = 29. The
    // tests recover the row and column with byte / 13 and byte % 13.
    const int code = emulator::MatrixCodeOf(key);
    return static_cast<std::size_t>((code & 7) * 13 + (code >> 3));
}

// Starts each test on the backlight page. Items are found by name in the page's own skin, and keys
// by key name in the keyboard picture's separate skin.
class BacklightPageTest : public test::EmulatedFormTest {
protected:
    void SetUp() override {
        // An ASSERT inside StartOnPage only returns from that helper. The wrapper also stops
        // SetUp, so no test body runs on a form that failed to start.
        ASSERT_NO_FATAL_FAILURE(StartOnPage(kBacklightPage));
        ASSERT_NE(page().Skin(), nullptr);
        ASSERT_NE(page().Picture(), nullptr);
        ASSERT_NE(page().ColourPanel(), nullptr);
    }

    // The form_ check lets TearDown run safely after a SetUp that failed before the form or its
    // window existed.
    void TearDown() override {
        // No key stays held for the next test.
        if (form_ && form_->windowHandle())
            qt_handleKeyEvent(form_->windowHandle(), QEvent::KeyRelease, Qt::Key_Control,
                              Qt::NoModifier);
    }

    // Shortcuts into the page under test. setting reads byte i of the settings of the profile
    // currently shown, which is the record the page edits, not the keyboard.
    pages::BacklightPage& page() { return pages().Backlight(); }
    TSkin* skin() { return page().Skin(); }
    TSkin* picture() { return page().Picture()->Skin(); }
    std::uint8_t setting(std::size_t i) { return shown().setting(i); }
    TSkinButton* item(std::string_view name) { return FindButton(skin(), name); }
    TSkinButton* key(std::string_view name) { return FindButton(picture(), name); }
    void ClickPage(std::string_view name) { ClickOn(skin(), name); }
    void ClickKey(std::string_view name, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        ClickOn(picture(), name, mods);
    }
    void SetSlider(std::string_view name, int value) { ClickSlider(skin(), name, value); }
    // Opens the menu of `button` and chooses the item tagged `tag`.
    void ChooseFromMenu(std::string_view button, int tag) {
        bool chosen = false;
        QTimer::singleShot(0, [tag, &chosen] {
            QMenu* open = nullptr;
            if (!WaitFor([&] {
                    open = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                    return open != nullptr;
                }))
                return;
            for (QAction* a : open->actions()) {
                if (a->data().toInt() == tag) {
                    open->setActiveAction(a);
                    QTest::keyClick(open, Qt::Key_Return);
                    chosen = true;
                    return;
                }
            }
            // No action carries the tag, so the menu is closed to let the click return. chosen
            // then stays false and the assertion names the tag and the button.
            open->close();
        });
        ClickPage(button);
        ASSERT_TRUE(chosen) << "tag " << tag << " of " << button;
    }
    // Counts only SetFeature transfers whose id is the custom matrix feature, so other traffic is
    // ignored. The log is emptied by TakeCommands, so the count covers only what happened since
    // the last TakeCommands.
    int MatrixPreviews() {
        int n = 0;
        for (std::uint8_t id : emu().log().featureIds(emulator::Transfer::SetFeature))
            n += id == device::kFeatureCustomMatrix;
        return n;
    }
    // Clicking the user-mode item switches the shown profile to the custom layout. From then on
    // the keys on the picture can be clicked.
    void EnterCustomMode() {
        ClickPage("LightEffect UserMode");
        ASSERT_EQ(setting(kSettingCustomMode), 1);
        ASSERT_TRUE(page().Picture()->KeysEditable());
    }
};

TEST_F(BacklightPageTest, EffectMenuListsTheEffectsAndBreatheEndsTheCustomLayout) {
    const QList<QAction*> items = page().EffectMenu()->actions();
    ASSERT_EQ(items.size(), kEffectCount);
    EXPECT_EQ(items[0]->text(), "Trial of light");
    EXPECT_EQ(items[0]->data().toInt(), kEffectTrialOfLight);
    EXPECT_EQ(items[1]->text(), "Breathe");
    // Items 0, 1 and 17 pin the menu order to the effect constants; side menu item 8 is the cyan
    // side effect.
    EXPECT_EQ(items[17]->data().toInt(), kEffectSpeedPassion);
    ASSERT_EQ(page().SideMenu()->actions().size(), kSideEffectCount);
    EXPECT_EQ(page().SideMenu()->actions()[8]->text(), "Cyan");

    // Start from the custom layout and another group.
    shown().setSetting(kSettingCustomMode, 1);
    // The group and variant are written straight into the profile and then shown with
    // RefreshBacklightPage. TakeCommands discards the traffic so far, so the later counts cover
    // only the menu choice.
    shown().setSetting(kSettingEffectGroup, 4);
    shown().setSetting(kSettingEffectVariants + 0, 2);
    page().RefreshBacklightPage();
    TakeCommands();

    ChooseFromMenu("Backlight Effect", kEffectBreathe);
    // Breathe is stored as group 0 with variant 1 in the first variant byte, and choosing it also
    // clears the custom mode flag.
    EXPECT_EQ(setting(kSettingEffectGroup), 0);
    EXPECT_EQ(setting(kSettingEffectVariants + 0), 1);
    EXPECT_EQ(setting(kSettingCustomMode), 0);
    EXPECT_EQ(item("Backlight Effect")->Caption, "Breathe");
    EXPECT_TRUE(item("LightEffect")->Checked);
    EXPECT_FALSE(item("LightEffect UserMode")->Checked);
    EXPECT_FALSE(page().Picture()->KeysEditable());
    // One preview of the settings, and the keyboard shows them.
    const auto codes = TakeCommands();
    EXPECT_EQ(Count(codes, device::kCmdBeginPreview), 1);
    EXPECT_EQ(Count(codes, device::kCmdEndPreview), 1);
    // Checks what the emulated keyboard displays, not the profile, so the preview must have
    // reached the device.
    const ByteSpan shownOnKeyboard = emu().displayed().settingsBlock();
    EXPECT_EQ(shownOnKeyboard[kSettingEffectGroup], 0);
    EXPECT_EQ(shownOnKeyboard[kSettingEffectVariants], 1);
    EXPECT_EQ(shownOnKeyboard[kSettingCustomMode], 0);
}

TEST_F(BacklightPageTest, CapabilitiesEnableSpeedAndColour) {
    struct Case {
        int effect;
        bool speed;
        bool colour;
    };
    // Constantly bright has a colour but no speed, Trial of light has a speed but no colour, and
    // Breathe has both.
    const Case cases[] = {{kEffectConstantlyBright, false, true},
                          {kEffectTrialOfLight, true, false},
                          {kEffectBreathe, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.effect);
        // Speed and colour are reset before every choice. The slider then shows 4 only where speed
        // applies and 0 otherwise.
        shown().setSetting(kSettingSpeed, 4);
        shown().setSetting(kSettingColour, 1);  // a basic colour: the edits show it
        ChooseFromMenu("Backlight Effect", c.effect);
        // Captions use one text colour when their control applies and another, dimmer one when it
        // does not.
        EXPECT_EQ(IsButtonEnabled(skin(), "Speed"), c.speed);
        EXPECT_EQ(item("Speed")->SliderValue, c.speed ? 4 : 0);
        EXPECT_EQ(item("Speed Caption")->TextColour, c.speed ? 0xFFFFFFu : 0x4B4B4Bu);
        for (std::string_view swatch : {"Basic Color1", "Basic Color9"})
            EXPECT_EQ(IsButtonEnabled(skin(), swatch), c.colour) << swatch;
        EXPECT_EQ(IsButtonEnabled(skin(), "Color Preview R"), c.colour);
        EXPECT_EQ(item("Basic Color Caption")->TextColour, c.colour ? 0xFFFFFFu : 0x4B4B4Bu);
        // Without a colour the preview has no swatch colour, none of the nine swatches is checked
        // and the RGB edit panel is hidden.
        if (!c.colour) {
            EXPECT_EQ(item("Color Preview")->SwatchColour, kNoColour);
            for (int j = 0; j < 9; ++j)
                EXPECT_FALSE(
                    item(names::backlight::kBasicColours[static_cast<std::size_t>(j)])->Checked)
                    << j;
            EXPECT_FALSE(page().ColourPanel()->red->isVisible());
        } else {
            EXPECT_TRUE(page().ColourPanel()->red->isVisible());
        }
    }
}

TEST_F(BacklightPageTest, SwatchesChooseTheEffectColourAndThePreviewShowsIt) {
    ChooseFromMenu("Backlight Effect", kEffectConstantlyBright);
    TakeCommands();
    ClickPage("Basic Color2");  // orange
    // Swatch n stores colour setting n - 1, so the second swatch stores 1.
    EXPECT_EQ(setting(kSettingColour), 1);
    EXPECT_TRUE(item("Basic Color2")->Checked);
    EXPECT_FALSE(item("Basic Color1")->Checked);
    // The swatch colour keeps red in the low byte: R 255, G 85, B 0 gives 0x0055FF.
    EXPECT_EQ(item("Color Preview")->SwatchColour, 0x0055FFu);
    EXPECT_EQ(item("Color Preview R")->Caption, "255");
    EXPECT_EQ(item("Color Preview G")->Caption, "85");
    EXPECT_EQ(item("Color Preview B")->Caption, "0");
    EXPECT_EQ(page().ColourPanel()->green->text(), "85");
    EXPECT_EQ(Count(TakeCommands(), device::kCmdBeginPreview), 1);
    EXPECT_EQ(emu().displayed().settingsBlock()[kSettingColour], 1);

    // Multicolour: no one colour to show.
    ClickPage("Basic Color9");
    // The ninth swatch stores 8, a multicolour setting. The preview turns rainbow, the captions
    // show "-" and the edits are hidden until a single colour is chosen again.
    EXPECT_EQ(setting(kSettingColour), 8);
    EXPECT_TRUE(item("Color Preview")->Rainbow);
    EXPECT_EQ(item("Color Preview R")->Caption, "-");
    EXPECT_FALSE(page().ColourPanel()->red->isVisible());
    ClickPage("Basic Color6");  // blue again has numbers
    EXPECT_FALSE(item("Color Preview")->Rainbow);
    EXPECT_EQ(item("Color Preview B")->Caption, "255");
    EXPECT_EQ(item("Color Preview R")->Caption, "0");
}

TEST_F(BacklightPageTest, BrightnessAndSpeedMarkTheChangeAndBrightnessSetsTheKeyAlpha) {
    ChooseFromMenu("Backlight Effect", kEffectConstantlyBright);
    struct Case {
        int brightness;
        int alpha;
    };
    // The factory brightness is 5: every step below is a change.
    for (const Case& c : {Case{4, 120}, Case{5, 120}, Case{3, 100}, Case{1, 60}}) {
        SCOPED_TRACE(c.brightness);
        // The changed flag is cleared before every step, so a 1 afterwards shows that this slider
        // move set it.
        shown().setSetting(kSettingLightChanged, 0);
        TakeCommands();
        SetSlider("Brightness", c.brightness);
        EXPECT_EQ(setting(kSettingBrightness), c.brightness);
        EXPECT_EQ(setting(kSettingLightChanged), 1);
        EXPECT_EQ(Count(TakeCommands(), device::kCmdBeginPreview), 1);
        // The preview reads the live colours back and paints them at the new strength.
        EXPECT_EQ(key("KEY_W")->TintAlpha, c.alpha);
        EXPECT_EQ(key("KEY_SPACE")->TintAlpha, c.alpha);
    }
    ChooseFromMenu("Backlight Effect", kEffectBreathe);
    shown().setSetting(kSettingLightChanged, 0);
    // Picks whichever of 1 and 3 differs from the current speed, so the move is always a real
    // change.
    SetSlider("Speed", setting(kSettingSpeed) == 3 ? 1 : 3);
    EXPECT_EQ(setting(kSettingSpeed), item("Speed")->SliderValue);
    EXPECT_EQ(setting(kSettingLightChanged), 1);
}

TEST_F(BacklightPageTest, SideSpeedAppliesToTheMovingSideEffectsOnly) {
    // The side effects checked include both sides of the range 1 to 3, where the side speed
    // applies.
    for (int side : {0, 1, 3, 4, 11}) {
        SCOPED_TRACE(side);
        ChooseFromMenu("Side Backlight Effect", side);
        EXPECT_EQ(setting(kSettingSideEffect), side);
        EXPECT_EQ(item("Side Backlight Effect")->Caption,
                  page().SideMenu()->actions()[side]->text());
        const bool applies = side >= 1 && side <= 3;
        EXPECT_EQ(IsButtonEnabled(skin(), "SideSpeed"), applies);
        // Even a click that reaches the page (the slider is disabled otherwise) changes the
        // speed only where it applies.
        shown().setSetting(kSettingSideSpeed, 1);
        TSkinButton* slider = item("SideSpeed");
        slider->SliderValue = 3;
        TakeCommands();
        page().OnBacklightClick(slider);
        EXPECT_EQ(setting(kSettingSideSpeed), applies ? 3 : 1);
        EXPECT_EQ(Count(TakeCommands(), device::kCmdBeginPreview), applies ? 1 : 0);
    }
}

TEST_F(BacklightPageTest, ClickingKeysInTheCustomLayoutLightsAndClearsThem) {
    EnterCustomMode();
    const std::size_t w = MatrixByte("KEY_W");
    // W is made unlit first, so the first click must light it whatever the profile held.
    shown().setMatrixColour(static_cast<int>(w / 13), static_cast<int>(w % 13), 0);
    TakeCommands();
    // With no key selected, a swatch only picks the colour for later clicks and sends no matrix.
    ClickPage("Basic Color3");  // yellow, nothing selected: no matrix preview
    EXPECT_EQ(shown().colourChoice(), 2);
    EXPECT_TRUE(item("Basic Color3")->Checked);
    EXPECT_EQ(MatrixPreviews(), 0);

    ClickKey("KEY_W");
    // A matrix byte holds the colour choice plus one, with 0 meaning unlit. Choice 2 is stored as
    // 3.
    EXPECT_EQ(shown().matrixBlock()[w], 3);
    EXPECT_EQ(MatrixPreviews(), 1);
    EXPECT_EQ(emu().displayed().matrixColour(w), 3);
    // The keyboard shows it and the picture shows what the keyboard shows.
    EXPECT_EQ(key("KEY_W")->SwatchColour, 0x00FFFFu);
    ClickKey("KEY_W");  // lit: becomes unlit
    EXPECT_EQ(shown().matrixBlock()[w], 0);
    EXPECT_EQ(key("KEY_W")->SwatchColour, 0u);

    // Swatch 9 is "unlit" here: an unlit key stays unlit, a lit one becomes unlit.
    ClickPage("Basic Color9");
    EXPECT_EQ(shown().colourChoice(), 8);
    EXPECT_EQ(item("Basic Color9")->SwatchColour, 0x323232u);
    EXPECT_FALSE(item("Basic Color9")->Rainbow);
    ClickKey("KEY_W");
    EXPECT_EQ(shown().matrixBlock()[w], 0);
    const std::size_t e = MatrixByte("KEY_E");
    // E is lit with 6 first, so the click shows that swatch 9 clears a lit key rather than
    // toggling it.
    shown().setMatrixColour(static_cast<int>(e / 13), static_cast<int>(e % 13), 6);
    ClickKey("KEY_E");
    EXPECT_EQ(shown().matrixBlock()[e], 0);
}

TEST_F(BacklightPageTest, CtrlClickSelectsAndASwatchColoursTheSelection) {
    EnterCustomMode();
    // The matrix is copied before selecting. Ctrl+clicks must only select, which is checked by
    // comparing against this copy.
    const auto before =
        std::vector<std::uint8_t>(shown().matrixBlock().begin(), shown().matrixBlock().end());
    // Ctrl is also pressed on the window, so the keyboard state agrees with the modifiers passed
    // to each click.
    qt_handleKeyEvent(form_->windowHandle(), QEvent::KeyPress, Qt::Key_Control,
                      Qt::ControlModifier);
    ClickKey("KEY_A", Qt::ControlModifier);
    ClickKey("KEY_S", Qt::ControlModifier);
    ClickKey("KEY_D", Qt::ControlModifier);
    ClickKey("KEY_D", Qt::ControlModifier);  // again: no longer selected
    qt_handleKeyEvent(form_->windowHandle(), QEvent::KeyRelease, Qt::Key_Control, Qt::NoModifier);
    // A second Ctrl+click on D removes it, leaving A and S in the order they were selected.
    EXPECT_EQ(page().Picture()->SelectedKeys(),
              (std::vector<int>{KeyIndex("KEY_A"), KeyIndex("KEY_S")}));
    EXPECT_EQ(std::vector<std::uint8_t>(shown().matrixBlock().begin(), shown().matrixBlock().end()),
              before);

    TakeCommands();
    ClickPage("Basic Color3");
    EXPECT_EQ(shown().matrixBlock()[MatrixByte("KEY_A")], 3);
    EXPECT_EQ(shown().matrixBlock()[MatrixByte("KEY_S")], 3);
    // D, no longer selected, keeps its old byte. One matrix preview covers both coloured keys.
    EXPECT_EQ(shown().matrixBlock()[MatrixByte("KEY_D")], before[MatrixByte("KEY_D")]);
    EXPECT_EQ(MatrixPreviews(), 1);
    EXPECT_EQ(emu().displayed().matrixColour(MatrixByte("KEY_S")), 3);
    EXPECT_EQ(key("KEY_S")->SwatchColour, 0x00FFFFu);  // yellow on the picture
    // The selection stays for the next swatch; Ctrl + swatch makes the selected keys unlit.
    qt_handleKeyEvent(form_->windowHandle(), QEvent::KeyPress, Qt::Key_Control,
                      Qt::ControlModifier);
    // A Ctrl+click just inside the top-left corner of the fifth swatch. It makes the selected keys
    // unlit and still records colour choice 4.
    ClickAt(
        skin()->ImageControl,
        QPoint(item("Basic Color5")->Main.Rect.left + 5, item("Basic Color5")->Main.Rect.top + 5),
        Qt::ControlModifier);
    qt_handleKeyEvent(form_->windowHandle(), QEvent::KeyRelease, Qt::Key_Control, Qt::NoModifier);
    EXPECT_EQ(shown().matrixBlock()[MatrixByte("KEY_A")], 0);
    EXPECT_EQ(shown().colourChoice(), 4);

    // A plain click clears the selection.
    ClickKey("KEY_Q");
    EXPECT_EQ(page().Picture()->SelectedKeys(), std::vector<int>{});
}

TEST_F(BacklightPageTest, RubberBandSelectsTheKeysItCovers) {
    EnterCustomMode();
    TSkinImage* image = picture()->ImageControl;
    QWindow* handle = form_->windowHandle();
    // global gives the screen position and local the window position of a point on the picture
    // image. qt_handleMouseEvent takes both.
    auto global = [&](QPoint p) { return form_->mapToGlobal(image->mapTo(form_.get(), p)); };
    auto local = [&](QPoint p) { return image->mapTo(form_.get(), p); };
    // From the empty corner inside the frame over Esc and the key below it (` ~), short of
    // the middle of 1 and F1.
    const QPoint from(16, 16), to(66, 100);
    Activate();
    // The cursor is placed at each end before its press or release, as a real drag would leave it.
    QCursor::setPos(global(from));
    QApplication::processEvents();
    qt_handleMouseEvent(handle, local(from), global(from), Qt::LeftButton, Qt::LeftButton,
                        QEvent::MouseButtonPress, Qt::NoModifier, ++timestamp_);
    // The press on an empty spot must start a rubber band, not a key click.
    ASSERT_TRUE(picture()->Dragging);
    QCursor::setPos(global(to));
    QApplication::processEvents();
    qt_handleMouseEvent(handle, local(to), global(to), Qt::NoButton, Qt::LeftButton,
                        QEvent::MouseButtonRelease, Qt::NoModifier, ++timestamp_);
    QApplication::processEvents();
    EXPECT_EQ(page().Picture()->SelectedKeys(),
              (std::vector<int>{KeyIndex("KEY_ESC"), KeyIndex("KEY_GRAVE_ACCENT")}));

    TakeCommands();
    ClickPage("Basic Color4");
    // The fourth swatch is choice 3, so both covered keys store 4.
    EXPECT_EQ(shown().matrixBlock()[MatrixByte("KEY_ESC")], 4);
    EXPECT_EQ(shown().matrixBlock()[MatrixByte("KEY_GRAVE_ACCENT")], 4);
    EXPECT_EQ(MatrixPreviews(), 1);

    // Leaving the custom layout disables the keys and drops the selection.
    ClickKey("KEY_ESC", Qt::NoModifier);
    ClickPage("LightEffect");
    EXPECT_EQ(setting(kSettingCustomMode), 0);
    EXPECT_FALSE(page().Picture()->KeysEditable());
    EXPECT_FALSE(key("KEY_ESC")->Enabled);
    EXPECT_FALSE(picture()->SelectionEnabled);
    EXPECT_EQ(kb().PreviewKeyFlags, 0);
}

TEST_F(BacklightPageTest, KeysAreEditableOnlyOnTheBacklightPage) {
    EnterCustomMode();
    // Page 0 is the performance page. Hiding the backlight page turns off key editing and hides
    // the colour edits.
    form_->ShowDevicePage(0);
    EXPECT_FALSE(page().Picture()->KeysEditable());
    EXPECT_FALSE(page().ColourPanel()->red->isVisible());
    // A profile shown meanwhile refreshes the page: the keys stay disabled there.
    page().RefreshBacklightPage();
    EXPECT_FALSE(page().Picture()->KeysEditable());
    form_->ShowDevicePage(kBacklightPage);
    EXPECT_TRUE(page().Picture()->KeysEditable());
}

TEST_F(BacklightPageTest, LiveColoursArePaintedOntoThePicture) {
    ChooseFromMenu("Backlight Effect", kEffectConstantlyBright);
    // Fourth swatch, brightness 5 and side effect 4 give known colours for the read below.
    ClickPage("Basic Color4");  // green
    SetSlider("Brightness", 5);
    ChooseFromMenu("Side Backlight Effect", 4);  // red
    emu().setStateLight(emulator::StateLight::NumLock, true);
    emu().setStateLight(emulator::StateLight::CapsLock, false);
    // ReadLiveColours reads the colours back from the emulated keyboard and paints them onto the
    // picture keys.
    ASSERT_TRUE(kb().ReadLiveColours(true));

    EXPECT_EQ(key("KEY_W")->SwatchColour, 0x00FF00u);
    // The same strength as brightness 5 gives on the brightness slider.
    EXPECT_EQ(key("KEY_W")->TintAlpha, 120);
    EXPECT_EQ(key("KEY_ENTER")->SwatchColour, 0x00FF00u);
    // State lights are painted at alpha 200 whatever the brightness, and an off light is black.
    // The side LEDs follow the brightness at 120.
    const struct {
        const char* name;
        SkinColour colour;
        int alpha;
    } lights[] = {{"STATE_LED_NUM_LOCK", 0xFF4000, 200},
                  {"STATE_LED_CAPS_LOCK", 0x000000, 200},
                  {"STATE_LED_BTL", 0x0000FF, 200},
                  {"SIDE_LED1", 0x0000FF, 120},
                  {"SIDE_LED16", 0x0000FF, 120}};
    for (const auto& l : lights) {
        EXPECT_EQ(key(l.name)->SwatchColour, l.colour) << l.name;
        EXPECT_EQ(key(l.name)->TintAlpha, l.alpha) << l.name;
    }
    // The board has no right Windows key and no G keys: hidden and unlit.
    for (const char* absent : {"KEY_RWIN", "KEY_G6", "KEY_G1"}) {
        EXPECT_FALSE(key(absent)->Visible) << absent;
        EXPECT_EQ(key(absent)->SwatchColour, kNoColour) << absent;
    }
    EXPECT_TRUE(key("KEY_W")->Visible);
    // The picture on the screen shows the tint: the middle of W's cap is green-dominated.
    const QImage shownPicture = picture()->ImageControl->picture();
    const SkinRect& r = key("KEY_W")->Main.Rect;
    const QRgb middle = shownPicture.pixel(r.left + r.width() / 2, r.top + r.height() / 2);
    EXPECT_GT(qGreen(middle), qRed(middle) + 40);

    // A failed read leaves the picture as it was: the keyboard answers one more read, then
    // goes away before the Num Lock light goes out.
    emu().unplugAfter(1);
    ASSERT_TRUE(kb().ReadLiveColours(true));
    emu().setStateLight(emulator::StateLight::NumLock, false);
    ASSERT_TRUE(emu().isUnplugged());
    EXPECT_FALSE(kb().ReadLiveColours(true));
    // The Num Lock light still shows its earlier colour, although it is now off on the device,
    // because the failed read painted nothing.
    EXPECT_EQ(key("STATE_LED_NUM_LOCK")->SwatchColour, 0xFF4000u);
    EXPECT_EQ(key("KEY_W")->SwatchColour, 0x00FF00u);
}

TEST_F(BacklightPageTest, ANewLanguageRenamesCaptionsMenusAndTheShownEffect) {
    ChooseFromMenu("Backlight Effect", kEffectBreathe);
    ChooseFromMenu("Side Backlight Effect", 8);  // cyan
    form_->ChangeLanguage(1);
    // Makes sure language 1 has a different text for this entry. Otherwise the equalities below
    // could pass without any renaming.
    ASSERT_NE(form_->Text(267), "Breathe");
    EXPECT_EQ(item("Backlight Effect Caption")->Caption, form_->Text(110));
    EXPECT_EQ(item("Backlight Effect")->Caption, form_->Text(267));
    EXPECT_EQ(item("Side Backlight Effect")->Caption, form_->Text(262));
    // The user-mode caption is the form text with "-1" appended.
    EXPECT_EQ(item("Backlight Effect UserMode")->Caption, form_->Text(133) + "-1");
    // The menus are renamed in place, so the same positions now carry the new texts.
    EXPECT_EQ(page().EffectMenu()->actions()[1]->text(), form_->Text(267));
    EXPECT_EQ(page().SideMenu()->actions()[8]->text(), form_->Text(262));
}

}  // namespace
}  // namespace z472::shell
