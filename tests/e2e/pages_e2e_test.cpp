// The device pages end to end on the private desktop: the user's pointer (XTest) on the
// backlight, performance and assignment pages, the menus and the launch editor they open,
// and what reaches the emulated keyboard — in this process and over the HID bridge — and the
// X server (key repeat), plus the live colours the picture shows while the window is in
// front, and only then.
#include <QApplication>
#include <QProcess>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/assignment_editors.h"
#include "core/key_actions.h"
#include "core/key_templates.h"
#include "core/profile_record.h"
#include "core/utf16.h"
#include "device/keyboard_protocol.h"
#include "e2e_clicks.h"
#include "e2e_form.h"
#include "editors/text_entry_dialog.h"
#include "emulator/keyboard_emulator.h"
#include "emulator/keyboard_layout.h"
#include "hid/bridge_client.h"
#include "pages/assignment_page.h"
#include "pages/backlight_page.h"
#include "pages/keyboard_pages.h"
#include "pages/keyboard_picture.h"
#include "pages/performance_page.h"
#include "ui/key_action_menu.h"
#include "skin/names/main_names.h"
#include "skin/skin_value.h"
#include "support/child_process.h"
#include "support/xvfb_server.h"
#include "test_util.h"
// Its own connection to the X server; no Xlib header comes with it.
#include "e2e_x11.h"

namespace z472::e2e {
namespace {

namespace fs = std::filesystem;
using emulator::Transfer;

constexpr int kPerformancePage = 0;
constexpr int kBacklightPage = 1;
constexpr int kAssignmentPage = 2;

// The middle of a skin item on the screen.
QMenu* OpenMenu() {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    return menu && menu->isVisible() ? menu : nullptr;
}

// The open menu's item whose text is `text` (the menu's own items, not sub-menus).
QAction* MenuItem(QMenu& menu, const QString& text) {
    for (QAction* a : menu.actions())
        if (a->text() == text && a->isVisible()) return a;
    return nullptr;
}

void ClickMenuItem(XSession& x, QMenu& menu, QAction* item) {
    const QPoint p = menu.mapToGlobal(menu.actionGeometry(item).center());
    x.click(p.x(), p.y());
}

enum class Link { InProcess, Bridge };

std::string LinkName(const ::testing::TestParamInfo<Link>& info) {
    return info.param == Link::InProcess ? "InProcess" : "OverTheBridge";
}

class PagesE2eTest : public FormTest {
protected:
    // The form on the emulated keyboard, shown with its data; over the bridge the keyboard
    // lives in this test and plugs in through a bridge client as z472-emulator does.
    void StartOn(Link link) {
        if (link == Link::InProcess) {
            form_ = Start({"--emulate"});
            emulator_ = form_->Emulator();
        } else {
            shell::ShellOptions options = Options({});
            options.hidBridge = config_.file("bridge.sock");
            form_ = StartWith(options);
            ownEmulator_ = std::make_unique<emulator::KeyboardEmulator>();
            emulator_ = ownEmulator_.get();
            client_ = std::make_unique<hid::BridgeClient>(*ownEmulator_);
            QString why;
            ASSERT_TRUE(client_->connectTo(QString::fromStdString(options.hidBridge), &why))
                << why.toStdString();
        }
        ASSERT_TRUE(WaitUntil([&] { return ShownWithData(*form_); }));
        x_ = std::make_unique<XSession>();
        ASSERT_TRUE(WaitUntil([&] { return x_->isViewable(form_->winId()); }));
    }

    void TearDown() override {
        if (client_) client_->disconnectFromBridge();
        form_.reset();
        client_.reset();
        FormTest::TearDown();
    }

    device::TClassDevice4172& Kbd() { return Keyboard(*form_); }
    pages::KeyboardPages& Pages() { return *form_->KeyboardPages(); }
    const ProfileRecord& Shown() { return *Kbd().Store().Profile(Kbd().ShownProfile); }
    emulator::ExchangeLog& Log() { return emulator_->log(); }

    // The page tab's click, as the user switches pages.
    void ShowPage(int page) {
        ClickOn(*x_, form_->MainSkin(), names::main_window::kPageTabs[static_cast<std::size_t>(page)]);
        ASSERT_TRUE(WaitUntil([&] { return Kbd().ActivePage == page; })) << "page " << page;
    }

