// The main window controller on the emulated keyboard (offscreen): captions and page tabs,
// demo mode, the profile menu, profile switches and host-action guards, the factory reset
// through the message box, and export/import through the file dialogs.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "../core/test_util.h"
#include "device/class_device_4172.h"
#include "emulator/keyboard_emulator.h"
#include "shell/main_form.h"
#include "ui/message_box.h"
#include "shell_test_util.h"
#include "skin/skin.h"
#include "skin/skin_button.h"
#include "skin/ui_helpers.h"

namespace z472::shell {

using namespace z472::ui;
namespace {

using test::TempDir;

QString CaptionOf(TForm1& form, std::string_view name) {
    TSkinButton* b = FindButton(form.MainSkin(), name);
    return b ? b->Caption
             : QStringLiteral("<missing %1>").arg(QString::fromUtf8(name.data(), name.size()));
}

using test::WaitFor;
// Starting the form attaches and reads the emulated keyboard first.
constexpr int kStartWaitMs = 10000;

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The single-instance lock and socket go into this test's own runtime folder.
        ::setenv("XDG_RUNTIME_DIR", runtime_.path().c_str(), 1);
        ::setenv("XDG_CURRENT_DESKTOP", "X-Test", 1);  // no desktop setting is written
    }

    std::unique_ptr<TForm1> Start(std::vector<std::string> arguments) {
        ShellOptions options = ParseShellOptions(arguments);
        options.configDir = config_.folder();
        options.skinFolder = Z472_BUILT_SKINS;
        auto form = std::make_unique<TForm1>(options);
        EXPECT_EQ(form->StartResultCode(), TForm1::StartResult::Running) << form->StartFailure();
        form->PostCreateInit();
        return form;
    }

    device::TClassDevice4172& Keyboard(TForm1& form) { return *form.Registry()->GetKeyboard(); }

    TempDir config_;
    TempDir runtimeFolder_;
    struct Runtime {
        explicit Runtime(const TempDir& d) : folder(d.folder()) {}
        std::string path() const { return folder.substr(0, folder.size() - 1); }
        std::string folder;
    } runtime_{runtimeFolder_};
};

TEST(FirmwareVersionText, PointBeforeTheLastTwoDigitsWithoutALeadingZero) {
    EXPECT_EQ(FirmwareVersionText(0x0105), "1.05");
    EXPECT_EQ(FirmwareVersionText(0x1234), "12.34");
    EXPECT_EQ(FirmwareVersionText(0x0005), "0.05");
}

TEST(MenuCaption, AmpersandsAndALoneDashAreShownLiterally) {
    EXPECT_EQ(EscapeMenuCaption("R&D"), "R&&D");
    EXPECT_EQ(EscapeMenuCaption("-"), "-&");
    EXPECT_EQ(EscapeMenuCaption("--"), "--");
}

TEST_F(MainWindowTest, CaptionsAndTabsOfTheEmulatedKeyboard) {
    auto form = Start({"--emulate"});
    ASSERT_TRUE(
        WaitFor([&] { return form->isVisible() && Keyboard(*form).DataLoaded; }, kStartWaitMs));
    EXPECT_EQ(CaptionOf(*form, "SW/FW Version"), "SW: " + ProgramVersion() + ", FW: 0.05");
    EXPECT_EQ(CaptionOf(*form, "HW Version"), "FW: 0.05");
    EXPECT_EQ(CaptionOf(*form, "SW Version"), "\n" + ProgramVersion());
    // Nothing to say on the status line, but that closing ends the program where the
    // platform shows no tray (Qt's offscreen platform has none).
    EXPECT_EQ(CaptionOf(*form, "Not Support Caption"), form->StatusNote());
    EXPECT_EQ(form->StatusNote().isEmpty(), TForm1::SystemTrayAvailable());
    // Three pages, and light sync counts as a fourth tab, which reads as the "Light Sync"
    // item and opens the light sync editor as that does.
    EXPECT_EQ(CaptionOf(*form, "Page1"), "Performance");
    EXPECT_EQ(CaptionOf(*form, "Page2"), "Backlight");
    EXPECT_EQ(CaptionOf(*form, "Page3"), "Assignment");
    EXPECT_EQ(CaptionOf(*form, "Page4"), "LIGHTING SYNCHRONIZATION");
    for (std::string_view tab : {"Page1", "Page2", "Page3", "Page4"})
        EXPECT_TRUE(FindButton(form->MainSkin(), tab)->Visible) << tab;
    EXPECT_TRUE(IsButtonEnabled(form->MainSkin(), "Light Sync"));
    // One device: no device switching.
    for (std::string_view item : {"Prev Device Page", "Next Device Page", "Device Select Popup"})
        EXPECT_FALSE(IsButtonEnabled(form->MainSkin(), item)) << item;
    EXPECT_EQ(CaptionOf(*form, "Profile Select"),
              "PROFILE" + QString::number(Keyboard(*form).ShownProfile + 1));
}

