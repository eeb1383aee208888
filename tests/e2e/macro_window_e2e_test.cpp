// The key-combination and fire editors of the macro window on the private desktop, driven as
// a user drives them: opened from the key action menu of the assignment page, toggles and OK
// clicked with the pointer (XTest), the key typed with XTest into the single-key edit while
// the window holds the keyboard grab. Checked: the action bytes each editor writes, the
// caption the page shows afterwards, Cancel and a failed OK keeping the old action, the
// keyboard free again after every way out (grabbed from this test's own X connection), and
// SAVE bringing the bytes into the emulated keyboard.
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/key_actions.h"
#include "core/key_templates.h"
#include "core/macro_record.h"
#include "core/profile_record.h"
#include "e2e_clicks.h"
#include "e2e_form.h"
#include "e2e_macro_window.h"
#include "e2e_x11.h"
#include "emulator/keyboard_emulator.h"
#include "macro/fire_mode.h"
#include "macro/form_setup.h"
#include "macro/key_combo_mode.h"
#include "pages/assignment_page.h"
#include "pages/keyboard_pages.h"
#include "skin/names/assignment_names.h"
#include "skin/names/macro_window_names.h"
#include "skin/names/main_names.h"
#include "support/child_process.h"
#include "ui/key_action_menu.h"

namespace z472::e2e {
namespace {

namespace items = names::macro_window;
using macro::TFormSetup;
using Words = std::vector<std::uint16_t>;

QMenu* OpenMenu() {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    return menu && menu->isVisible() ? menu : nullptr;
}

void ClickMenuItem(XSession& x, QMenu& menu, QAction* item) {
    const QPoint p = menu.mapToGlobal(menu.actionGeometry(item).center());
    x.click(p.x(), p.y());
}

// Replaces the edit's text by typing, as the user selects it and types over it.
void TypeInto(QLineEdit* edit, const QString& text) {
    edit->setFocus(Qt::OtherFocusReason);
    edit->selectAll();
    QTest::keyClicks(edit, text);
}

Words WordsOf(const KeyAction& action) {
    Words words;
    for (int i = 0; i < action.wordCount(); ++i) words.push_back(action.word(std::size_t(i)));
    return words;
}

// One use of an editor: what the user does in it and what the key holds afterwards.
struct EditorCase {
    const char* what;
    int key;                               // 0..3, the page's "Macro Button<key + 1>"
    const char* menuItem;                  // the key action menu's item that opens the editor
    std::vector<std::string_view> clicks;  // toggles clicked, in order
    const char* keysym = nullptr;          // typed into the single-key edit
    const char* keyName = nullptr;         // ... which then shows this
    QString speed, times;                  // typed into the number edits (fire editors)
    std::optional<int> buttonTag;          // chosen from the button menu (mouse-button fire)
    std::string_view closeWith = items::kOk;
    // Expected: assigned (else the key keeps its action), and then the action's class,
    // label, byte 2, words and the key's caption on the page.
    bool assigned = true;
    int actionClass = 0;
    int label = 0;
    int byte2 = 0;
    Words words;
    QString caption;
};

class MacroWindowE2eTest : public MacroWindowFormTest {
protected:
    QLineEdit* SingleKeyEdit(int mode) {
        macro::MacroWindowMode* m = Window()->ModeImplementation(mode);
        if (mode == kMacroWindowHotKey)
            return static_cast<macro::KeyComboMode*>(m)->singleKey().edit();
        return static_cast<macro::FireMode*>(m)->singleKey().edit();
    }
    macro::FireMode& Fire(int mode) {
        return *static_cast<macro::FireMode*>(Window()->ModeImplementation(mode));
    }