    // Opens the menu under `item` of `skin` and chooses the entry `text`.
    void ChooseFromMenu(TSkin* skin, std::string_view item, const QString& text) {
        Steps steps;
        steps.Then([] { return OpenMenu() != nullptr; },
                   [&] {
                       QMenu* menu = OpenMenu();
                       QAction* choice = MenuItem(*menu, text);
                       if (choice)
                           ClickMenuItem(*x_, *menu, choice);
                       else
                           menu->close();
                       EXPECT_NE(choice, nullptr) << "no menu item " << text.toStdString();
                   });
        steps.Start();
        ClickOn(*x_, skin, item);
        ASSERT_TRUE(WaitUntil([&] { return steps.Done() && !OpenMenu(); }));
        FlushEvents();
    }

    std::size_t Count(Transfer kind, std::uint8_t reportId) {
        const auto ids = Log().featureIds(kind);
        return static_cast<std::size_t>(std::count(ids.begin(), ids.end(), reportId));
    }
    std::size_t LiveReads() { return Count(Transfer::GetFeature, device::kFeatureLiveColours); }

    // Lets the live poll tick `ticks` more times (read or not).
    bool LetPollTick(int ticks) {
        const int from = Kbd().LivePollTicks();
        return WaitUntil([&] { return Kbd().LivePollTicks() >= from + ticks; });
    }

    // The colour a key's zone on the picture shows (red | green << 8 | blue << 16).
    SkinColour ZoneColour(std::string_view key) {
        const TSkinButton* b = FindButton(Pages().Backlight().Picture()->Skin(), key);
        return b ? b->SwatchColour : kNoColour;
    }

