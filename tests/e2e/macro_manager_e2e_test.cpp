// The macro manager and the macro selection on the private desktop, driven as a user drives
// them: buttons clicked with the pointer (XTest), keys recorded from XTest while the window
// holds the keyboard grab, the message box answered with the pointer, the file dialogs filled
// in. Checked: the recorded gaps against the injected ones, New / the name clash / Delete /
// export and import on the store and its file (written only by SAVE), the macro selection,
// the keyboard free again after every way out (grabbed from this test's own X connection),
// an end of the program while the manager records, and SAVE of the main window bringing the
// macro into the emulated keyboard.
#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QTest>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "../support/window_picture.h"
#include "core/file_io.h"
#include "core/key_actions.h"
#include "core/key_templates.h"
#include "core/macro_record.h"
#include "core/macro_store.h"
#include "core/profile_record.h"
#include "e2e_clicks.h"
#include "e2e_form.h"
#include "e2e_macro_window.h"
#include "e2e_x11.h"
#include "emulator/keyboard_emulator.h"
#include "macro/form_setup.h"
#include "macro/macro_insert_page.h"
#include "macro/macro_manager_mode.h"
#include "macro/macro_select_mode.h"
#include "pages/assignment_page.h"
#include "pages/keyboard_pages.h"
#include "skin/names/assignment_names.h"
#include "skin/names/macro_manager_names.h"
#include "skin/names/main_names.h"
#include "skin/names/message_names.h"
#include "ui/key_action_menu.h"
#include "ui/message_box.h"

namespace z472::e2e {
namespace {

namespace items = names::macro_manager;
namespace select = names::select_macro;
using macro::MacroManagerMode;
using macro::TFormSetup;
using Words = std::vector<std::uint16_t>;

constexpr char kManagerSkin[] = "skin_macro_manager.ini";
constexpr char kSelectSkin[] = "skin_select_macro.ini";
// How far a recorded gap may be from the gap the X server was given.
constexpr int kGapToleranceMs = 5;

QMenu* OpenMenu() {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    return menu && menu->isVisible() ? menu : nullptr;
}

void ClickMenuItem(XSession& x, QMenu& menu, QAction* item) {
    const QPoint p = menu.mapToGlobal(menu.actionGeometry(item).center());
    x.click(p.x(), p.y());
}

QAction* ItemWithText(QMenu& menu, const QString& text) {
    for (QAction* a : menu.actions())
        if (a->text() == text && a->isVisible()) return a;
    return nullptr;
}

// The screen point of a list row's centre.
QPoint RowCentre(QListWidget* list, int row) {
    const QRect r = list->visualItemRect(list->item(row));
    return list->viewport()->mapToGlobal(r.center());
}

Words WordsOf(const KeyAction& action) {
    Words words;
    for (int i = 0; i < action.wordCount(); ++i) words.push_back(action.word(std::size_t(i)));
    return words;
}

std::vector<std::uint8_t> ReadFileBytes(const std::string& path) {
    return ReadFileLimited(path, 1 << 20).bytes;
}

// The store as the file holds it now.
std::vector<std::u16string> StoredNames(const std::string& configFolder) {
    MacroStore store(configFolder);
    store.LoadStore(false);
    return store.entries();
}

class MacroManagerE2eTest : public MacroWindowFormTest {
protected:
    MacroManagerMode& Manager() {
        return *static_cast<MacroManagerMode*>(Window()->ModeImplementation(kMacroWindowManager));
    }
    MacroStore& Store() { return form_->Macros(); }
    void Click(std::string_view item) { ClickOn(*x_, Window()->Skin(), item); }
    int StoredCount() { return Store().count(); }

    // A macro in the store file (the window reloads the file when it opens).
    void StoreMacro(const std::u16string& name, const Words& words) {
        MacroStore& store = Store();
        store.LoadStore(false);
        const int slot = store.AddMacro(name);
        ASSERT_GE(slot, 0);
        KeyAction action = store.working().action();
        for (std::size_t i = 0; i < words.size(); ++i) action.setWord(i, words[i]);
        action.setWordCount(std::uint8_t(words.size()));
        store.working().setAction(action);
        ASSERT_TRUE(store.StoreWorkingRecord(slot));
        ASSERT_TRUE(store.SaveStore());
    }