    // The steps of `c` inside the open editor, ending with the click on c.closeWith.
    void AddEditorSteps(Steps& steps, const EditorCase& c, int mode) {
        steps.Then([&] { return WindowUp(); },
                   [&, mode] {
                       // The window holds the keyboard while a single-key edit is open.
                       if (mode != kMacroWindowMouseFire) {
                           EXPECT_FALSE(x_->keyboardGrabbable());
                       }
                       if (c.keysym) x_->tapKey(c.keysym);
                   });
        // Each toggle click is seen before the next one.
        for (std::string_view toggle : c.clicks) {
            auto checked = std::make_shared<bool>(false);
            steps.Then([] { return true; },
                       [this, toggle, checked] {
                           *checked = IsButtonChecked(Window()->Skin(), toggle);
                           ClickOn(*x_, Window()->Skin(), toggle);
                       });
            steps.Then([this, toggle,
                        checked] { return IsButtonChecked(Window()->Skin(), toggle) != *checked; },
                       [] {});
        }
        if (c.keysym)
            steps.Then([&, mode] { return SingleKeyEdit(mode)->text() == c.keyName; }, [] {});
        if (c.buttonTag) {
            steps.Then([] { return true; },
                       [&] { ClickOn(*x_, Window()->Skin(), items::kButton); });
            steps.Then([] { return OpenMenu() != nullptr; },
                       [&] {
                           QMenu* menu = OpenMenu();
                           for (QAction* a : menu->actions())
                               if (a->data().toInt() == *c.buttonTag) ClickMenuItem(*x_, *menu, a);
                       });
            steps.Then(
                [&, mode] {
                    return !OpenMenu() && Fire(mode).button() == FireButton(*c.buttonTag);
                },
                [] {});
        }
        if (!c.speed.isEmpty() || !c.times.isEmpty()) {
            steps.Then([] { return true; },
                       [&, mode] {
                           macro::FireMode& fire = Fire(mode);
                           // Out of range as typed: forced into range at once.
                           TypeInto(fire.speedEdit(), QStringLiteral("0"));
                           EXPECT_EQ(fire.speedEdit()->text(), "1");
                           TypeInto(fire.timesEdit(), QStringLiteral("999"));
                           EXPECT_EQ(fire.timesEdit()->text(), "255");
                           TypeInto(fire.speedEdit(), c.speed);
                           EXPECT_EQ(fire.speedEdit()->text(), c.speed);
                           // The times as the user types them: a click into the edit, Ctrl+A
                           // and the digits through the X server (in the key fire the keys
                           // pass the window's keyboard grab on their way).
                           ClickOn(*x_, Window()->Skin(), items::kTimes);
                       });
            steps.Then([&, mode] { return Window()->focusWidget() == Fire(mode).timesEdit(); },
                       [&] {
                           x_->controlKey(true);
                           x_->tapKey("a");
                           x_->controlKey(false);
                           for (const QChar digit : c.times)
                               x_->tapKey(QString(digit).toLatin1().constData());
                       });
            steps.Then([&, mode] { return Fire(mode).timesEdit()->text() == c.times; }, [] {});
        }
        steps.Then([] { return true; }, [&] { ClickOn(*x_, Window()->Skin(), c.closeWith); });
    }

    // Opens the editor from the key action menu under the key's button, as the user does.
    void RunFromMenu(const EditorCase& c) {
        const KeyMenuItem* item = FindMenuItem(c.menuItem);
        ASSERT_NE(item, nullptr);
        QAction* action = form_->KeyActionMenu()->FindAction(c.menuItem);
        ASSERT_NE(action, nullptr);
        const QString text = action->text();
        Steps steps;
        steps.Then([] { return OpenMenu() != nullptr; },
                   [&] {
                       QMenu* menu = OpenMenu();
                       QAction* choice = nullptr;
                       for (QAction* a : menu->actions())
                           if (a->text() == text && a->isVisible()) choice = a;
                       ASSERT_NE(choice, nullptr) << "no menu item " << text.toStdString();
                       ClickMenuItem(*x_, *menu, choice);
                   });
        AddEditorSteps(steps, c, item->macroWindowMode);
        steps.Start();
        ClickOn(*x_, Page().Skin(), names::assignment::kMacroButtons[std::size_t(c.key)]);
        ASSERT_TRUE(WaitUntil([&] { return steps.Done() && !Window()->IsOpen(); }));
        FlushEvents();
    }

    // The mouse-button fire: the keyboard's menu does not offer it (a mouse action), so the
    // window is opened as the page opens it, on the key's record, and OK's record is given
    // to the key as the page gives it.
    void RunMouseFire(const EditorCase& c) {
        const KeyMenuItem* item = FindMenuItem(c.menuItem);
        ASSERT_NE(item, nullptr);
        Steps steps;
        AddEditorSteps(steps, c, kMacroWindowMouseFire);
        steps.Start();
        MacroRecord working = PrepareMacroWindowRecord(kMacroWindowMouseFire,
                                                       ActionTemplateByName(c.menuItem)->action,
                                                       Shown().keyRecord(c.key));
        const int result =
            Window()->RunMacroWindow(std::string(item->skinFile), kMacroWindowMouseFire, working);
        ASSERT_TRUE(WaitUntil([&] { return steps.Done(); }));
        if (result == TFormSetup::kResultOk) Shown().setKeyRecord(c.key, working);
        Page().RefreshKeyCaptions();
    }