TEST_F(MainWindowTest, DemoModeWorksWithoutAKeyboard) {
    auto form = Start({"Demo"});
    ASSERT_TRUE(WaitFor([&] { return form->isVisible(); }, kStartWaitMs));
    EXPECT_EQ(CaptionOf(*form, "SW/FW Version"),
              "DEMO-SW: " + ProgramVersion() + ", FW: (Virtual Device)");
    EXPECT_EQ(CaptionOf(*form, "HW Version"), "FW: (Virtual Device)");
    EXPECT_EQ(CaptionOf(*form, "SW Version"), "DEMO\n" + ProgramVersion());
}

TEST_F(MainWindowTest, ALanguageSettingThatCannotBeSavedIsSaidInTheWindow) {
    // A folder where the file should be: no save can replace it, not even as root.
    const std::string ini = config_.folder() + "config_main.ini";
    ASSERT_TRUE(std::filesystem::create_directories(ini + "/x"));
    auto form = Start({"Demo"});
    ASSERT_TRUE(WaitFor([&] { return form->isVisible(); }, kStartWaitMs));

    form->ChangeLanguage(kLanguageSimplifiedChinese);
    // The new language is in use all the same, and the window says why it was not kept.
    EXPECT_EQ(CaptionOf(*form, "Language"), QStringLiteral("中文(简体)"));
    const QString status = CaptionOf(*form, "Not Support Caption");
    EXPECT_TRUE(status.contains(QStringLiteral("language setting")) &&
                status.contains(QString::fromStdString(ini)))
        << status.toStdString();
    EXPECT_TRUE(std::filesystem::is_directory(ini));
}

// SAVE whose profile file cannot be replaced (a folder in its place: no save can replace
// it, not even as root) says so in the window; the keyboard still got the profile.
TEST_F(MainWindowTest, ASaveThatCannotBeKeptIsSaidInTheWindow) {
    auto form = Start({"--emulate"});
    ASSERT_TRUE(
        WaitFor([&] { return form->isVisible() && Keyboard(*form).DataLoaded; }, kStartWaitMs));
    auto& kb = Keyboard(*form);
    const std::string file = kb.Store().ProfileFilePath(kb.ShownProfile);
    ASSERT_TRUE(std::filesystem::remove(file));
    ASSERT_TRUE(std::filesystem::create_directories(file + "/x"));
    form->ClickItem("Apply");  // "SAVE"
    const QString status = CaptionOf(*form, "Not Support Caption");
    EXPECT_TRUE(status.startsWith(QStringLiteral("SAVE failed")) &&
                status.contains(QString::fromStdString(file)))
        << status.toStdString();
}

// A save of the macros that cannot be kept (a folder in the file's place) is said in the
// window too: the macro window saves after every change and has no caller to tell.
TEST_F(MainWindowTest, AMacroSaveThatCannotBeKeptIsSaidInTheWindow) {
    auto form = Start({"--emulate"});
    ASSERT_TRUE(WaitFor([&] { return form->isVisible(); }, kStartWaitMs));
    MacroStore& macros = form->Macros();
    std::filesystem::remove(macros.path());
    ASSERT_TRUE(std::filesystem::create_directories(macros.path() + "/x"));
    ASSERT_GE(macros.AddMacro(u"A"), 0);
    EXPECT_FALSE(macros.SaveStore());
    const QString status = CaptionOf(*form, "Not Support Caption");
    EXPECT_TRUE(status.startsWith(QStringLiteral("macros not saved")) &&
                status.contains(QString::fromStdString(macros.path())))
        << status.toStdString();
}

// Temporary files that killed saves left in the configuration folder are cleared at the
// start when they are old; a recent one may be a save running now and stays.
TEST_F(MainWindowTest, TheStartClearsOldLeftoversOfKilledSaves) {
    const std::string folder = config_.folder() + "emulated/";
    ASSERT_TRUE(std::filesystem::create_directories(folder));
    const std::string old = folder + "Default1.Z472.tmp-Ab12Cd";
    const std::string recent = folder + "macro.zep.tmp-Ef34Gh";
    for (const std::string& path : {old, recent}) test::WriteAll(path, {1, 2, 3});
    std::filesystem::last_write_time(
        old, std::filesystem::file_time_type::clock::now() - std::chrono::hours(2));
    auto form = Start({"--emulate"});
    ASSERT_TRUE(WaitFor([&] { return form->isVisible(); }, kStartWaitMs));
    EXPECT_FALSE(std::filesystem::exists(old));
    EXPECT_TRUE(std::filesystem::exists(recent));
}