    std::unique_ptr<shell::TForm1> form_;
    emulator::KeyboardEmulator* emulator_ = nullptr;
    std::unique_ptr<emulator::KeyboardEmulator> ownEmulator_;
    std::unique_ptr<hid::BridgeClient> client_;
    std::unique_ptr<XSession> x_;
};

class PagesOverEitherLinkE2eTest : public PagesE2eTest,
                                   public ::testing::WithParamInterface<Link> {};

TEST_P(PagesOverEitherLinkE2eTest, AChosenEffectIsStoredAndPreviewedOnceOnTheKeyboard) {
    ASSERT_NO_FATAL_FAILURE(StartOn(GetParam()));
    ASSERT_NO_FATAL_FAILURE(ShowPage(kBacklightPage));
    TSkin* page = Pages().Backlight().Skin();
    Log().clear();

    ChooseFromMenu(page, "Backlight Effect", QStringLiteral("Breathe"));

    ASSERT_TRUE(WaitUntil([&] { return emulator_->displayed().setting(9) == 1; }));
    EXPECT_EQ(Shown().setting(8), 0);   // group
    EXPECT_EQ(Shown().setting(9), 1);   // variant of group 0
    EXPECT_EQ(Shown().setting(15), 0);  // the custom layout is off
    EXPECT_EQ(FindButton(page, "Backlight Effect")->Caption, "Breathe");
    // One preview: begin, the settings block, end.
    const std::vector<std::uint8_t> codes = Log().commandCodes();
    std::vector<std::uint8_t> preview;
    for (std::uint8_t c : codes)
        if (c == device::kCmdBeginPreview || c == device::kCmdWriteSettingMemory ||
            c == device::kCmdEndPreview)
            preview.push_back(c);
    EXPECT_EQ(preview, (std::vector<std::uint8_t>{device::kCmdBeginPreview,
                                                  device::kCmdWriteSettingMemory,
                                                  device::kCmdEndPreview}));
    EXPECT_EQ(std::count(codes.begin(), codes.end(), device::kCmdWriteActionMemory), 0);
}

TEST_P(PagesOverEitherLinkE2eTest, TheCustomLayoutIsPaintedKeyByKeyAndBySelection) {
    ASSERT_NO_FATAL_FAILURE(StartOn(GetParam()));
    ASSERT_NO_FATAL_FAILURE(ShowPage(kBacklightPage));
    TSkin* page = Pages().Backlight().Skin();
    TSkin* picture = Pages().Backlight().Picture()->Skin();
    ClickOn(*x_, page, "LightEffect UserMode");
    ASSERT_TRUE(WaitUntil([&] { return Shown().setting(15) == 1; }));
    ASSERT_TRUE(WaitUntil([&] { return emulator_->displayed().setting(15) == 1; }));

    auto placeOf = [](const char* key) {
        emulator::KeyPlace place;
        place.code = static_cast<std::uint8_t>(emulator::MatrixCodeOf(key));
        return place;
    };
    auto colourOf = [&](const char* key) {
        const emulator::KeyPlace place = placeOf(key);
        return Shown().matrixColour(place.row(), place.column());
    };
    auto shownOnKeyboard = [&](const char* key) {
        return emulator_->displayed().matrixColour(
            static_cast<std::size_t>(placeOf(key).matrixIndex()));
    };

    // A plain click lights the key in the chosen swatch's colour (and a second one darkens
    // it again).
    const int choice = Shown().bytes[ProfileRecord::kColourChoiceOffset];
    const std::uint8_t lit = choice >= 8 ? 0 : static_cast<std::uint8_t>(choice + 1);
    const std::uint8_t before = colourOf("KEY_A");
    ClickOn(*x_, picture, "KEY_A");
    const std::uint8_t expected = before != 0 ? 0 : lit;
    ASSERT_TRUE(WaitUntil([&] { return colourOf("KEY_A") == expected; }));
    ASSERT_TRUE(WaitUntil([&] { return shownOnKeyboard("KEY_A") == expected; }));

    // Ctrl + click selects without colouring; swatch 3 then colours the selection yellow,
    // and the keyboard shows it through the custom-matrix feature report.
    const std::uint8_t sBefore = colourOf("KEY_S");
    // Ctrl is held until each click has been handled, as a user's finger holds it.
    x_->controlKey(true);
    ClickOn(*x_, picture, "KEY_S");
    const bool sSelected = WaitUntil([&] { return FindButton(picture, "KEY_S")->Checked; });
    ClickOn(*x_, picture, "KEY_D");
    const bool dSelected = WaitUntil([&] { return FindButton(picture, "KEY_D")->Checked; });
    x_->controlKey(false);
    ASSERT_TRUE(sSelected && dSelected);
    EXPECT_EQ(colourOf("KEY_S"), sBefore);
    Log().clear();
    ClickOn(*x_, page, "Basic Color3");
    ASSERT_TRUE(WaitUntil([&] { return colourOf("KEY_S") == 3 && colourOf("KEY_D") == 3; }));
    ASSERT_TRUE(WaitUntil([&] { return shownOnKeyboard("KEY_S") == 3; }));
    EXPECT_EQ(Count(Transfer::SetFeature, device::kFeatureCustomMatrix), 1u);
    EXPECT_GE(Count(Transfer::GetFeature, device::kFeatureStatus), 1u);
}

INSTANTIATE_TEST_SUITE_P(Links, PagesOverEitherLinkE2eTest,
                         ::testing::Values(Link::InProcess, Link::Bridge), LinkName);

TEST_F(PagesE2eTest, TheLiveColoursFollowTheKeyboardOnlyWhileTheWindowIsInFront) {
    ASSERT_NO_FATAL_FAILURE(StartOn(Link::InProcess));
    ASSERT_NO_FATAL_FAILURE(ShowPage(kBacklightPage));
    TSkin* page = Pages().Backlight().Skin();
    // A still effect in one colour: what the picture shows can be compared.
    ChooseFromMenu(page, "Backlight Effect", QStringLiteral("Constantly bright"));
    ClickOn(*x_, page, "Basic Color4");  // green
    ASSERT_TRUE(WaitUntil([&] { return ZoneColour("KEY_A") == MakeSkinColour(0, 255, 0); }))
        << std::hex << ZoneColour("KEY_A");

    // Changed on the keyboard itself: the picture follows.
    emulator_->changeSettingOnKeyboard(5, 5);  // blue
    ASSERT_TRUE(WaitUntil([&] { return ZoneColour("KEY_A") == MakeSkinColour(0, 0, 255); }))
        << std::hex << ZoneColour("KEY_A");
    const std::size_t reading = LiveReads();
    ASSERT_TRUE(WaitUntil([&] { return LiveReads() > reading + 2; }))
        << "the keyboard is not polled while the window is in front";

    // A menu open: no reads.
    {
        Steps steps;
        std::size_t readsBefore = 0, readsAfter = 0;
        steps.Then([] { return OpenMenu() != nullptr; },
                   [&] {
                       readsBefore = LiveReads();
                       EXPECT_TRUE(LetPollTick(5));
                       readsAfter = LiveReads();
                       OpenMenu()->close();
                   });
        steps.Start();
        ClickOn(*x_, page, "Side Backlight Effect");
        ASSERT_TRUE(WaitUntil([&] { return steps.Done() && !OpenMenu(); }));
        EXPECT_EQ(readsAfter, readsBefore) << "polled while a menu was open";
    }
    ASSERT_TRUE(WaitUntil([&] { return LiveReads() > reading + 4; }));

    // Minimised: no reads, and no poll timer waking the program for nothing.
    form_->showMinimized();
    ASSERT_TRUE(WaitUntil([&] { return form_->isMinimized(); }));
    FlushEvents();
    EXPECT_TRUE(WaitUntil([&] { return !Kbd().LivePollRunning(); })) << "polled while minimised";
    std::size_t readsBefore = LiveReads();
    FlushEvents();
    EXPECT_FALSE(Kbd().LivePollRunning());
    EXPECT_EQ(LiveReads(), readsBefore) << "polled while minimised";
    form_->showNormal();
    form_->activateWindow();
    ASSERT_TRUE(WaitUntil([&] { return form_->isActiveWindow(); }));
    readsBefore = LiveReads();
    ASSERT_TRUE(WaitUntil([&] { return LiveReads() > readsBefore; }));

    // Another program's window in front: no reads.
    test::ChildProcess other;
    std::string why;
    ASSERT_TRUE(other.start({Z472_WINDOW_TOOL}, {}, -1, config_.file("tool.log"), &why)) << why;
    ASSERT_TRUE(WaitUntil([&] { return !form_->isActiveWindow(); }));
    FlushEvents();
    EXPECT_TRUE(WaitUntil([&] { return !Kbd().LivePollRunning(); }))
        << "polled while another window was in front";
    readsBefore = LiveReads();
    FlushEvents();
    EXPECT_EQ(LiveReads(), readsBefore) << "polled while another window was in front";
    other.stop();
    // In front again: the poll comes back without anything else happening.
    form_->activateWindow();
    ASSERT_TRUE(WaitUntil([&] { return LiveReads() > readsBefore; }))
        << "the poll did not start again when the window came back in front";
}

TEST_F(PagesE2eTest, TheRepeatSlidersSetTheXServersKeyRepeat) {
    ASSERT_NO_FATAL_FAILURE(StartOn(Link::InProcess));
    ASSERT_NO_FATAL_FAILURE(ShowPage(kPerformancePage));
    TSkin* page = Pages().Performance().Skin();

    // A click on the slider's track at the point of `value`.
    auto setSlider = [&](std::string_view name, int value) {
        const TSkinButton* b = FindButton(page, name);
        ASSERT_NE(b, nullptr) << name;
        const int y = (b->Track.Rect.top + b->Track.Rect.bottom) / 2;
        int at = -1;
        for (int xAt = b->Track.Rect.left; xAt < b->Track.Rect.right && at < 0; ++xAt)
            if (SliderValueAt(*b, xAt, y) == value) at = xAt;
        ASSERT_GE(at, 0) << "no point of " << name << " gives " << value;
        const QPoint p = page->ImageControl->mapToGlobal(QPoint(at, y));
        x_->click(p.x(), p.y());
        ASSERT_TRUE(WaitUntil([&] { return FindButton(page, name)->SliderValue == value; }));
    };
    auto repeat = [&] {
        unsigned delay = 0, interval = 0;
        EXPECT_TRUE(x_->autoRepeat(&delay, &interval));
        return std::pair<unsigned, unsigned>(delay, interval);
    };

    Log().clear();
    ASSERT_NO_FATAL_FAILURE(setSlider("Repeat Delay", 0));
    EXPECT_TRUE(WaitUntil([&] { return repeat().first == 250; })) << repeat().first;
    EXPECT_TRUE(FindButton(page, "Repeat Delay Caption")->Caption.endsWith("0.25 Sec."))
        << FindButton(page, "Repeat Delay Caption")->Caption.toStdString();
    EXPECT_EQ(Shown().repeatDelay(), 0);

    ASSERT_NO_FATAL_FAILURE(setSlider("Repeat Delay", 3));
    EXPECT_TRUE(WaitUntil([&] { return repeat().first == 1000; })) << repeat().first;
    EXPECT_TRUE(FindButton(page, "Repeat Delay Caption")->Caption.endsWith("1.00 Sec."));

    ASSERT_NO_FATAL_FAILURE(setSlider("Repeat Speed", 15));
    EXPECT_TRUE(WaitUntil([&] { return repeat().second == 63; })) << repeat().second;
    EXPECT_TRUE(FindButton(page, "Repeat Speed Caption")->Caption.endsWith("15.81 T/S."))
        << FindButton(page, "Repeat Speed Caption")->Caption.toStdString();
    EXPECT_EQ(Shown().repeatSpeed(), 15);
    // The repeat values never go to the keyboard.
    for (std::uint8_t code : Log().commandCodes())
        EXPECT_TRUE(code != device::kCmdBeginPreview && code != device::kCmdWriteSettingMemory &&
                    code != device::kCmdBeginWrite)
            << "command " << int(code);
}

// setxkbmap on the test's X server; the layout goes back to "us" at the end of the scope.
class ScopedLayout {
public:
    explicit ScopedLayout(const char* layout) { ok_ = Set(layout); }
    ~ScopedLayout() { Set("us"); }
    bool ok() const { return ok_; }

private:
    static bool Set(const char* layout) {
        return QProcess::execute(QStringLiteral("setxkbmap"), {QString::fromLatin1(layout)}) == 0;
    }
    bool ok_ = false;
};

TEST_F(PagesE2eTest, KeyCombinationCaptionsNameKeysByTheServersLayout) {
    if (!test::ProgramInPath("setxkbmap")) GTEST_SKIP() << "setxkbmap is not installed";
    ScopedLayout french("fr");
    ASSERT_TRUE(french.ok());
    ASSERT_NO_FATAL_FAILURE(StartOn(Link::InProcess));
    ASSERT_NO_FATAL_FAILURE(ShowPage(kAssignmentPage));
    ProfileRecord* shown = Kbd().Store().Profile(Kbd().ShownProfile);
    ASSERT_NE(shown, nullptr);
    MacroRecord combo = shown->keyRecord(0);
    combo.setAction(ActionTemplateByName("HotKey")->action);
    // Ctrl with the key at usage 0x04: A on a US keyboard, Q where a French layout has it.
    ASSERT_TRUE(CommitKeyCombo({false, {true, false, false, false}, 0x0004, {}}, combo));
    shown->setKeyRecord(0, combo);
    Pages().Assignment().RefreshKeyCaptions();
    EXPECT_EQ(FindButton(Pages().Assignment().Skin(), "Macro Button1")->Caption, "Ctrl+Q");
}

TEST_F(PagesE2eTest, ALaunchActionGivenOnTheAssignmentPageStartsTheProgramFromTheKeyboard) {
    const std::string program = config_.file("my game");
    fs::copy_file(Z472_LAUNCH_PROBE, program);
    fs::permissions(program, fs::perms::owner_all);
    const std::string probeOut = config_.file("probe.out");
    ScopedEnv out("Z472_PROBE_OUT", probeOut.c_str());

    ASSERT_NO_FATAL_FAILURE(StartOn(Link::InProcess));
    ASSERT_NO_FATAL_FAILURE(ShowPage(kAssignmentPage));
    TSkin* page = Pages().Assignment().Skin();
    editors::TFormEdit* editor = form_->TextEditor();
    const QString launchCaption =
        form_->KeyActionMenu()->FindAction("AssignLaunch")->text();

    // Menu under key 3's button → "Launch Program" → the editor: type the path, OK.
    auto giveLaunch = [&](const std::string& button, const QString& typed) {
        Steps steps;
        steps
            .Then([] { return OpenMenu() != nullptr; },
                  [&] {
                      QMenu* menu = OpenMenu();
                      QAction* item = MenuItem(*menu, launchCaption);
                      ASSERT_NE(item, nullptr);
                      ClickMenuItem(*x_, *menu, item);
                  })
            .Then([&] { return editor->isVisible() && editor->Edit() && editor->Edit()->isVisible(); },
                  [&] {
                      editor->Edit()->selectAll();
                      QTest::keyClick(editor->Edit(), Qt::Key_Delete);
                      QTest::keyClicks(editor->Edit(), typed);
                  })
            .Then([&] { return editor->Edit()->text() == typed; },
                  [&] { ClickOn(*x_, editor->Skin(), "Ok"); });
        steps.Start();
        ClickOn(*x_, page, button);
        ASSERT_TRUE(WaitUntil([&] { return steps.Done() && !editor->isVisible(); }));
        FlushEvents();
    };

    ASSERT_NO_FATAL_FAILURE(giveLaunch("Macro Button3", QString::fromStdString(program)));
    EXPECT_EQ(Shown().keyAction(2).word(0), 0x3082);
    EXPECT_EQ(Kbd().GetLaunchProgram(2, nullptr, Kbd().ShownProfile).value_or(u""),
              Utf8ToUtf16(program));
    EXPECT_EQ(FindButton(page, "Macro Button3")->Caption, "my game");

    // An empty text assigns nothing.
    const KeyAction key4Before = Shown().keyAction(3);
    ASSERT_NO_FATAL_FAILURE(giveLaunch("Macro Button4", QString()));
    EXPECT_EQ(Shown().keyAction(3).bytes, key4Before.bytes);

    // SAVE, then the key on the keyboard starts the program.
    ClickOn(*x_, form_->MainSkin(), "Apply");
    ASSERT_TRUE(WaitUntil([&] { return emulator_->memory().action(2).word(0) == 0x3082; }));
    EXPECT_EQ(emulator_->pressProgrammableKey(2), 1);
    EXPECT_TRUE(WaitUntil([&] { return PathExists(probeOut); })) << form_->LastHostActionResult();
}

TEST_F(PagesE2eTest, ApplyWritesOnlyTheChangedBlocksAndResetDropsUnsavedChanges) {
    ASSERT_NO_FATAL_FAILURE(StartOn(Link::InProcess));
    ASSERT_NO_FATAL_FAILURE(ShowPage(kBacklightPage));
    TSkin* page = Pages().Backlight().Skin();
    const std::uint8_t saved = Shown().setting(2);
    const int changed = saved == 1 ? 4 : 1;

    auto setBrightness = [&](int value) {
        const TSkinButton* b = FindButton(page, "Brightness");
        ASSERT_NE(b, nullptr);
        const int y = (b->Track.Rect.top + b->Track.Rect.bottom) / 2;
        for (int xAt = b->Track.Rect.left; xAt < b->Track.Rect.right; ++xAt)
            if (SliderValueAt(*b, xAt, y) == value) {
                const QPoint p = page->ImageControl->mapToGlobal(QPoint(xAt, y));
                x_->click(p.x(), p.y());
                break;
            }
        ASSERT_TRUE(WaitUntil([&] { return Shown().setting(2) == value; }));
    };

    ASSERT_NO_FATAL_FAILURE(setBrightness(changed));
    Log().clear();
    ClickOn(*x_, form_->MainSkin(), "Apply");
    ASSERT_TRUE(WaitUntil([&] { return emulator_->memory().setting(2) == changed; }));
    FlushEvents();
    const std::vector<std::uint8_t> codes = Log().commandCodes();
    EXPECT_GE(std::count(codes.begin(), codes.end(), device::kCmdWriteSettingMemory), 1);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), device::kCmdWriteActionMemory), 0)
        << "key actions were written though none changed";

    // Changed again, then "Reset": the saved value comes back on the page and in memory.
    ASSERT_NO_FATAL_FAILURE(setBrightness(changed == 1 ? 2 : 1));
    ClickOn(*x_, form_->MainSkin(), "Reset");
    ASSERT_TRUE(WaitUntil([&] { return Shown().setting(2) == changed; }));
    EXPECT_TRUE(WaitUntil([&] { return FindButton(page, "Brightness")->SliderValue == changed; }));
    EXPECT_TRUE(WaitUntil([&] { return emulator_->displayed().setting(2) == changed; }));
}

}  // namespace
}  // namespace z472::e2e