    void Check(const EditorCase& c, const MacroRecord& before) {
        SCOPED_TRACE(c.what);
        const MacroRecord after = Shown().keyRecord(c.key);
        // Every way out leaves the keyboard free.
        EXPECT_TRUE(WaitUntil([&] { return x_->keyboardGrabbable(); }, 5000));
        if (!c.assigned) {
            EXPECT_EQ(after.bytes, before.bytes) << "the key lost its action";
            return;
        }
        const KeyAction a = after.action();
        EXPECT_EQ(a.bytes[0] & 0x7F, c.actionClass);
        EXPECT_EQ(a.bytes[1], c.label);
        EXPECT_EQ(a.mode(), c.byte2);
        EXPECT_EQ(WordsOf(a), c.words);
        EXPECT_EQ(KeyCaption(c.key), c.caption);
    }

    void Run(const EditorCase& c) {
        SCOPED_TRACE(c.what);
        const MacroRecord before = Shown().keyRecord(c.key);
        if (FindMenuItem(c.menuItem)->macroWindowMode == kMacroWindowMouseFire)
            ASSERT_NO_FATAL_FAILURE(RunMouseFire(c));
        else
            ASSERT_NO_FATAL_FAILURE(RunFromMenu(c));
        Check(c, before);
    }
};

TEST_F(MacroWindowE2eTest, EachEditorWritesItsActionAndThePageShowsItsCaption) {
    const std::string_view ctrl = items::kModifiers[0], shift = items::kModifiers[1],
                           alt = items::kModifiers[2];
    const EditorCase cases[] = {
        {.what = "Ctrl and Alt with a key",
         .key = 0,
         .menuItem = "HotKey",
         .clicks = {ctrl, alt},
         .keysym = "a",
         .keyName = "A",
         .actionClass = 3,
         .label = 19,
         .words = {0x0100, 0, 0x0400, 0, 0x0004},
         .caption = "Ctrl+Alt+A"},
        {.what = "Cancel keeps the combination",
         .key = 0,
         .menuItem = "HotKey",
         .clicks = {shift},
         .keysym = "c",
         .keyName = "C",
         .closeWith = items::kCancel,
         .assigned = false},
        {.what = "None with a key",
         .key = 1,
         .menuItem = "HotKey",
         .clicks = {items::kNone},
         .keysym = "b",
         .keyName = "B",
         .actionClass = 3,
         .label = 19,
         .words = {0, 0, 0, 0, 0x0005},
         .caption = "B"},
        {.what = "OK without a key or a modifier is a cancel",
         .key = 2,
         .menuItem = "HotKey",
         .assigned = false},
        {.what = "Exit keeps the action",
         .key = 2,
         .menuItem = "KeyboardRepeat",
         .keysym = "x",
         .keyName = "X",
         .closeWith = items::kExit,
         .assigned = false},
        {.what = "key fire",
         .key = 2,
         .menuItem = "KeyboardRepeat",
         .keysym = "z",
         .keyName = "Z",
         .speed = "10",
         .times = "2",
         .actionClass = 4,
         .label = 17,
         .byte2 = 2,
         .words = {0x001D, 0xC00A, 0x401D, 0xC00A},
         .caption = "Z"},
        {.what = "key fire without a key is a cancel",
         .key = 3,
         .menuItem = "KeyboardRepeat",
         .speed = "10",
         .times = "1",
         .assigned = false},
        {.what = "mouse fire, speed 30, while held",
         .key = 3,
         .menuItem = "MouseBtnRepeat",
         .speed = "30",
         .times = "0",
         .actionClass = 2,
         .label = 18,
         .byte2 = 0,
         .words = {0x2001, 0xC01E, 0x6001, 0xC01E},
         .caption = "LB Click"},
        {.what = "mouse fire with the right button from the button menu",
         .key = 3,
         .menuItem = "MouseBtnRepeat",
         .speed = "5",
         .times = "3",
         .buttonTag = 1,
         .actionClass = 2,
         .label = 18,
         .byte2 = 3,
         .words = {0x2002, 0xC005, 0x6002, 0xC005},
         .caption = "RB Click"},
    };
    for (const EditorCase& c : cases) ASSERT_NO_FATAL_FAILURE(Run(c));

    // The combination keeps its header: Ctrl and Alt chosen, None not.
    const MacroRecord combo = Shown().keyRecord(0);
    EXPECT_EQ(combo.bytes[MacroRecord::kNoModifier], 0);
    EXPECT_EQ(combo.bytes[MacroRecord::kModifierStates + 0], 1);
    EXPECT_EQ(combo.bytes[MacroRecord::kModifierStates + 1], 0);
    EXPECT_EQ(combo.bytes[MacroRecord::kModifierStates + 2], 1);
    EXPECT_EQ(Shown().keyRecord(1).bytes[MacroRecord::kNoModifier], 1);

    // SAVE: the keyboard holds every key's action byte for byte.
    emulator::KeyboardEmulator& emulated = *form_->Emulator();
    ClickOn(*x_, form_->MainSkin(), names::main_window::kApply);
    ASSERT_TRUE(WaitUntil([&] {
        for (int key = 0; key < kProgrammableKeyCount; ++key)
            if (emulated.memory().action(key).bytes != Shown().keyAction(key).bytes) return false;
        return true;
    }));
    EXPECT_EQ(WordsOf(emulated.memory().action(0)), Words({0x0100, 0, 0x0400, 0, 0x0004}));
    EXPECT_EQ(WordsOf(emulated.memory().action(3)), Words({0x2002, 0xC005, 0x6002, 0xC005}));
}

TEST_F(MacroWindowE2eTest, AWindowThatCannotOpenShowsNothingAndGrabsNothing) {
    MacroRecord record = Shown().keyRecord(0);
    const MacroRecord before = record;
    // A skin that is not there (an editor, the macro manager), and the macro selection with
    // an empty store.
    EXPECT_EQ(Window()->RunMacroWindow("no_such_skin.ini", kMacroWindowHotKey, record),
              TFormSetup::kResultCancel);
    EXPECT_EQ(Window()->RunMacroWindow("no_such_skin.ini", kMacroWindowManager, record),
              TFormSetup::kResultCancel);
    EXPECT_EQ(Window()->RunMacroWindow("skin_select_macro.ini", kMacroWindowSelect, record),
              TFormSetup::kResultCancel);
    EXPECT_EQ(record.bytes, before.bytes);
    EXPECT_FALSE(Window()->isVisible());
    EXPECT_FALSE(Window()->IsOpen());
    EXPECT_TRUE(x_->keyboardGrabbable());
}

TEST_F(MacroWindowE2eTest, ClosingTheMainWindowOrEndingTheProgramWhileAnEditorIsOpen) {
    // The window manager's close of the editor, then a close of every dialog from outside (as
    // the program's end does): each ends the editor as cancelled with the keyboard free.
    for (const bool fromWindowManager : {true, false}) {
        SCOPED_TRACE(fromWindowManager ? "window manager's close" : "every dialog rejected");
        const MacroRecord before = Shown().keyRecord(1);
        Steps steps;
        steps.Then([&] { return WindowUp(); },
                   [&] {
                       x_->tapKey("q");
                       if (fromWindowManager) {
                           x_->requestClose(Window()->winId());
                       } else {
                           for (QWidget* w : QApplication::topLevelWidgets())
                               if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible())
                                   d->reject();
                       }
                   });
        steps.Start();
        MacroRecord working = PrepareMacroWindowRecord(
            kMacroWindowHotKey, ActionTemplateByName("HotKey")->action, before);
        EXPECT_EQ(Window()->RunMacroWindow("skin_shortcut.ini", kMacroWindowHotKey, working),
                  TFormSetup::kResultCancel);
        EXPECT_TRUE(steps.Done());
        EXPECT_EQ(Shown().keyRecord(1).bytes, before.bytes);
        EXPECT_TRUE(WaitUntil([&] { return x_->keyboardGrabbable(); }, 5000));
    }
}

TEST_F(MacroWindowE2eTest, TheGrabRestsWhileAnotherProgramHasTheFocusAndComesBack) {
    // Another program takes the input focus while the key-combination editor is open (the
    // typing client focuses its window when it starts): the editor lets go of the keyboard,
    // so that program gets its keys; a click on the editor brings it to the front and the
    // grab back. The editor is then closed with Cancel and the keyboard is free.
    test::ScratchFolder folder;
    test::ChildProcess client;
    unsigned long clientWindow = 0;
    bool restedInTheBack = false, backInFront = false;
    Steps steps;
    steps
        .Then([&] { return WindowUp() && !x_->keyboardGrabbable(); },
              [&] {
                  std::string why;
                  ASSERT_TRUE(client.start(
                      {Z472_TYPING_CLIENT, folder.file("received"), folder.file("ready")}, {}, -1,
                      folder.file("client.log"), &why))
                      << why;
              })
        .Then([&] { return !test::ReadText(folder.file("ready")).empty(); },
              [&] { clientWindow = std::stoul(test::ReadText(folder.file("ready"))); })
        .Then(
            [&] {
                // The window manager may hand the focus back to the modal editor while the
                // client maps: the focus goes to the client again, as a user's click would.
                if (x_->focusWindow() != clientWindow && x_->isViewable(clientWindow))
                    x_->setFocus(clientWindow);
                return x_->focusWindow() == clientWindow && x_->keyboardGrabbable();
            },
            [&] {
                restedInTheBack = true;
                ClickOn(*x_, Window()->Skin(), items::kCaptionSingleKey);
            })
        .Then([&] { return x_->focusWindow() == Window()->winId() && !x_->keyboardGrabbable(); },
              [&] {
                  backInFront = true;
                  ClickOn(*x_, Window()->Skin(), items::kCancel);
              });
    steps.Start();
    MacroRecord working = PrepareMacroWindowRecord(
        kMacroWindowHotKey, ActionTemplateByName("HotKey")->action, Shown().keyRecord(0));
    const QPointer<TFormSetup> window(Window());
    QTimer guard;  // a step that never comes true must not leave the editor open
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&] {
        if (window) window->reject();
    });
    guard.start(20000);
    EXPECT_EQ(Window()->RunMacroWindow("skin_shortcut.ini", kMacroWindowHotKey, working),
              TFormSetup::kResultCancel);
    EXPECT_TRUE(restedInTheBack) << "the grab stayed while another program had the focus";
    EXPECT_TRUE(backInFront) << "the grab did not come back with the focus";
    EXPECT_TRUE(steps.Done());
    EXPECT_TRUE(WaitUntil([&] { return x_->keyboardGrabbable(); }, 5000));
}