TEST_F(MainWindowTest, ProfileMenuMarksTheShownProfileBold) {
    auto form = Start({"--emulate"});
    ASSERT_TRUE(WaitFor([&] { return Keyboard(*form).DataLoaded; }, kStartWaitMs));
    Keyboard(*form).ShowProfile(2);
    form->RefreshProfileSelector();
    const auto items = form->ProfileMenu()->actions();
    ASSERT_EQ(items.size(), 5);
    for (int j = 0; j < 5; ++j) {
        EXPECT_EQ(items[j]->text(), "PROFILE" + QString::number(j + 1));
        EXPECT_EQ(items[j]->font().bold(), j == 2) << j;
    }
    EXPECT_EQ(form->ProfileMenu()->defaultAction(), items[2]);
    EXPECT_EQ(CaptionOf(*form, "Profile Select"), "PROFILE3");
}

TEST_F(MainWindowTest, ProfileSwitchShowsAndWritesOnlyValidRequests) {
    auto form = Start({"--emulate"});
    ASSERT_TRUE(WaitFor([&] { return Keyboard(*form).DataLoaded; }, kStartWaitMs));
    auto& kb = Keyboard(*form);
    const int before = kb.ShownProfile;
    const int other = (before + 1) % 5;
    // A profile index of 5 or more, or a device beyond the registry, is ignored.
    form->ProfileSwitch(5);
    form->ProfileSwitch(other + 256 * 1);
    EXPECT_EQ(kb.ShownProfile, before);
    const std::size_t logged = form->Emulator()->log().size();
    form->ProfileSwitch(other);
    EXPECT_EQ(kb.ShownProfile, other);
    EXPECT_EQ(CaptionOf(*form, "Profile Select"), "PROFILE" + QString::number(other + 1));
    // The profile went to the keyboard: the active profile the keyboard holds changed.
    EXPECT_GT(form->Emulator()->log().size(), logged);
    EXPECT_EQ(kb.ActiveProfile, other);
}

TEST_F(MainWindowTest, HostActionsAreCheckedBeforeAnythingStarts) {
    auto form = Start({"--emulate"});
    ASSERT_TRUE(WaitFor([&] { return Keyboard(*form).DataLoaded; }, kStartWaitMs));
    auto& kb = Keyboard(*form);
    kb.Store().Profile(kb.ActiveProfile)->setLaunchProgram(0, u"/bin/true");
    // Bit 7 clear, or a device beyond the registry: nothing happens.
    for (quint32 code : {0x00u, 0x80u + 256 * 3}) form->HostAction(code);
    EXPECT_EQ(form->LastHostActionResult(), "");
    form->HostAction(0x80);  // launch slot 0 of the active profile
    EXPECT_EQ(form->LastHostActionResult(), "launched /bin/true");
}

// Answers the next message box of the form by clicking `item` on it once it is up. A box
// the click did not close is closed (and `answered` stays false), so a fault cannot hang
// the test.
void AnswerMessageBox(TForm1& form, std::string_view item, bool* answered) {
    QTimer::singleShot(0, [&form, item, answered] {
        TFormHint& box = form.MessageBoxForm();
        if (!WaitFor([&] { return box.isVisible() && box.Skin(); }, kStartWaitMs)) return;
        box.activateWindow();
        QApplication::setActiveWindow(&box);
        WaitFor([&] { return box.isActiveWindow(); });
        test::ClickSkinItem(&box, box.Image1(), box.Skin(), item);
        *answered = WaitFor([&] { return !box.isVisible(); }, 3000);
        if (!*answered) box.done(99);
    });
}

