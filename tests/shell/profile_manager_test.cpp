// The profile manager opened from the main window's "Profile Management" on the emulated
// keyboard (offscreen): names and links stored by Enter or by a click beside the edits and
// taken back by Escape or a right click, the cut to what a profile holds, APPLY before
// CANCEL, the profile shown after OK, links to programs that are gone, and the program
// watch's list of links following the dialog at once.
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <unistd.h>

#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "../core/test_util.h"
#include "core/utf16.h"
#include "device/class_device_4172.h"
#include "editors/profile_manager_dialog.h"
#include "shell/main_form.h"
#include "shell_test_util.h"
#include "skin/names/main_names.h"
#include "skin/names/profile_manager_names.h"
#include "skin/skin.h"
#include "skin/skin_button.h"
#include "skin/skin_image.h"
#include "skin/ui_helpers.h"

namespace z472::editors {
namespace {

using test::TempDir;
using test::WaitFor;
namespace items = names::profile_manager;

constexpr int kStartWaitMs = 10000;
constexpr int kGuardMs = 15000;

class ProfileManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("XDG_RUNTIME_DIR",
                 runtime_.folder().substr(0, runtime_.folder().size() - 1).c_str(), 1);
        ::setenv("XDG_CURRENT_DESKTOP", "X-Test", 1);
        shell::ShellOptions options = shell::ParseShellOptions({"--emulate"});
        options.configDir = config_.folder();
        options.skinFolder = Z472_BUILT_SKINS;
        form_ = std::make_unique<shell::TForm1>(options);
        ASSERT_EQ(form_->StartResultCode(), shell::TForm1::StartResult::Running)
            << form_->StartFailure();
        form_->PostCreateInit();
        ASSERT_TRUE(WaitFor([&] { return form_->isVisible() && kb().DataLoaded; }, kStartWaitMs));
    }

    device::TClassDevice4172& kb() { return *form_->Registry()->GetKeyboard(); }
    ProfileRecord& record(int j) { return *kb().Store().Profile(j); }

    // Clicks "Profile Management" and, once the manager is up and active, runs `script`,
    // which drives it and normally closes it. A manager still open long after is closed, so
    // a fault cannot hang the test. Returns whether the script ran.
    bool Run(const std::function<void(ProfileManagerDialog&)>& script) {
        QObject scope;
        bool ran = false;
        QTimer::singleShot(0, &scope, [this, &script, &ran] {
            ProfileManagerDialog* dialog = nullptr;
            if (!WaitFor(
                    [&] {
                        dialog = form_->ProfileManager();
                        return dialog && dialog->IsRunning() && dialog->isActiveWindow();
                    },
                    kStartWaitMs)) {
                ADD_FAILURE() << "the profile manager did not come up";
                return;
            }
            ran = true;
            script(*dialog);
        });
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [this] {
            ProfileManagerDialog* dialog = form_->ProfileManager();
            if (!dialog || !dialog->IsRunning()) return;
            ADD_FAILURE() << "the profile manager was left open";
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible()) d->reject();
            dialog->done(ProfileManagerDialog::kResultCancel);
        });
        guard.start(kGuardMs);
        form_->ClickItem(names::main_window::kProfileManagement);
        return ran;
    }

    TempDir config_;
    TempDir runtime_;
    std::unique_ptr<shell::TForm1> form_;
};

void Click(ProfileManagerDialog& dialog, std::string_view item) {
    test::ClickSkinItem(&dialog, dialog.Skin()->ImageControl, dialog.Skin(), item);
}

void RightClick(ProfileManagerDialog& dialog, std::string_view item) {
    const TSkinButton* b = FindButton(dialog.Skin(), item);
    ASSERT_NE(b, nullptr);
    TSkinImage* image = dialog.Skin()->ImageControl;
    const QPoint local =
        image->mapTo(&dialog, QPoint((b->Main.Rect.left + b->Main.Rect.right) / 2,
                                     (b->Main.Rect.top + b->Main.Rect.bottom) / 2));
    const QPoint global = dialog.mapToGlobal(local);
    qt_handleMouseEvent(dialog.windowHandle(), local, global, Qt::RightButton, Qt::RightButton,
                        QEvent::MouseButtonPress, Qt::NoModifier, 7000);
    qt_handleMouseEvent(dialog.windowHandle(), local, global, Qt::NoButton, Qt::RightButton,
                        QEvent::MouseButtonRelease, Qt::NoModifier, 7001);
    QApplication::processEvents();
}

