// The assignment page on the emulated keyboard (offscreen, a real main window): the game mode
// and its options as settings bytes the keyboard previews, the key action menu under the
// programmable keys, template actions, launch-program and send-string actions through the
// real text editor, the slots the keyboard does not have, and captions in another language.
#include <algorithm>
#include <array>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QTimer>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../core/test_util.h"
#include "core/assignment_editors.h"
#include "core/key_templates.h"
#include "core/macro_store.h"
#include "core/profile_record.h"
#include "core/ui_texts.h"
#include "device/class_device_4172.h"
#include "device/keyboard_protocol.h"
#include "editors/text_entry_dialog.h"
#include "emulated_form_test.h"
#include "emulator/keyboard_emulator.h"
#include "pages/assignment_page.h"
#include "pages/keyboard_pages.h"
#include "shell/main_form.h"
#include "shell_test_util.h"
#include "skin/skin.h"
#include "skin/skin_button.h"
#include "ui/key_action_menu.h"

namespace z472::shell {

using namespace z472::ui;
namespace {

using test::TempDir;
using test::WaitFor;

// The page number passed to StartOnPage in SetUp.
constexpr int kAssignmentPage = 2;

// Each test starts on the assignment page of the emulated form; the helpers look up skin items by
// name on that page's skin.
class AssignmentPageTest : public test::EmulatedFormTest {
protected:
    void SetUp() override {
        // Stops the test when the fixture's start has already failed an assertion, instead of
        // running on a broken form.
        ASSERT_NO_FATAL_FAILURE(StartOnPage(kAssignmentPage));
        ASSERT_NE(skin(), nullptr);
    }

    pages::AssignmentPage& page() { return pages().Assignment(); }
    TSkin* skin() { return page().Skin(); }
    TSkinButton* item(std::string_view name) { return FindButton(skin(), name); }
    // A missing item yields "<missing>", so a wrong name fails the comparison instead of
    // dereferencing null.
    QString Caption(std::string_view name) {
        const TSkinButton* b = item(name);
        return b ? b->Caption : QStringLiteral("<missing>");
    }
    void Click(std::string_view name) { ClickOn(skin(), name); }