    // Runs the window in `mode` on a copy of key `key`'s record, as the page runs it, while
    // `steps` act; the key takes the record on OK.
    int RunWindow(Steps& steps, int mode, int key) {
        steps.Start();
        Guard();
        MacroRecord working =
            PrepareMacroWindowRecord(mode, MacroTemplate(), Shown().keyRecord(key));
        const int result = Window()->RunMacroWindow(
            mode == kMacroWindowManager ? kManagerSkin : kSelectSkin, mode, working);
        EXPECT_TRUE(WaitUntil([&] { return steps.Done(); }));
        if (result == TFormSetup::kResultOk) Shown().setKeyRecord(key, working);
        Page().RefreshKeyCaptions();
        lastRecord_ = working;
        return result;
    }

    // A step that never comes true must not leave the test in the window's loop for ever:
    // after 20 s every menu and dialog is closed (and the test fails on what it awaited).
    void Guard() {
        guard_ = std::make_unique<QTimer>();
        guard_->setSingleShot(true);
        QObject::connect(guard_.get(), &QTimer::timeout, [this] {
            ADD_FAILURE() << "the window was still open after 20 s; events "
                          << Window()->Editor().list().size() << " shown "
                          << Manager().EventList()->count() << " recording "
                          << Window()->Editor().recording();
            while (QWidget* popup = QApplication::activePopupWidget()) popup->close();
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible()) d->reject();
        });
        guard_->start(20000);
    }

    // Steps: the item clicked, then the condition awaited.
    void ClickThen(Steps& steps, std::string_view item, std::function<bool()> until) {
        steps.Then([] { return true; }, [this, item] { Click(item); });
        steps.Then(std::move(until), [] {});
    }

    // Steps: the message box is up; its item `answer` is clicked.
    void AnswerMessageBox(Steps& steps, std::string_view answer) {
        steps.Then(
            [this] {
                ui::TFormHint* box = Manager().MessageBox();
                return box->IsShowingBox() && box->isVisible() && x_->isViewable(box->winId()) &&
                       box->Skin();
            },
            [this, answer] { ClickOn(*x_, Manager().MessageBox()->Skin(), answer); });
        steps.Then([this] { return !Manager().MessageBox()->IsShowingBox(); }, [] {});
    }

    // Steps: the file dialog is up; `path` is typed into it and accepted.
    void AnswerFileDialog(Steps& steps, const std::string& path) {
        steps.Then(
            [] {
                auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
                return d && d->isVisible();
            },
            [path] {
                auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
                auto* name = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                ASSERT_NE(name, nullptr);
                name->setText(QString::fromStdString(path));
                QTest::keyClick(name, Qt::Key_Return);
            });
        steps.Then(
            [] { return qobject_cast<QFileDialog*>(QApplication::activeModalWidget()) == nullptr; },
            [] {});
    }

    // Steps in the macro selection: "Build" chosen from the window's list of macros, "until
    // release" clicked; `then` once it shows checked.
    void ChooseBuildUntilRelease(Steps& steps, std::function<void()> then) {
        steps.Then([this] { return WindowUp(); }, [this] { Click(select::kMacroSelect); });
        steps.Then([] { return OpenMenu() != nullptr; },
                   [this] {
                       QAction* build = ItemWithText(*OpenMenu(), QStringLiteral("Build"));
                       ASSERT_NE(build, nullptr);
                       ClickMenuItem(*x_, *OpenMenu(), build);
                   });
        steps.Then([this] { return !OpenMenu() && Store().selected() == 1; },
                   [this] { Click(select::kRepeatBreak); });
        steps.Then([this] { return IsButtonChecked(Window()->Skin(), select::kRepeatBreak); },
                   std::move(then));
    }