// Replaces the edit's text by typing, as the user does.
void Type(QLineEdit* edit, const QString& text) {
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
}

TEST_F(ProfileManagerTest, ApplyThenCancelKeepsTheAppliedNamesAndDropsTheRest) {
    const std::u16string fifthBefore = record(4).name();
    ASSERT_TRUE(Run([](ProfileManagerDialog& d) {
        Click(d, items::kProfiles[1]);
        EXPECT_EQ(d.Block().current, 1);
        Type(d.NameEdit(), QStringLiteral("Racing"));
        QTest::keyClick(d.NameEdit(), Qt::Key_Return);
        EXPECT_EQ(FindButton(d.Skin(), items::kProfiles[1])->Caption, QStringLiteral("Racing"));
        Click(d, items::kApply);
        Click(d, items::kProfiles[4]);
        Type(d.NameEdit(), QStringLiteral("Not applied"));
        QTest::keyClick(d.NameEdit(), Qt::Key_Return);
        Click(d, items::kCancel);
    }));
    EXPECT_EQ(record(1).name(), u"Racing");
    EXPECT_EQ(record(4).name(), fifthBefore);
}

TEST_F(ProfileManagerTest, NamesAndPathsAreCutToWhatAProfileHolds) {
    const QString typed25 = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXY");
    // A path of 600 characters put into the edit at once (a paste does that).
    const QString pasted600 = QStringLiteral("/") + QString(599, QLatin1Char('p'));
    ASSERT_TRUE(Run([&](ProfileManagerDialog& d) {
        Click(d, items::kProfiles[2]);
        Type(d.NameEdit(), typed25);
        QTest::keyClick(d.NameEdit(), Qt::Key_Return);
        d.PathEdit()->setFocus();
        d.PathEdit()->setText(pasted600);
        QTest::keyClick(d.PathEdit(), Qt::Key_Return);
        Click(d, items::kOk);
    }));
    EXPECT_EQ(record(2).name(), typed25.left(20).toStdU16String());
    EXPECT_EQ(record(2).program(), pasted600.left(520).toStdU16String());
    // A name of 20 characters whose last would be the first half of a pair loses that half.
    EXPECT_EQ(CutText(u"0123456789012345678\U0001F600", 20), u"0123456789012345678");
}

TEST_F(ProfileManagerTest, TypedTextIsKeptByEnterOrAClickBesideTheEditsNotByOk) {
    const std::u16string first = record(0).name();
    // OK answers with what was stored: typing without Enter changes nothing.
    ASSERT_TRUE(Run([](ProfileManagerDialog& d) {
        Click(d, items::kProfiles[0]);
        Type(d.NameEdit(), QStringLiteral("Typed only"));
        Click(d, items::kOk);
    }));
    EXPECT_EQ(record(0).name(), first);

    // A left click on the dialog beside the edits stores both; a right click and Escape
    // bring back the stored text.
    ASSERT_TRUE(Run([](ProfileManagerDialog& d) {
        Click(d, items::kProfiles[0]);
        Type(d.NameEdit(), QStringLiteral("Clicked"));
        Type(d.PathEdit(), QStringLiteral("/usr/bin/env"));
        Click(d, items::kCaptionProfileList);
        EXPECT_EQ(d.Block().names[0], u"Clicked");
        EXPECT_EQ(d.Block().paths[0], u"/usr/bin/env");
        Type(d.NameEdit(), QStringLiteral("Right-clicked"));
        RightClick(d, items::kCaptionProfileItem);
        EXPECT_EQ(d.NameEdit()->text(), QStringLiteral("Clicked"));
        Type(d.NameEdit(), QStringLiteral("Escaped"));
        QTest::keyClick(d.NameEdit(), Qt::Key_Escape);
        EXPECT_EQ(d.NameEdit()->text(), QStringLiteral("Clicked"));
        EXPECT_TRUE(d.IsRunning()) << "Escape in an edit does not close the manager";
        Click(d, items::kOk);
    }));
    EXPECT_EQ(record(0).name(), u"Clicked");
    EXPECT_EQ(record(0).program(), u"/usr/bin/env");
}

TEST_F(ProfileManagerTest, TheProfileChosenInTheManagerIsShownAfterOk) {
    ASSERT_TRUE(Run([](ProfileManagerDialog& d) {
        Click(d, items::kProfiles[2]);
        Click(d, items::kOk);
    }));
    EXPECT_EQ(kb().ShownProfile, 2);
    EXPECT_EQ(FindButton(form_->MainSkin(), names::main_window::kProfileSelect)->Caption,
              form_->ProfileLabel(2));
}

