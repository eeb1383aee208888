// The editor dialogs of the main window on the private desktop, driven by the user's pointer
// (XTest): a program linked to a profile in the profile manager switches the keyboard to
// that profile when the program (a real X client) opens a window; the fourth page tab
// opens the light sync editor, whose Cancel keeps the stored setting and the page shown.
#include <QFileInfo>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "core/profile_record.h"
#include "e2e_clicks.h"
#include "e2e_form.h"
#include "e2e_x11.h"
#include "editors/light_sync_editor.h"
#include "editors/profile_manager_dialog.h"
#include "emulator/keyboard_emulator.h"
#include "platform/program_watch.h"
#include "skin/names/light_sync_names.h"
#include "skin/names/main_names.h"
#include "skin/names/profile_manager_names.h"
#include "skin/skin_image.h"
#include "support/child_process.h"

namespace z472::e2e {
namespace {

namespace manager = names::profile_manager;

// Counts how often one command code appears in the emulator's log, for example the end-of-write
// command.
int CountOf(const std::vector<std::uint8_t>& codes, std::uint8_t code) {
    return static_cast<int>(std::count(codes.begin(), codes.end(), code));
}

class EditorsE2eTest : public FormTest {};

TEST_F(EditorsE2eTest, AProgramLinkedInTheProfileManagerSwitchesTheProfileWhenItOpensAWindow) {
    auto form = Start({"--emulate"});
    ASSERT_TRUE(WaitUntil([&] { return ShownWithData(*form); }));
    ASSERT_NE(form->Watch(), nullptr);
    device::TClassDevice4172& keyboard = Keyboard(*form);
    emulator::KeyboardEmulator& emulated = *form->Emulator();
    XSession x;
    ASSERT_TRUE(x.connected());

    // The canonical path, with symlinks resolved, is both what gets typed into the manager and
    // what the stored profile is compared with below.
    const QString program = QFileInfo(Z472_WINDOW_TOOL).canonicalFilePath();
    const int shownAtStart = keyboard.ShownProfile;
    // Stepping three ahead modulo five picks a profile other than the shown one: shown 4 gives 2,
    // shown 0 gives 3.
    const int linked = (shownAtStart + 3) % 5;
    auto manager = [&] { return form->ProfileManager(); };
    auto managerUp = [&] {
        return manager() && manager()->IsRunning() && manager()->isActiveWindow();
    };

    // The steps are armed before the click that opens the manager. Once it is active they pick the
    // linked profile, then type the program path, confirm it with Return and press OK.
    Steps steps;
    steps.Then(managerUp, [&] { ClickOn(x, manager()->Skin(), manager::kProfiles[linked]); })
        .Then([&] { return manager()->Block().current == linked; },
              [&] {
                  QLineEdit* path = manager()->PathEdit();
                  path->setFocus();
                  QTest::keyClicks(path, program);
                  QTest::keyClick(path, Qt::Key_Return);
                  ClickOn(x, manager()->Skin(), manager::kOk);
              });
    steps.Start();
    ClickOn(x, form->MainSkin(), names::main_window::kProfileManagement);
    ASSERT_TRUE(WaitUntil([&] { return steps.Done() && manager() && !manager()->IsRunning(); }));
    EXPECT_EQ(keyboard.Store().Profile(linked)->program(), program.toStdU16String());
    ASSERT_TRUE(WaitUntil([&] { return form->Watch()->isActive(); }))
        << "the program watch runs again once the manager is closed";

    // The profile shown after OK is the one chosen there; the user goes back to another.
    keyboard.ShowProfile(shownAtStart);
    form->RefreshProfileSelector();
    emulated.log().clear();

    test::ScratchFolder logs;
    test::ChildProcess client;
    std::string why;
    // The window tool runs as a separate X client whose window opening the watch reacts to. It
    // gets no extra environment, and its output goes to a log file.
    ASSERT_TRUE(client.start({Z472_WINDOW_TOOL}, {}, -1, logs.file("client.log"), &why)) << why;
    // Exactly one end-of-write shows that the switch wrote the keyboard once.
    ASSERT_TRUE(WaitUntil([&] {
        return keyboard.ShownProfile == linked &&
               CountOf(emulated.log().commandCodes(), emulator::kCmdEndWrite) == 1;
    })) << "shown "
        << keyboard.ShownProfile;
    // The selector caption counts from one: linked 2 shows PROFILE3.
    EXPECT_EQ(CaptionOf(*form, names::main_window::kProfileSelect),
              "PROFILE" + QString::number(linked + 1));
}

TEST_F(EditorsE2eTest, TheFourthPageTabOpensTheLightSyncEditorAndCancelKeepsTheStoredSetting) {
    auto form = Start({"--emulate"});
    ASSERT_TRUE(WaitUntil([&] { return ShownWithData(*form); }));
    XSession x;
    ASSERT_TRUE(x.connected());
    // A copy of the setting before the editor opens; after Cancel it must be unchanged.
    const LightSyncCopy stored = form->LightSync().working();
    const int page = Keyboard(*form).ActivePage;
    auto editor = [&] { return form->LightSyncEditor(); };
    auto editorUp = [&] { return editor() && editor()->IsRunning() && editor()->isActiveWindow(); };

    bool changed = false;
    Steps steps;
    // Picking user swatch 3 has to turn the editor's record pure green before Cancel is pressed,
    // so Cancel discards a real change; `changed` proves the step ran.
    steps
        .Then(editorUp,
              [&] { ClickOn(x, editor()->Skin(), names::colour_picker::kUserSwatches[3]); })
        .Then([&] { return editor()->Record().color() == LightSyncRgb(0, 255, 0); },
              [&] {
                  changed = true;
                  ClickOn(x, editor()->Skin(), names::light_sync::kCancel);
              });
    steps.Start();
    EXPECT_EQ(CaptionOf(*form, names::main_window::kPageTabs[3]),
              QStringLiteral("LIGHTING SYNCHRONIZATION"));
    ClickOn(x, form->MainSkin(), names::main_window::kPageTabs[3]);
    ASSERT_TRUE(WaitUntil([&] { return steps.Done() && editor() && !editor()->IsRunning(); }));
    EXPECT_TRUE(changed);
    EXPECT_EQ(form->LightSync().working(), stored);
    EXPECT_EQ(Keyboard(*form).ActivePage, page);
    // The page that was active stays active and its tab stays checked: the fourth tab opened a
    // dialog, not a page.
    EXPECT_TRUE(IsButtonChecked(form->MainSkin(), names::main_window::kPageTabs[page]));
}

}  // namespace
}  // namespace z472::e2e