// Answers the next file dialog with `path` (an empty path cancels it); the question whether
// to replace an existing file is answered with Yes when `replace`, else it fails the test. A
// dialog that did not close is closed (and `answered` stays false), so a fault cannot hang
// the test.
void AnswerFileDialog(const QString& path, bool* answered, bool replace = false) {
    QTimer::singleShot(0, [path, answered, replace] {
        QFileDialog* dialog = nullptr;
        if (!WaitFor(
                [&] {
                    for (QWidget* w : QApplication::topLevelWidgets())
                        if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible())
                            dialog = d;
                    return dialog != nullptr;
                },
                kStartWaitMs))
            return;
        if (path.isEmpty()) {
            dialog->reject();
            *answered = true;
            return;
        }
        // Typed into the dialog's file name field and confirmed with Enter, as a user does.
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        // The dialog's own question (a nested box) comes while the key press is handled: a
        // timer looks for it until the dialog has closed.
        QPointer<QFileDialog> open(dialog);
        auto* watcher = new QTimer(dialog);
        QObject::connect(watcher, &QTimer::timeout, [replace] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* question = qobject_cast<QMessageBox*>(w);
                if (!question || !question->isVisible()) continue;
                if (replace) {
                    question->button(QMessageBox::Yes)->click();
                    continue;
                }
                ADD_FAILURE() << "the file dialog asked: " << question->text().toStdString();
                question->reject();
            }
        });
        watcher->start(50);
        if (name) {
            name->setText(path);
            QTest::keyClick(name, Qt::Key_Return);
        }
        *answered = WaitFor([&] { return !open || !open->isVisible(); }, 3000);
        if (*answered) return;
        if (open) open->reject();
    });
}

TEST_F(MainWindowTest, FactoryResetOnlyAfterOkInTheMessageBox) {
    auto form = Start({"--emulate"});
    ASSERT_TRUE(
        WaitFor([&] { return form->isVisible() && Keyboard(*form).DataLoaded; }, kStartWaitMs));
    auto& kb = Keyboard(*form);
    ProfileRecord* shown = kb.Store().Profile(kb.ShownProfile);
    ASSERT_NE(shown, nullptr);
    shown->setName(u"Changed by me");
    const ProfileRecord changed = *shown;

    for (std::string_view refuse : {"Cancel", "Exit"}) {
        bool answered = false;
        AnswerMessageBox(*form, refuse, &answered);
        form->ClickItem("RESET DEFAULT");
        EXPECT_TRUE(answered) << refuse;
        EXPECT_EQ(kb.Store().Profile(kb.ShownProfile)->bytes, changed.bytes) << refuse;
    }
    bool answered = false;
    AnswerMessageBox(*form, "Ok", &answered);
    form->ClickItem("RESET DEFAULT");
    EXPECT_TRUE(answered);
    EXPECT_NE(kb.Store().Profile(kb.ShownProfile)->name(), u"Changed by me");
}

TEST_F(MainWindowTest, ExportThenImportRoundTripsAProfile) {
    auto form = Start({"--emulate"});
    ASSERT_TRUE(
        WaitFor([&] { return form->isVisible() && Keyboard(*form).DataLoaded; }, kStartWaitMs));
    auto& kb = Keyboard(*form);
    const int shownIndex = kb.ShownProfile;
    kb.Store().Profile(shownIndex)->setName(u"Exported");
    kb.Store().Profile(shownIndex)->setSendString(1, u"ü€中");

    TempDir outside;
    const QString file = QString::fromStdString(outside.file("mine.Z472"));
    bool answered = false;
    AnswerFileDialog(file, &answered);
    form->ClickItem("Export");
    ASSERT_TRUE(answered);
    ASSERT_TRUE(QFileInfo::exists(file));

    // Another profile takes it in.
    const int other = (shownIndex + 1) % 5;
    kb.ShowProfile(other);
    answered = false;
    AnswerFileDialog(file, &answered);
    form->ClickItem("Import");
    ASSERT_TRUE(answered);
    EXPECT_EQ(kb.Store().Profile(other)->name(), u"Exported");
    EXPECT_EQ(kb.Store().Profile(other)->sendString(1), u"ü€中");

    // A cancelled dialog changes nothing; an export over one of the keyboard's own profile
    // files is refused even when the user confirms the replacement.
    kb.Store().Profile(other)->setName(u"Kept");
    answered = false;
    AnswerFileDialog(QString(), &answered);
    form->ClickItem("Import");
    EXPECT_TRUE(answered);
    EXPECT_EQ(kb.Store().Profile(other)->name(), u"Kept");
    const std::string ownFile = form->ConfigFolder() + "Default1.Z472";
    const std::vector<std::uint8_t> ownBefore = test::ReadAll(ownFile);
    answered = false;
    AnswerFileDialog(QString::fromStdString(ownFile), &answered, true);
    form->ClickItem("Export");
    EXPECT_TRUE(answered);
    EXPECT_EQ(test::ReadAll(ownFile), ownBefore);
}

}  // namespace
}  // namespace z472::shell