TEST_F(ProfileManagerTest, ALinkToAProgramThatIsGoneIsShownAndKept) {
    const std::u16string gone = u"/nonexistent/games/arena";
    record(3).setProgram(gone);
    record(1).setProgram(u"/bin/sh");
    ASSERT_TRUE(Run([&](ProfileManagerDialog& d) {
        Click(d, items::kProfiles[3]);
        EXPECT_EQ(d.PathEdit()->text().toStdU16String(), gone);
        EXPECT_TRUE(d.PathMarkedMissing());
        Click(d, items::kProfiles[1]);
        EXPECT_FALSE(d.PathMarkedMissing());
        Click(d, items::kOk);
    }));
    EXPECT_EQ(record(3).program(), gone);
}

// The watches report the executable with its links resolved (/proc/PID/exe); a profile
// linked to a symbolic link of the program (as /usr/bin/NAME often is) still switches, and
// the link's own path too. Another program reached by no link does not.
TEST_F(ProfileManagerTest, AProfileLinkedToASymbolicLinkMatchesTheProgramItLeadsTo) {
    test::TempDir dir;
    const std::string program = dir.file("game-binary");
    const std::string link = dir.file("game");
    test::WriteAll(program, {0x7F, 'E', 'L', 'F'});
    ASSERT_EQ(::symlink(program.c_str(), link.c_str()), 0);
    record(3).setProgram(Utf8ToUtf16(link));
    kb().Store().SyncProfilePrograms();  // what the manager's OK does
    EXPECT_GE(kb().MatchProfileProgram(3, Utf8ToUtf16(program)), 0);
    EXPECT_GE(kb().MatchProfileProgram(3, Utf8ToUtf16(link)), 0);
    EXPECT_LT(kb().MatchProfileProgram(3, Utf8ToUtf16(dir.file("other"))), 0);
    record(3).setProgram(Utf8ToUtf16(dir.file("missing-link")));
    kb().Store().SyncProfilePrograms();
    EXPECT_LT(kb().MatchProfileProgram(3, Utf8ToUtf16(program)), 0);
}

TEST_F(ProfileManagerTest, TheProgramWatchTakesALinkSetInTheManagerAtOnce) {
    const std::u16string program = u"/usr/bin/env";
    ASSERT_LT(kb().MatchProfileProgram(3, program), 0);
    ASSERT_TRUE(Run([](ProfileManagerDialog& d) {
        Click(d, items::kProfiles[3]);
        Type(d.PathEdit(), QStringLiteral("/usr/bin/env"));
        QTest::keyClick(d.PathEdit(), Qt::Key_Return);
        Click(d, items::kOk);
    }));
    // Nothing was saved: the watch's list follows the records in memory.
    EXPECT_GE(kb().MatchProfileProgram(3, program), 0);
    kb().ShowProfile(0);
    form_->ProgramStarted(QStringLiteral("/usr/bin/env"));
    EXPECT_TRUE(WaitFor([&] { return kb().ShownProfile == 3; }));
}

TEST_F(ProfileManagerTest, TheManagerCountsAsAnOpenDialogAndFreesItsSkin) {
    ASSERT_FALSE(IsDialogOpen());
    ASSERT_TRUE(Run([](ProfileManagerDialog& d) {
        EXPECT_TRUE(IsDialogOpen());
        EXPECT_TRUE(d.NameEdit()->hasFocus());
        EXPECT_EQ(d.NameEdit()->selectedText(), d.NameEdit()->text());
        QTest::keyClick(&d, Qt::Key_Escape);
    }));
    EXPECT_FALSE(IsDialogOpen());
    EXPECT_EQ(form_->ProfileManager()->Skin(), nullptr);
}

QFileDialog* VisibleFileDialog() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible()) return d;
    return nullptr;
}

// Runs `answer` on the next file dialog once it is shown; `answered` tells whether it came.
void OnFileDialog(std::function<void(QFileDialog*)> answer, bool* answered) {
    *answered = false;
    QTimer::singleShot(0, [answer = std::move(answer), answered] {
        QFileDialog* dialog = nullptr;
        if (!WaitFor([&] { return (dialog = VisibleFileDialog()) != nullptr; }, kStartWaitMs))
            return;
        *answered = true;
        answer(dialog);
    });
}