    // Clicks `button`; once the key action menu is up, chooses the item `itemName` in it
    // (also one in a sub-menu) and, when the choice opens the text editor, runs `editor`
    // on it. Returns whether the menu came up; `editorRan` tells whether the editor did.
    struct MenuRun {
        bool menuShown = false;
        bool editorRan = false;
    };
    // The choosing is queued on a zero timer before Click, so it runs from the event loop while
    // the click's menu is up. The timers use `scope` as their context, so any still pending are
    // dropped once the function returns and nothing touches `run` afterwards.
    MenuRun ChooseKeyAction(std::string_view button, std::string_view itemName,
                            std::function<void(editors::TFormEdit&)> editor = {}) {
        MenuRun run;
        editors::TFormEdit* edit = form_->TextEditor();
        KeyActionPopupMenu* menu = form_->KeyActionMenu();
        QObject scope;
        QTimer::singleShot(0, &scope, [&, edit, menu, itemName] {
            // If the menu never becomes the active popup, menuShown stays false and nothing is
            // chosen.
            if (!WaitFor([&] { return QApplication::activePopupWidget() == menu; })) return;
            run.menuShown = true;
            QAction* chosen = menu->FindAction(itemName);
            // A missing item closes the menu, so the click returns and the test fails instead of
            // waiting.
            if (!chosen) {
                ADD_FAILURE() << "no menu item " << itemName;
                menu->close();
                return;
            }
            // The editor watch is queued before the action is triggered, because triggering it is
            // what opens the editor.
            if (editor) {
                QTimer::singleShot(0, &scope, [&, edit] {
                    if (!WaitFor([&] { return edit->IsRunning() && edit->isActiveWindow(); }))
                        return;
                    run.editorRan = true;
                    editor(*edit);
                    // A script that leaves it open fails the test, not hangs it.
                    QTimer::singleShot(5000, edit, [edit] {
                        if (edit->IsRunning()) edit->reject();
                    });
                });
            }
            chosen->trigger();
            // Closes the menu after the choice so the click that opened it can return.
            menu->close();
        });
        Click(button);
        return run;
    }
};

// Types `text` into the editor's edit and clicks "Ok".
std::function<void(editors::TFormEdit&)> EnterAndConfirm(QString text) {
    // The text is captured by value because the editor runs after EnterAndConfirm has returned.
    return [text](editors::TFormEdit& e) {
        e.Edit()->setText(text);
        test::ClickSkinItem(&e, e.Skin()->ImageControl, e.Skin(), "Ok");
    };
}

TEST_F(AssignmentPageTest, GameModeRadiosSetByteZeroAndPreviewIt) {
    ASSERT_EQ(shown().setting(kSettingGameMode), 0);
    EXPECT_TRUE(item("G Mode Off")->Checked);
    struct Step {
        std::string_view radio;
        std::uint8_t value;
    };
    // On comes before Off so that, starting from 0, each click changes the byte.
    for (const Step& step : {Step{"G Mode On", 1}, Step{"G Mode Off", 0}}) {
        SCOPED_TRACE(std::string(step.radio));
        TakeCommands();
        Click(step.radio);
        EXPECT_EQ(shown().setting(kSettingGameMode), step.value);
        EXPECT_TRUE(item(step.radio)->Checked);
        // TakeCommands before the click empties the earlier commands, so exactly one preview has
        // to follow each click.
        EXPECT_EQ(Count(TakeCommands(), device::kCmdBeginPreview), 1);
        EXPECT_EQ(emu().displayed().settingsBlock()[kSettingGameMode], step.value);
    }
}

TEST_F(AssignmentPageTest, OptionTogglesSetAndClearTheirBitsInByteOne) {
    shown().setSetting(kSettingGameOptions, 0x06);
    page().RefreshGameMode();
    EXPECT_TRUE(item("G Mode Option Dis Alt_Tab")->Checked);
    EXPECT_TRUE(item("G Mode Option Dis Alt_F4")->Checked);
    EXPECT_FALSE(item("G Mode Option Dis Shift_Tab")->Checked);
    EXPECT_FALSE(item("G Mode Option Swap WASD")->Checked);
    struct Step {
        std::string_view toggle;
        std::uint8_t after;
        bool ticked;
    };
    // Traced from 0x06: Swap WASD adds 0x40 (0x46), Dis Alt_Tab clears 0x02 (0x44), Dis Shift_Tab
    // adds 0x01 (0x45), Dis Alt_F4 clears 0x04 (0x41), and Swap WASD clears 0x40 again (0x01).
    const Step steps[] = {
        {"G Mode Option Swap WASD", 0x46, true},     {"G Mode Option Dis Alt_Tab", 0x44, false},
        {"G Mode Option Dis Shift_Tab", 0x45, true}, {"G Mode Option Dis Alt_F4", 0x41, false},
        {"G Mode Option Swap WASD", 0x01, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(std::string(step.toggle));
        TakeCommands();
        Click(step.toggle);
        EXPECT_EQ(item(step.toggle)->Checked, step.ticked);
        EXPECT_EQ(shown().setting(kSettingGameOptions), step.after);
        EXPECT_EQ(Count(TakeCommands(), device::kCmdBeginPreview), 1);
        EXPECT_EQ(emu().displayed().settingsBlock()[kSettingGameOptions], step.after);
    }
}

TEST_F(AssignmentPageTest, DisableWindowsKeyIsNoSettingAndIsTickedAgainOnRefresh) {
    EXPECT_TRUE(item("G Mode Option Dis win")->Checked);
    const ProfileRecord before = shown();
    TakeCommands();
    Click("G Mode Option Dis win");
    // The click changes no byte of the profile and sends no command to the keyboard.
    EXPECT_TRUE(shown() == before);
    EXPECT_TRUE(TakeCommands().empty());
    page().RefreshGameMode();
    // A refresh ticks it again whatever the click did.
    EXPECT_TRUE(item("G Mode Option Dis win")->Checked);
}

TEST_F(AssignmentPageTest, ATemplateItemBecomesTheKeysActionInMemoryOnly) {
    // Key 1 starts with a header of its own (a name): the assignment keeps it.
    MacroRecord record = shown().keyRecord(0);
    record.setName(u"mine");
    shown().setKeyRecord(0, record);
    const ProfileRecord otherKeysBefore = shown();
    TakeCommands();

    // Chosen through the real menu under the first key's button.
    const MenuRun run = ChooseKeyAction("Macro Button1", "Mute");
    ASSERT_TRUE(run.menuShown);
    const KeyAction action = shown().keyAction(0);
    EXPECT_EQ(action, ActionTemplateByName("Mute")->action);
    EXPECT_EQ(action.actionClass(), 5);
    EXPECT_EQ(action.label(), 27);
    EXPECT_EQ(action.word(0), 0x10E2);
    EXPECT_EQ(shown().keyRecord(0).name(), u"mine");
    EXPECT_EQ(Caption("Macro Button1"), "Mute");
    // Only keys 1 to 3 are compared, so a change that leaks into another key's bytes fails here.
    for (int key = 1; key < 4; ++key)
        EXPECT_TRUE(shown().keyRecord(key).bytes == otherKeysBefore.keyRecord(key).bytes) << key;
    // Written with the profile, not now.
    const auto codes = TakeCommands();
    EXPECT_EQ(Count(codes, device::kCmdWriteActionMemory), 0);
    EXPECT_EQ(Count(codes, device::kCmdBeginWrite), 0);

    // The drop-down part opens the same key's menu.
    ASSERT_TRUE(ChooseKeyAction("MacroExtRect1", "VolInc").menuShown);
    EXPECT_EQ(shown().keyAction(0).label(), 28);
    EXPECT_EQ(Caption("Macro Button1"), "Volume +");
}

TEST_F(AssignmentPageTest, TextActionsGoThroughTheEditorIntoTheKeysSlot) {
    struct Case {
        std::string_view button;
        int key;
        std::string_view menuItem;
        QString text;
        std::uint16_t word;
        std::uint8_t label;
        QString caption;
    };
    const Case cases[] = {
        {"Macro Button3", 2, "AssignLaunch", "/usr/bin/gedit", 0x3082, 76, "gedit"},
        {"Macro Button4", 3, "AssignString", "hello world", 0x30C3, 101, "hello world"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.menuItem));
        const MenuRun run = ChooseKeyAction(c.button, c.menuItem, EnterAndConfirm(c.text));
        ASSERT_TRUE(run.menuShown);
        ASSERT_TRUE(run.editorRan);
        const KeyAction action = shown().keyAction(c.key);
        EXPECT_EQ(action.actionClass(), 9);
        EXPECT_EQ(action.label(), c.label);
        EXPECT_EQ(action.wordCount(), 1);
        EXPECT_EQ(action.word(0), c.word);
        // Label 76 is the launch action, whose text goes to the launch-program slot; any other
        // label here reads the send-string slot.
        const std::u16string slot =
            c.label == 76 ? shown().launchProgram(c.key) : shown().sendString(c.key);
        EXPECT_EQ(QString::fromStdU16String(slot), c.text);
        // A launch path is shown by its file name, so "/usr/bin/gedit" shows as "gedit".
        EXPECT_EQ(Caption(c.button), c.caption);
    }
    // The editor opens with what the slot holds.
    QString opened;
    // Cancel leaves the slot as the first loop set it; the script only records what the editor
    // opened with.
    ChooseKeyAction("Macro Button3", "AssignLaunch", [&](editors::TFormEdit& e) {
        opened = e.Edit()->text();
        test::ClickSkinItem(&e, e.Skin()->ImageControl, e.Skin(), "Cancel");
    });
    EXPECT_EQ(opened, "/usr/bin/gedit");
}

TEST_F(AssignmentPageTest, AnEmptyTextOrCancelAssignsNothing) {
    shown().setLaunchProgram(1, u"/opt/tool");
    const ProfileRecord before = shown();
    const QString captionBefore = Caption("Macro Button2");
    const std::function<void(editors::TFormEdit&)> scripts[] = {
        EnterAndConfirm(QString()),
        [](editors::TFormEdit& e) {
            e.Edit()->setText("/usr/bin/other");
            test::ClickSkinItem(&e, e.Skin()->ImageControl, e.Skin(), "Cancel");
        },
    };
    // The empty text and the cancelled edit must both leave the profile and the caption as they
    // were.
    for (const auto& script : scripts) {
        const MenuRun run = ChooseKeyAction("Macro Button2", "AssignLaunch", script);
        ASSERT_TRUE(run.editorRan);
        EXPECT_TRUE(shown() == before);
        EXPECT_EQ(Caption("Macro Button2"), captionBefore);
    }
    // Straight through the page as well: false, and the key as it was.
    EXPECT_FALSE(page().AssignAction(form_->KeyActionMenu()->FindAction("KeyDisabled"), 7));
    EXPECT_TRUE(shown() == before);
}

TEST_F(AssignmentPageTest, OnlyTheFourProgrammableKeysCanBeChosen) {
    const std::array<std::string_view, 10> buttons = {
        "Macro Button1", "Macro Button2", "Macro Button3", "Macro Button4", "Macro Button5",
        "Macro Button6", "Macro Button7", "Macro Button8", "Macro Button9", "Macro Button10"};
    for (std::size_t n = 0; n < buttons.size(); ++n) {
        // Only the first four buttons are enabled; every label still reads G1 to G10, with n + 1
        // because the names count from 1.
        EXPECT_EQ(IsButtonEnabled(skin(), buttons[n]), n < 4) << buttons[n];
        EXPECT_EQ(Caption(QStringLiteral("MacroLabel%1").arg(n + 1).toStdString()),
                  QStringLiteral("G%1").arg(n + 1));
    }
    EXPECT_FALSE(IsButtonEnabled(skin(), "MacroExtRect5"));
    // A click there opens no menu.
    QObject scope;
    bool menuShown = false;
    QTimer::singleShot(0, &scope, [&] {
        // Watches 500 ms for any popup and closes it, so a wrongly opened menu cannot block the
        // click.
        if (WaitFor([&] { return QApplication::activePopupWidget() != nullptr; }, 500)) {
            menuShown = true;
            QApplication::activePopupWidget()->close();
        }
    });
    Click("Macro Button5");
    // Waits 600 ms, longer than the watch, so the watch has finished before menuShown is read.
    WaitFor([] { return false; }, 600);
    EXPECT_FALSE(menuShown);
    EXPECT_TRUE(Caption("Macro Button5").isEmpty());
}

TEST_F(AssignmentPageTest, KeyCaptionsFollowTheProfileAndTheLanguage) {
    shown().setKeyAction(0, DisabledKeyAction());
    MacroRecord launch = shown().keyRecord(1);
    launch.setAction(ActionTemplateByName("AssignLaunch")->action);
    shown().setKeyRecord(1, launch);
    shown().setLaunchProgram(1, u"C:\\Games\\run.exe");
    shown().setKeyAction(2, ActionTemplateByName("Mute")->action);
    page().RefreshGameMode();
    EXPECT_EQ(Caption("Macro Button1"), "Button off");
    // A path with backslashes also shows only its file name, and stays the same in both languages.
    EXPECT_EQ(Caption("Macro Button2"), "run.exe");
    EXPECT_EQ(Caption("Macro Button3"), "Mute");
    EXPECT_EQ(Caption("G Mode Option Swap WASD"), "Exchange keys (WASD & arrow keys)");
    EXPECT_EQ(Caption("G Mode On Caption"), "ON");

    form_->ChangeLanguage(kLanguageSimplifiedChinese);
    // Checked again before reading captions once the language has changed.
    ASSERT_NE(skin(), nullptr);
    EXPECT_EQ(Caption("Macro Button1"), QString::fromUtf8("禁用按键"));
    EXPECT_EQ(Caption("Macro Button2"), "run.exe");
    EXPECT_EQ(Caption("Macro Button3"), QString::fromUtf8("静音"));
    EXPECT_EQ(Caption("Macro Button Caption"), QString::fromUtf8("按键设置"));
    EXPECT_EQ(Caption("G Mode Function Caption"), QString::fromUtf8("G 模式功能"));
    EXPECT_EQ(Caption("G Mode Off Caption"), QString::fromUtf8("关"));
    EXPECT_EQ(Caption("G Mode Option Dis win"), QString::fromUtf8("禁用 Windows 键、菜单键"));
    EXPECT_EQ(Caption("MacroLabel3"), "G3");
}

TEST_F(AssignmentPageTest, KeysWithCombinationsFireButtonsAndMacrosShowWhatTheyDo) {
    MacroRecord combo = shown().keyRecord(0);
    combo.setAction(ActionTemplateByName("HotKey")->action);
    ASSERT_TRUE(CommitKeyCombo({false, {true, false, true, false}, 0x0004, {}}, combo));
    shown().setKeyRecord(0, combo);
    MacroRecord fire = shown().keyRecord(1);
    fire.setAction(ActionTemplateByName("MouseBtnRepeat")->action);
    ASSERT_TRUE(CommitMouseFire({FireButton::kRight, 0, {}, u"30", u"2"}, fire));
    shown().setKeyRecord(1, fire);
    MacroRecord keyFire = shown().keyRecord(2);
    keyFire.setAction(ActionTemplateByName("KeyboardRepeat")->action);
    ASSERT_TRUE(CommitKeyFire({FireButton::kLeft, 0x0005, {}, u"30", u"2"}, keyFire));
    shown().setKeyRecord(2, keyFire);
    MacroRecord macro = DefaultMacroRecord();
    macro.setName(u"Fire");
    shown().setKeyRecord(3, macro);
    page().RefreshGameMode();
    // The four keys get a key combination, a mouse-button fire, a key fire and a named macro; each
    // caption shows what the key does instead of a template name.
    EXPECT_EQ(Caption("Macro Button1"), "Ctrl+Alt+A");
    EXPECT_EQ(Caption("Macro Button2"), "RB Click");
    EXPECT_EQ(Caption("Macro Button3"), "B");
    EXPECT_EQ(Caption("Macro Button4"), "Fire");
}

}  // namespace
}  // namespace z472::shell