    MacroRecord lastRecord_;
    std::unique_ptr<QTimer> guard_;
};

// Record with XTest keys, edit a delay, SAVE in the manager: the key (G1) holds the macro and
// shows its name; SAVE of the main window brings it into the keyboard.
TEST_F(MacroManagerE2eTest, RecordsEditsAndGivesTheMacroToAKey) {
    const QAction* action = form_->KeyActionMenu()->FindAction("MacroManagement");
    ASSERT_NE(action, nullptr);
    const QString menuText = action->text();
    // Gaps the X server puts between the events, in its own time stamps.
    const unsigned long gapA = 130, gapAB = 80, gapB = 60;
    long injected[3] = {};
    std::thread typist;
    Steps steps;
    steps.Then([] { return OpenMenu() != nullptr; },
               [&] {
                   QAction* choice = ItemWithText(*OpenMenu(), menuText);
                   ASSERT_NE(choice, nullptr);
                   ClickMenuItem(*x_, *OpenMenu(), choice);
               });
    steps.Then([&] { return WindowUp(); },
               [&] {
                   // Opened on a key without a macro: nothing selected, the default options.
                   EXPECT_EQ(Store().selected(), -1);
                   EXPECT_TRUE(x_->keyboardGrabbable())
                       << "the manager grabs only while it records";
                   Click(items::kNew);
               });
    steps.Then([&] { return Store().count() == 1 && Manager().NameEdit()->hasFocus(); },
               [&] {
                   QTest::keyClicks(Manager().NameEdit(), QStringLiteral("Fire"));
                   QTest::keyClick(Manager().NameEdit(), Qt::Key_Return);
               });
    steps.Then([&] { return Store().entry(0) == u"Fire"; }, [&] { Click(items::kStartRecord); });
    steps.Then([&] { return Window()->Editor().recording() && !x_->keyboardGrabbable(); },
               [&] {
                   // Typed from a thread of its own with its own connection, as a user types
                   // while the program runs: each event once the server has handled the one
                   // before it, the gaps measured on this side as the injected ones.
                   typist = std::thread([&injected, pauses = std::array{gapA, gapAB, gapB}] {
                       XSession keys;
                       const std::pair<const char*, bool> events[] = {
                           {"a", true}, {"a", false}, {"b", true}, {"b", false}};
                       auto last = std::chrono::steady_clock::now();
                       for (std::size_t i = 0; i < 4; ++i) {
                           if (i > 0)
                               std::this_thread::sleep_until(
                                   last + std::chrono::milliseconds(pauses[i - 1]));
                           const auto now = std::chrono::steady_clock::now();
                           keys.keyEvent(events[i].first, events[i].second);
                           if (i > 0)
                               injected[i - 1] =
                                   std::chrono::duration_cast<std::chrono::milliseconds>(now - last)
                                       .count();
                           last = now;
                       }
                   });
               });
    steps.Then([&] { return Window()->Editor().list().size() == 7; },
               [&] {
                   typist.join();
                   Click(items::kStartRecord);
               });
    // One click on START/STOP ends the recording: the window holds the keyboard grab, which
    // makes Qt call it inactive, and still takes the click.
    steps.Then(
        [&] { return !Window()->Editor().recording() && x_->keyboardGrabbable(); },
        [&] {
            const MacroEventList& list = Window()->Editor().list();
            ASSERT_EQ(list.size(), 7);
            const Words keys = {list.at(0).word, list.at(2).word, list.at(4).word, list.at(6).word};
            EXPECT_EQ(keys, Words({0x0004, 0x4004, 0x0005, 0x4005}));
            for (int i = 0; i < 3; ++i) {
                const int recorded = list.at(1 + 2 * i).word & 0x3FFF;
                EXPECT_EQ(list.at(1 + 2 * i).kind, MacroEntryKind::kDelay);
                EXPECT_LE(std::abs(recorded - int(injected[i])), kGapToleranceMs)
                    << "gap " << i << ": recorded " << recorded << " ms, injected " << injected[i]
                    << " ms";
            }
            // The list shows the events with their names; the first delay is edited
            // in the delay editor (a double click on it, 250 typed, Enter).
            EXPECT_EQ(Manager().EventList()->item(0)->text(), "A");
            QListWidget* events = Manager().EventList();
            QTest::mouseDClick(events->viewport(), Qt::LeftButton, {},
                               events->visualItemRect(events->item(1)).center());
        });
    steps.Then([&] { return Manager().DelayEditor()->isVisible(); },
               [&] {
                   QLineEdit* delay = Manager().DelayEditor();
                   delay->selectAll();
                   QTest::keyClicks(delay, QStringLiteral("250"));
                   QTest::keyClick(delay, Qt::Key_Return);
               });
    steps.Then([&] { return Window()->Editor().list().at(1).word == 0xC0FA; },
               [&] { Click(items::kOk); });
    steps.Start();
    Guard();
    ClickOn(*x_, Page().Skin(), names::assignment::kMacroButtons[0]);
    const bool done = WaitUntil([&] { return steps.Done() && !Window()->IsOpen(); });
    if (typist.joinable()) typist.join();
    ASSERT_TRUE(done);
    FlushEvents();
    EXPECT_TRUE(x_->keyboardGrabbable());

    const MacroRecord key = Shown().keyRecord(0);
    const KeyAction a = key.action();
    EXPECT_EQ(a.actionClass(), 8);
    EXPECT_EQ(a.label(), 7);
    EXPECT_EQ(a.mode(), 1);  // played once
    const Words words = WordsOf(a);
    ASSERT_EQ(words.size(), 7u);
    EXPECT_EQ(words[1], 0xC0FA);
    EXPECT_EQ(words[0], 0x0004);
    EXPECT_EQ(words[6], 0x4005);
    EXPECT_EQ(MacroName(key), u"Fire");
    EXPECT_EQ(KeyCaption(0), "Fire");
    // SAVE in the manager wrote the store file.
    EXPECT_EQ(StoredNames(form_->ConfigFolder()), std::vector<std::u16string>{u"Fire"});

    // SAVE of the main window: the keyboard holds the macro byte for byte.
    emulator::KeyboardEmulator& emulated = *form_->Emulator();
    ClickOn(*x_, form_->MainSkin(), names::main_window::kApply);
    ASSERT_TRUE(
        WaitUntil([&] { return emulated.memory().action(0).bytes == Shown().keyAction(0).bytes; }));
    EXPECT_EQ(WordsOf(emulated.memory().action(0)), words);
}

// New twice makes one unnamed macro, named New-00001 by SAVE; a name another macro carries
// turns the name edit fuchsia; Delete asks first and acts only on OK; Cancel writes nothing.
TEST_F(MacroManagerE2eTest, NewNamesTheClashAndDelete) {
    ASSERT_NO_FATAL_FAILURE(StoreMacro(u"Fire", {0x0004, 0x4004}));
    ASSERT_NO_FATAL_FAILURE(StoreMacro(u"Build", {0x0005, 0x4005}));
    const QColor fuchsia(0xFF, 0x00, 0xFF);
    Steps steps;
    steps.Then([&] { return WindowUp(); }, [&] { Click(items::kNew); });
    steps.Then([&] { return StoredCount() == 3; }, [&] { Click(items::kNew); });
    steps.Then([&] { return Manager().NameEdit()->hasFocus(); },
               [&] {
                   EXPECT_EQ(StoredCount(), 3) << "a second New makes no second unnamed macro";
                   EXPECT_EQ(Store().entry(Store().selected()), u"");
                   QLineEdit* name = Manager().NameEdit();
                   QTest::keyClicks(name, QStringLiteral("Fire"));
                   EXPECT_TRUE(Manager().NameEditClashes());
                   EXPECT_EQ(name->palette().color(QPalette::Text), fuchsia);
                   QTest::keyClick(name, Qt::Key_Backspace);
                   EXPECT_FALSE(Manager().NameEditClashes());
                   EXPECT_NE(name->palette().color(QPalette::Text), fuchsia);
                   name->clear();
               });
    steps.Then([] { return true; }, [&] { Click(items::kOk); });
    EXPECT_EQ(RunWindow(steps, kMacroWindowManager, 1), TFormSetup::kResultOk);
    EXPECT_EQ(StoredNames(form_->ConfigFolder()),
              (std::vector<std::u16string>{u"Fire", u"Build", u"New-00001"}));
    EXPECT_EQ(MacroName(Shown().keyRecord(1)), u"New-00001");
    EXPECT_TRUE(x_->keyboardGrabbable());

    // Delete: Cancel in the message box keeps the macro, OK removes it; the manager's Cancel
    // then leaves the file as it was.
    Steps del;
    del.Then([&] { return WindowUp(); },
             [&] {
                 // Opened on key 1, whose macro is New-00001.
                 EXPECT_EQ(Store().entry(Store().selected()), u"New-00001");
                 const QPoint row = RowCentre(Manager().MacroList(), 0);
                 x_->click(row.x(), row.y());
             });
    del.Then([&] { return Store().selected() == 0; }, [&] { Click(items::kDelete); });
    AnswerMessageBox(del, names::message_box::kCancel);
    del.Then([&] { return StoredCount() == 3; }, [&] { Click(items::kDelete); });
    AnswerMessageBox(del, names::message_box::kOk);
    del.Then(
        [&] { return StoredCount() == 2; },
        [&] {
            EXPECT_EQ(Store().entries(), (std::vector<std::u16string>{u"Build", u"New-00001"}));
            EXPECT_EQ(Store().selected(), 0);
            Click(items::kCancel);
        });
    const MacroRecord before = Shown().keyRecord(1);
    EXPECT_EQ(RunWindow(del, kMacroWindowManager, 1), TFormSetup::kResultCancel);
    EXPECT_EQ(StoredNames(form_->ConfigFolder()),
              (std::vector<std::u16string>{u"Fire", u"Build", u"New-00001"}));
    EXPECT_EQ(Shown().keyRecord(1).bytes, before.bytes);
}

// A macro exported and imported again in the same store comes back as "name#1".
TEST_F(MacroManagerE2eTest, ExportThenImportAddsTheMacroWithANumber) {
    ASSERT_NO_FATAL_FAILURE(StoreMacro(u"Fire", {0x0004, 0xC014, 0x4004}));
    const std::string file = config_.file("fire.macro");
    Steps steps;
    steps.Then([&] { return WindowUp(); },
               [&] {
                   const QPoint row = RowCentre(Manager().MacroList(), 0);
                   x_->click(row.x(), row.y());
               });
    steps.Then([&] { return Store().selected() == 0; }, [&] { Click(items::kExport); });
    AnswerFileDialog(steps, file);
    steps.Then([&] { return FileExists(file); }, [&] { Click(items::kImport); });
    AnswerFileDialog(steps, file);
    steps.Then([&] { return StoredCount() == 2; },
               [&] {
                   EXPECT_EQ(Store().entries(), (std::vector<std::u16string>{u"Fire", u"Fire#1"}));
                   EXPECT_EQ(Store().selected(), 1);
                   EXPECT_EQ(Window()->Editor().list().size(), 3);
                   Click(items::kOk);
               });
    EXPECT_EQ(RunWindow(steps, kMacroWindowManager, 2), TFormSetup::kResultOk);
    EXPECT_EQ(StoredNames(form_->ConfigFolder()),
              (std::vector<std::u16string>{u"Fire", u"Fire#1"}));
    EXPECT_EQ(MacroName(Shown().keyRecord(2)), u"Fire#1");
    EXPECT_EQ(WordsOf(Shown().keyAction(2)), Words({0x0004, 0xC014, 0x4004}));
}

// Which button of a radio group shows checked: its index, -1 for none, -2 for several.
int CheckedIndex(TSkin* skin, std::initializer_list<std::string_view> group) {
    int found = -1;
    int i = 0;
    for (std::string_view name : group) {
        if (IsButtonChecked(skin, name)) found = found == -1 ? i : -2;
        ++i;
    }
    return found;
}

// The option radio groups of the manager and of the selection each show exactly the chosen
// option, whichever button of the group it is: the window shows every option of the record
// after each click, and showing one group's buttons in turn must not uncheck the chosen one.
TEST_F(MacroManagerE2eTest, EachRadioGroupShowsTheChosenOption) {
    ASSERT_NO_FATAL_FAILURE(StoreMacro(u"Fire", {0x0004, 0x4004}));
    using Group = std::initializer_list<std::string_view>;
    const Group delays{items::kDelayOn, items::kDelayOff, items::kDelayFixed};
    const Group sides{items::kRecordBefore, items::kRecordAfter};
    const Group loops{items::kLoopTimes, items::kLoopUntilPress, items::kLoopUntilRelease};
    const Group* groups[] = {&delays, &sides, &loops};
    // The choice of each group the window should show; -1 until first looked at.
    std::array<int, 3> expected{-1, -1, -1};
    std::string waitingFor = "the window";
    Steps steps;
    // The options belong to a macro: the stored one is chosen first.
    steps.Then([&] { return WindowUp(); },
               [&] {
                   const QPoint row = RowCentre(Manager().MacroList(), 0);
                   x_->click(row.x(), row.y());
               });
    steps.Then([&] { return Store().selected() == 0; },
               [&] {
                   for (std::size_t g = 0; g < 3; ++g) {
                       expected[g] = CheckedIndex(Window()->Skin(), *groups[g]);
                       EXPECT_GE(expected[g], 0) << "group " << g << " on opening";
                   }
               });
    // Every button of every group in turn, the first again last.
    for (std::size_t g = 0; g < 3; ++g) {
        const int count = int(groups[g]->size());
        for (int k = 0; k <= count; ++k) {
            const int pick = k % count;
            const std::string_view name = *(groups[g]->begin() + pick);
            steps.Then([] { return true; },
                       [&, name] {
                           waitingFor = std::string(name) + " checked";
                           Click(name);
                       });
            steps.Then([&, g, pick] { return CheckedIndex(Window()->Skin(), *groups[g]) == pick; },
                       [&, g, pick] {
                           expected[g] = pick;
                           for (std::size_t o = 0; o < 3; ++o)
                               EXPECT_EQ(CheckedIndex(Window()->Skin(), *groups[o]), expected[o])
                                   << "group " << o << " after button " << pick << " of group "
                                   << g;
                       });
        }
    }
    steps.Then([] { return true; },
               [&] {
                   EXPECT_EQ(Window()->Editor().playbackMode(), PlaybackMode::kRepeatTimes);
                   EXPECT_EQ(Window()->Editor().delayRecording(), DelayRecording::kMeasured);
                   waitingFor.clear();
                   Click(items::kCancel);
               });
    EXPECT_EQ(RunWindow(steps, kMacroWindowManager, 1), TFormSetup::kResultCancel);
    EXPECT_EQ(waitingFor, "") << "never came";

    const Group repeats{select::kRepeatTimes, select::kRepeatAlways, select::kRepeatBreak};
    Steps pick;
    pick.Then([&] { return WindowUp(); },
              [&] { EXPECT_GE(CheckedIndex(Window()->Skin(), repeats), 0); });
    for (int k = 0; k <= 3; ++k) {
        const std::string_view name = *(repeats.begin() + k % 3);
        pick.Then([] { return true; }, [&, name] { Click(name); });
        pick.Then([&, k] { return CheckedIndex(Window()->Skin(), repeats) == k % 3; }, [] {});
    }
    pick.Then([] { return true; }, [&] { Click(select::kCancel); });
    EXPECT_EQ(RunWindow(pick, kMacroWindowSelect, 1), TFormSetup::kResultCancel);
}

// The macro selection: nothing to choose from opens nothing; otherwise the chosen macro and
// playback go to the key, and the store file is not written.
TEST_F(MacroManagerE2eTest, TheMacroSelection) {
    Store().LoadStore(false);
    ASSERT_EQ(Store().count(), 0);
    MacroRecord record = Shown().keyRecord(3);
    const MacroRecord before = record;
    EXPECT_EQ(Window()->RunMacroWindow(kSelectSkin, kMacroWindowSelect, record),
              TFormSetup::kResultCancel);
    EXPECT_EQ(record.bytes, before.bytes);
    EXPECT_FALSE(Window()->isVisible());
    EXPECT_TRUE(x_->keyboardGrabbable());

    ASSERT_NO_FATAL_FAILURE(StoreMacro(u"Fire", {0x0004, 0x4004}));
    ASSERT_NO_FATAL_FAILURE(StoreMacro(u"Build", {0x0005, 0xC00A, 0x4005}));
    const std::string storeFile = Store().path();
    const auto fileBefore = ReadFileBytes(storeFile);
    Steps steps;
    ChooseBuildUntilRelease(steps, [&] { Click(select::kOk); });
    EXPECT_EQ(RunWindow(steps, kMacroWindowSelect, 3), TFormSetup::kResultOk);
    const KeyAction a = Shown().keyAction(3);
    EXPECT_EQ(a.actionClass(), 8);
    EXPECT_EQ(a.mode(), 0) << "played while the key is held";
    EXPECT_EQ(WordsOf(a), Words({0x0005, 0xC00A, 0x4005}));
    EXPECT_EQ(MacroName(Shown().keyRecord(3)), u"Build");
    EXPECT_EQ(Shown().keyRecord(3).bytes[MacroRecord::kUntilReleaseMode], 1);
    EXPECT_EQ(KeyCaption(3), "Build");
    EXPECT_EQ(ReadFileBytes(storeFile), fileBefore) << "the selection writes no store";
}

// The README's pictures of the macro selection, in English and Simplified Chinese (the key
// action menu does not offer the selection, so the program alone never shows it): a macro
// chosen from the window's list and "until release" clicked, as a user does. Taken only when
// $Z472_SCREENSHOT_DIR is set (scripts/macro-window-screenshots).
TEST_F(MacroManagerE2eTest, MacroSelectionPictures) {
    if (test::ScreenshotFolder().isEmpty()) GTEST_SKIP() << "no $Z472_SCREENSHOT_DIR";
    ASSERT_NO_FATAL_FAILURE(StoreMacro(u"Fire", {0x0004, 0x4004}));
    ASSERT_NO_FATAL_FAILURE(StoreMacro(u"Build", {0x0005, 0xC00A, 0x4005}));
    const struct {
        int language;
        const char* picture;
    } shots[] = {{0, "macro-select"}, {1, "macro-select-zh_CN"}};
    for (const auto& shot : shots) {
        form_->ChangeLanguage(shot.language);
        Steps steps;
        ChooseBuildUntilRelease(steps, [&] {
            EXPECT_TRUE(test::SaveWindowPicture(Window(), shot.picture));
            Click(select::kCancel);
        });
        EXPECT_EQ(RunWindow(steps, kMacroWindowSelect, 3), TFormSetup::kResultCancel);
    }
}

// Every way out of a running recording leaves the keyboard free; an end of the program (the
// SIGTERM handler's EndFromSignal) while the manager records with its message box open ends
// the program cleanly.
TEST_F(MacroManagerE2eTest, EveryWayOutOfARecordingFreesTheKeyboard) {
    ASSERT_NO_FATAL_FAILURE(StoreMacro(u"Fire", {0x0004, 0x4004}));
    enum class Way { kOk, kCancel, kExit, kWindowManager, kEveryDialogRejected };
    const struct {
        const char* what;
        Way way;
        int result;
    } ways[] = {
        {"SAVE", Way::kOk, TFormSetup::kResultCancel},  // SAVE is off while recording
        {"Cancel", Way::kCancel, TFormSetup::kResultCancel},
        {"Exit", Way::kExit, TFormSetup::kResultCancel},
        {"window manager's close", Way::kWindowManager, TFormSetup::kResultCancel},
        {"every dialog rejected", Way::kEveryDialogRejected, TFormSetup::kResultCancel},
    };
    for (const auto& w : ways) {
        SCOPED_TRACE(w.what);
        Steps steps;
        steps.Then([&] { return WindowUp(); },
                   [&] {
                       const QPoint row = RowCentre(Manager().MacroList(), 0);
                       x_->click(row.x(), row.y());
                   });
        steps.Then([&] { return Store().selected() == 0; }, [&] { Click(items::kStartRecord); });
        steps.Then([&] { return Window()->Editor().recording() && !x_->keyboardGrabbable(); },
                   [&] {
                       x_->tapKey("q");
                       switch (w.way) {
                           case Way::kOk:
                               // Disabled while recording: the click does nothing, Cancel
                               // ends the window.
                               Click(items::kOk);
                               Click(items::kCancel);
                               break;
                           case Way::kCancel:
                               Click(items::kCancel);
                               break;
                           case Way::kExit:
                               Click(items::kExit);
                               break;
                           case Way::kWindowManager:
                               x_->requestClose(Window()->winId());
                               break;
                           case Way::kEveryDialogRejected:
                               for (QWidget* d : QApplication::topLevelWidgets())
                                   if (auto* dialog = qobject_cast<QDialog*>(d);
                                       dialog && dialog->isVisible())
                                       dialog->reject();
                               break;
                       }
                   });
        EXPECT_EQ(RunWindow(steps, kMacroWindowManager, 0), w.result);
        EXPECT_FALSE(Window()->Editor().recording());
        EXPECT_TRUE(WaitUntil([&] { return x_->keyboardGrabbable(); }, 5000));
    }

    // The program asked to end (as SIGTERM asks it) while the manager records and shows its
    // "delete all" question: everything closes, the keyboard is free, the program ends.
    const auto storeBefore = ReadFileBytes(Store().path());
    Steps end;
    end.Then([&] { return WindowUp(); },
             [&] {
                 const QPoint row = RowCentre(Manager().MacroList(), 0);
                 x_->click(row.x(), row.y());
             });
    end.Then([&] { return Store().selected() == 0; }, [&] { Click(items::kItemDeleteAll); });
    end.Then([&] { return Manager().MessageBox()->IsShowingBox(); },
             [&] { form_->EndFromSignal(); });
    EXPECT_EQ(RunWindow(end, kMacroWindowManager, 0), TFormSetup::kResultCancel);
    EXPECT_TRUE(WaitUntil([&] { return form_->EndRequested() && !form_->isVisible(); }));
    EXPECT_TRUE(x_->keyboardGrabbable());
    EXPECT_EQ(ReadFileBytes(Store().path()), storeBefore) << "an end without SAVE writes nothing";
}

}  // namespace
}  // namespace z472::e2e