TEST_F(MacroWindowE2eTest, WhereAnotherProgramHoldsTheKeyboardTheEditorTakesItsOwnKeyEvents) {
    // The keyboard capture is refused: the status line says so, and the single-key edit takes
    // the key events the window receives itself (an X key event as Qt delivers it: key code
    // 38, the A key of a PC keyboard, and the server's time).
    ASSERT_TRUE(x_->holdKeyboard(true));
    QString status;
    QString shownKey;
    Steps steps;
    steps.Then([&] { return Window()->IsRunning() && Window()->isVisible(); },
               [&] {
                   status = FindButton(Window()->Skin(), items::kStatusCaption)->Caption;
                   QLineEdit* edit = SingleKeyEdit(kMacroWindowHotKey);
                   QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, 38, 0x61, 0,
                                   QStringLiteral("a"));
                   QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, 38, 0x61, 0,
                                     QStringLiteral("a"));
                   QApplication::sendEvent(edit, &press);
                   QApplication::sendEvent(edit, &release);
                   shownKey = edit->text();
                   ClickOn(*x_, Window()->Skin(), items::kOk);
               });
    steps.Start();
    MacroRecord working = PrepareMacroWindowRecord(
        kMacroWindowHotKey, ActionTemplateByName("HotKey")->action, Shown().keyRecord(0));
    const int result = Window()->RunMacroWindow("skin_shortcut.ini", kMacroWindowHotKey, working);
    ASSERT_TRUE(x_->holdKeyboard(false));
    EXPECT_TRUE(steps.Done());
    EXPECT_FALSE(status.isEmpty()) << "no word of the refused capture";
    EXPECT_EQ(shownKey, "A");
    EXPECT_EQ(result, TFormSetup::kResultOk);
    EXPECT_EQ(WordsOf(working.action()), Words({0, 0, 0, 0, 0x0004}));
}

}  // namespace
}  // namespace z472::e2e
