// The main window on a real X desktop: where it opens and what it shows with the emulated
// keyboard and in demo mode, "Hide" and the tray, the language switch, the profile menu and
// dragging the window by its background.
#include <sys/stat.h>
#include <unistd.h>

#include <QFont>
#include <QSystemTrayIcon>
#include <array>
#include <utility>

#include "core/ui_texts.h"
#include "e2e_form.h"
#include "shell/tray_icon.h"
#include "skin/skin_button.h"
#include "test_util.h"
// Its own connection to the X server; no Xlib header comes with it.
#include "e2e_x11.h"

namespace z472::e2e {
namespace {

using shell::TForm1;

constexpr char kTitle[] = "Brimvale Z472-PLT";

class MainWindowE2eTest : public FormTest {};

TEST_F(MainWindowE2eTest, OpensCentredOnTheScreenWithTheEmulatedKeyboardsCaptions) {
    auto form = Start({"--emulate"});
    ASSERT_TRUE(WaitUntil([&] { return ShownWithData(*form); }));
    XSession x;
    const unsigned long window = form->winId();
    ASSERT_TRUE(WaitUntil([&] { return x.isViewable(window); }));
    // Where the X server has it, after the window manager had its say.
    const ScreenRect screen = x.screen();
    const ScreenRect placed = x.rootGeometry(window);
    EXPECT_EQ(placed.width, form->width());
    EXPECT_NEAR(placed.centreX(), screen.centreX(), 1);
    EXPECT_NEAR(placed.centreY(), screen.centreY(), 1);
    // Borderless; a window list shows the program's name.
    EXPECT_EQ(x.windowTitle(window), kTitle);
    EXPECT_TRUE(WaitUntil([&] { return x.activeWindow() == window; }));

    const QString version = shell::ProgramVersion();
    const std::pair<const char*, QString> captions[] = {
        {"SW/FW Version", "SW: " + version + ", FW: 0.05"},  // the emulator's firmware 0x0005
        {"HW Version", "FW: 0.05"},
        {"SW Version", "\n" + version},
        {"Not Support Caption", ""},
        {"Page1", "Performance"},
        {"Page2", "Backlight"},
        {"Page3", "Assignment"},
        // Light sync counts as a fourth tab, which reads and acts as the "Light Sync" item.
        {"Page4", "LIGHTING SYNCHRONIZATION"},
        {"Ok", "OK"},
        {"Apply", "SAVE"},
        {"Cancel", "CANCEL"},
        {"Reset", "RESET"},
        {"Import", "Import"},
        {"Export", "Export"},
        {"RESET DEFAULT", "Default"},
        {"Light Sync", "LIGHTING SYNCHRONIZATION"},
        {"Profile Management", "GAME PROFILE MANAGEMENT"},
        {"Language", "ENGLISH"},
        {"Profile Select", "PROFILE" + QString::number(Keyboard(*form).ShownProfile + 1)},
        {"Web", shell::MakerWebSite()},
    };
    for (const auto& [item, text] : captions) EXPECT_EQ(CaptionOf(*form, item), text) << item;
    for (const char* tab : {"Page1", "Page2", "Page3", "Page4"})
        EXPECT_TRUE(FindButton(form->MainSkin(), tab)->Visible) << tab;
    EXPECT_FALSE(CaptionOf(*form, "Device Caption").isEmpty());

    // The tray: the plugged look, "Configuration" enabled, the icon in the window manager's
    // tray.
    EXPECT_TRUE(QSystemTrayIcon::isSystemTrayAvailable());
    EXPECT_TRUE(form->Tray().Icon()->isVisible());
    EXPECT_FALSE(form->Tray().IsUnpluggedLookShown());
    EXPECT_TRUE(form->Tray().ConfigEnabled());
}

TEST_F(MainWindowE2eTest, DemoModeOpensWithoutAnyKeyboardAndSaysSo) {
    // A bridge nobody plugs into: no keyboard can arrive.
    shell::ShellOptions options = Options({"Demo"});
    options.hidBridge = config_.file("bridge.sock");
    auto form = StartWith(options);
    ASSERT_TRUE(WaitUntil([&] { return form->isVisible() && form->isActiveWindow(); }));
    const QString version = shell::ProgramVersion();
    EXPECT_EQ(CaptionOf(*form, "SW/FW Version"), "DEMO-SW: " + version + ", FW: (Virtual Device)");
    EXPECT_EQ(CaptionOf(*form, "HW Version"), "FW: (Virtual Device)");
    EXPECT_EQ(CaptionOf(*form, "SW Version"), "DEMO\n" + version);
    EXPECT_FALSE(Keyboard(*form).IsUsable());
    EXPECT_TRUE(form->Tray().ConfigEnabled());
}

TEST_F(MainWindowE2eTest, HideKeepsTheWindowClosedUntilTheTrayOpensIt) {
    auto form = Construct(Options({"--emulate", "Hide"}));
    int shown = 0;
    QObject::connect(form.get(), &TForm1::mainWindowShown, [&](bool s) { shown += s ? 1 : 0; });
    form->PostCreateInit();
    // The keyboard has arrived: its data is read and the tray has its plugged look.
    ASSERT_TRUE(WaitUntil([&] {
        return Keyboard(*form).DataLoaded && form->Tray().ConfigEnabled() &&
               !form->Tray().IsUnpluggedLookShown();
    }));
    FlushEvents();
    XSession x;
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(shown, 0);
    EXPECT_EQ(x.findClientWindow(::getpid(), kTitle), 0u);

    // The tray menu's "Configuration" opens it.
    form->Tray().ConfigAction()->trigger();
    ASSERT_TRUE(WaitUntil([&] { return form->isVisible() && form->isActiveWindow(); }));
    const unsigned long window = form->winId();
    ASSERT_TRUE(WaitUntil([&] { return x.isViewable(window); }));

    // Closed through the window manager, it goes back to the tray; the program goes on.
    x.requestClose(window);
    ASSERT_TRUE(WaitUntil([&] { return !form->isVisible() && !x.isViewable(window); }));
    EXPECT_FALSE(form->Tray().IsUnpluggedLookShown());

    // A click on the tray icon opens it again.
    const QRect icon = form->Tray().Icon()->geometry();
    ASSERT_FALSE(icon.isEmpty()) << "the tray icon is not embedded in the tray";
    x.click(icon.center().x(), icon.center().y());
    EXPECT_TRUE(WaitUntil([&] { return form->isVisible() && x.isViewable(window); }));
}

// Sends the window manager's close to a window each time it is shown, once armed.
class CloseOnShow : public QObject {
public:
    CloseOnShow(XSession& x, unsigned long window) : x_(x), window_(window) {}
    bool armed = false;
    int sent = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (armed && event->type() == QEvent::Show) {
            armed = false;
            ++sent;
            x_.sendDeleteWindow(window_);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    XSession& x_;
    unsigned long window_;
};

TEST_F(MainWindowE2eTest, AWindowShownAndClosedAgainWhileItWasClosingStillOpensLater) {
    auto form = Start({"--emulate"});
    ASSERT_TRUE(WaitUntil([&] { return ShownWithData(*form); }));
    XSession x;
    const unsigned long window = form->winId();
    ASSERT_TRUE(WaitUntil([&] { return x.isViewable(window); }));

    // The user closes the window; at once a second start asks to show it, and the user
    // closes it again as soon as it is back.
    CloseOnShow closeAgain(x, window);
    form->installEventFilter(&closeAgain);
    bool requested = false;
    QObject::connect(form.get(), &TForm1::mainWindowShown, &closeAgain, [&](bool shown) {
        if (shown || requested) return;
        requested = true;
        closeAgain.armed = true;
        QMetaObject::invokeMethod(
            form.get(), [&] { form->ShowMainWindow(true, false); }, Qt::QueuedConnection);
    });
    x.sendDeleteWindow(window);
    ASSERT_TRUE(WaitUntil([&] { return closeAgain.sent == 1 && !form->isVisible(); }));
    FlushEvents();

    // The next request shows the window again: it was not lost on the way.
    form->ShowMainWindow(true, false);
    EXPECT_TRUE(WaitUntil([&] { return form->isVisible() && x.isViewable(form->winId()); }));
    EXPECT_EQ(form->winId(), window);
}

struct FileStamp {
    ino_t inode = 0;
    long long mtimeNs = -1;
    std::string content;
    bool operator==(const FileStamp&) const = default;
};

FileStamp StampOf(const std::string& path) {
    FileStamp stamp;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return stamp;
    stamp.inode = st.st_ino;
    stamp.mtimeNs = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    stamp.content = test::ReadText(path);
    return stamp;
}

TEST_F(MainWindowE2eTest, LanguageSwitchChangesTheVisibleTextsAndWritesTheSettingOnce) {
    auto form = Start({"--emulate"});
    ASSERT_TRUE(WaitUntil([&] { return ShownWithData(*form); }));
    const std::string settings = EmulatedFile("config_main.ini");
    // The setting is written only when the user picks a language.
    EXPECT_FALSE(PathExists(settings));

    const int profileNumber = Keyboard(*form).ShownProfile + 1;
    struct Item {
        const char* name;
        QString english;
        QString chinese;
    };
    const Item items[] = {
        {"Page1", "Performance", "性能"},
        {"Page2", "Backlight", "背光"},
        {"Page3", "Assignment", "按键分配"},
        {"Page4", "LIGHTING SYNCHRONIZATION", "灯光同步"},
        {"Ok", "OK", "确定"},
        {"Apply", "SAVE", "保存"},
        {"Cancel", "CANCEL", "取消"},
        {"Reset", "RESET", "重置"},
        {"Import", "Import", "导入"},
        {"Export", "Export", "导出"},
        {"RESET DEFAULT", "Default", "默认"},
        {"Light Sync", "LIGHTING SYNCHRONIZATION", "灯光同步"},
        {"Profile Management", "GAME PROFILE MANAGEMENT", "游戏配置文件管理"},
        {"Language", "ENGLISH", "中文(简体)"},
        {"Profile Select", "PROFILE" + QString::number(profileNumber),
         "配置文件" + QString::number(profileNumber)},
    };
    auto expectTexts = [&](bool chinese) {
        for (const Item& item : items)
            EXPECT_EQ(CaptionOf(*form, item.name), chinese ? item.chinese : item.english)
                << item.name;
        EXPECT_EQ(form->Tray().ConfigAction()->text(), chinese ? "设置" : "Configuration");
        EXPECT_EQ(form->Tray().ExitAction()->text(), chinese ? "退出" : "Exit");
        EXPECT_EQ(form->ProfileMenu()->actions().value(0)->text(),
                  chinese ? "配置文件1" : "PROFILE1");
    };
    expectTexts(false);

    // Chosen from the language menu under "Language", as the user chooses it.
    auto choose = [&](int language) {
        return ChooseFromPopup([&] { form->ClickItem("Language"); },
                               [&](QMenu& menu) { return menu.actions().value(language); });
    };
    ASSERT_TRUE(choose(kLanguageSimplifiedChinese));
    expectTexts(true);
    const FileStamp written = StampOf(settings);
    ASSERT_GE(written.mtimeNs, 0) << "config_main.ini was not written";
    EXPECT_NE(written.content.find("Language=1"), std::string::npos) << written.content;

    // The same choice again writes nothing.
    ASSERT_TRUE(choose(kLanguageSimplifiedChinese));
    EXPECT_EQ(StampOf(settings), written);
    expectTexts(true);

    // Back to English: written again.
    ASSERT_TRUE(choose(kLanguageEnglish));
    expectTexts(false);
    const FileStamp english = StampOf(settings);
    EXPECT_NE(english.content.find("Language=0"), std::string::npos) << english.content;
}

TEST_F(MainWindowE2eTest, ProfileMenuShowsTheShownProfileBoldAndShowsTheChosenOne) {
    auto form = Start({"--emulate"});
    ASSERT_TRUE(WaitUntil([&] { return ShownWithData(*form); }));
    device::TClassDevice4172& keyboard = Keyboard(*form);

    // Opens the menu under "Profile Select", checks which item is bold and picks `next`.
    auto pick = [&](int next) {
        const int shown = keyboard.ShownProfile;
        const bool opened = ChooseFromPopup(
            [&] { form->ClickItem("Profile Select"); },
            [&](QMenu& menu) -> QAction* {
                const auto actions = menu.actions();
                EXPECT_EQ(actions.size(), 5);
                for (int j = 0; j < actions.size(); ++j) {
                    EXPECT_EQ(actions[j]->text(), "PROFILE" + QString::number(j + 1));
                    EXPECT_EQ(actions[j]->font().bold(), j == shown) << "item " << j;
                }
                EXPECT_EQ(menu.defaultAction(), actions.value(shown));
                return actions.value(next);
            });
        EXPECT_TRUE(opened);
    };

    const int first = keyboard.ShownProfile;
    const int other = (first + 3) % 5;
    pick(other);
    EXPECT_EQ(keyboard.ShownProfile, other);
    EXPECT_EQ(CaptionOf(*form, "Profile Select"), "PROFILE" + QString::number(other + 1));
    // Now that one is bold; choosing it again keeps it shown.
    pick(other);
    EXPECT_EQ(keyboard.ShownProfile, other);
}

// Counts the restart-polling notifications the skin sends while the window is dragged.
class CountingForm : public TForm1 {
public:
    using TForm1::TForm1;
    void SkinRestartPolling() override {
        ++restarts;
        TForm1::SkinRestartPolling();
    }
    int restarts = 0;
};

TEST_F(MainWindowE2eTest, DraggingTheBackgroundMovesTheWindowAndRestartsPolling) {
    auto form = Start<CountingForm>({"--emulate"});
    ASSERT_TRUE(WaitUntil([&] { return ShownWithData(*form); }));
    XSession x;
    const unsigned long window = form->winId();
    ASSERT_TRUE(WaitUntil([&] { return x.isViewable(window); }));
    const ScreenRect start = x.rootGeometry(window);

    // A point of the title band where no item is.
    const int grabX = 560, grabY = 24;
    for (const auto& b : form->MainSkin()->Buttons) {
        const SkinRect& r = b->Main.Rect;
        ASSERT_FALSE(grabX >= r.left && grabX < r.right && grabY >= r.top && grabY < r.bottom)
            << b->Name << " lies under the grab point";
    }
    x.movePointer(start.x + grabX, start.y + grabY);
    x.leftButton(true);
    ASSERT_TRUE(WaitUntil([&] { return form->MainSkin()->Dragging; }));

    // Each step waits until the window has followed the pointer.
    constexpr int kSteps = 4;
    constexpr int kStepX = -12, kStepY = 9;
    for (int step = 1; step <= kSteps; ++step) {
        x.movePointer(start.x + grabX + step * kStepX, start.y + grabY + step * kStepY);
        EXPECT_TRUE(WaitUntil([&] {
            const ScreenRect now = x.rootGeometry(window);
            return now.x == start.x + step * kStepX && now.y == start.y + step * kStepY;
        })) << "step "
            << step;
    }
    // The notifications came while the drag went on, one for every move at least.
    EXPECT_TRUE(WaitUntil([&] { return form->restarts >= kSteps; })) << form->restarts;
    EXPECT_TRUE(form->MainSkin()->Dragging);

    x.leftButton(false);
    EXPECT_TRUE(WaitUntil([&] { return !form->MainSkin()->Dragging; }));
    EXPECT_EQ(form->pos(), QPoint(start.x + kSteps * kStepX, start.y + kSteps * kStepY));
    // Nothing was clicked on the way.
    EXPECT_TRUE(form->isVisible());
}

}  // namespace
}  // namespace z472::e2e