// Chooses `path` as a user does: typed into the name field, then Enter.
void ChooseFile(QFileDialog* dialog, const QString& path) {
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr);
    ASSERT_TRUE(WaitFor([&] { return dialog->isActiveWindow(); }));
    name->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(WaitFor([&] { return name->hasFocus(); }));
    name->setText(path);
    QTest::keyClick(name, Qt::Key_Return);
    const QPointer<QFileDialog> open(dialog);
    EXPECT_TRUE(WaitFor([&] { return !open || !open->isVisible(); }));
}

TEST_F(ProfileManagerTest, TheProgramChosenInTheFileDialogIsStoredAsIfEnterWasPressed) {
    TempDir games;
    const std::string program = games.file("arena");
    test::WriteText(program, "#!/bin/sh\n");
    // The link points at a program that is gone: the dialog still starts in its folder.
    record(1).setProgram(QString::fromStdString(games.file("old-arena")).toStdU16String());
    QString startFolder;
    QStringList filters;
    QString selected;
    bool answered = false;
    ASSERT_TRUE(Run([&](ProfileManagerDialog& d) {
        Click(d, items::kProfiles[1]);
        OnFileDialog(
            [&](QFileDialog* f) {
                startFolder = f->directory().absolutePath();
                filters = f->nameFilters();
                selected = f->selectedNameFilter();
                ChooseFile(f, QString::fromStdString(program));
            },
            &answered);
        Click(d, items::kBrowser);
        EXPECT_TRUE(WaitFor([&] { return d.isActiveWindow(); }));
        EXPECT_EQ(d.Block().paths[1], QString::fromStdString(program).toStdU16String());
        EXPECT_FALSE(d.PathMarkedMissing());
        Click(d, items::kOk);
    }));
    ASSERT_TRUE(answered);
    EXPECT_EQ(startFolder, QDir(QString::fromStdString(games.folder())).absolutePath());
    EXPECT_EQ(filters.size(), 2);
    EXPECT_EQ(selected, filters.value(0)) << "the dialog opens on the programs";
    EXPECT_TRUE(filters.contains(QStringLiteral("All files (*)")));
    EXPECT_EQ(record(1).program(), QString::fromStdString(program).toStdU16String());
}

TEST_F(ProfileManagerTest, AClosingManagerFirstClosesItsOpenFileDialog) {
    bool answered = false;
    bool fileDialogClosed = false;
    ASSERT_TRUE(Run([&](ProfileManagerDialog& d) {
        OnFileDialog(
            [&](QFileDialog* f) {
                const QPointer<QFileDialog> open(f);
                d.reject();  // the main window closing for good asks the manager to close
                fileDialogClosed = WaitFor([&] { return !open || !open->isVisible(); });
            },
            &answered);
        Click(d, items::kBrowser);
    }));
    EXPECT_TRUE(answered);
    EXPECT_TRUE(fileDialogClosed);
    EXPECT_FALSE(form_->ProfileManager()->IsRunning());
    EXPECT_EQ(VisibleFileDialog(), nullptr);
}

TEST_F(ProfileManagerTest, AnImportIntoTheShownProfileIsAppliedAndShown) {
    TempDir files;
    const std::string file = files.file("racing.Z472");
    record(0).setName(u"Imported");
    record(0).setProgram(u"/usr/games/racer");
    ASSERT_TRUE(kb().Store().ExportProfile(0, file));
    record(0).setName(u"PROFILE1");
    record(0).setProgram(u"");
    bool answered = false;
    ASSERT_TRUE(Run([&](ProfileManagerDialog& d) {
        Click(d, items::kProfiles[3]);
        OnFileDialog([&](QFileDialog* f) { ChooseFile(f, QString::fromStdString(file)); },
                     &answered);
        Click(d, items::kImport);
        EXPECT_TRUE(WaitFor([&] { return d.isActiveWindow(); }));
        EXPECT_EQ(d.Block().current, 3);
        EXPECT_EQ(d.NameEdit()->text(), QStringLiteral("Imported"));
        EXPECT_EQ(d.PathEdit()->text(), QStringLiteral("/usr/games/racer"));
        Click(d, items::kCancel);
    }));
    ASSERT_TRUE(answered);
    // Applied by the import itself: Cancel keeps it.
    EXPECT_EQ(record(3).name(), u"Imported");
    EXPECT_GE(kb().MatchProfileProgram(3, u"/usr/games/racer"), 0);
}

}  // namespace
}  // namespace z472::editors
