// The launch-program and send-string editor over the main window of the emulated keyboard
// (offscreen): how it closes and what it answers, its captions, the file dialog behind
// "browser", Enter and Escape in the edit, the edit's length limit, the open-dialog count
// and the skin's lifetime.
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "../core/test_util.h"
#include "device/class_device_4172.h"
#include "editors/text_entry_dialog.h"
#include "shell/main_form.h"
#include "shell_test_util.h"
#include "skin/skin.h"
#include "skin/skin_button.h"
#include "skin/skin_image.h"
#include "skin/ui_helpers.h"

namespace z472::editors {
namespace {

using test::TempDir;
using test::WaitFor;

constexpr int kStartWaitMs = 10000;
// How long a script may leave the editor open before the test closes it as a failure.
constexpr int kGuardMs = 15000;
constexpr int kAbandoned = 99;

const std::string kLaunchSkin = "skin_lanuch_program.ini";
const std::string kStringSkin = "skin_send_string.ini";

// What the assignment page passes besides the skin and the text: the menu item's caption as
// the title, the prompt and the note.
constexpr int kTextLaunchTitle = 76;
constexpr int kTextLaunchPrompt = 169;
constexpr int kTextStringTitle = 101;
constexpr int kTextStringPrompt = 170;
constexpr int kTextNote = 178;

class TextEntryDialogTest : public ::testing::Test {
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
        ASSERT_TRUE(WaitFor(
            [&] { return form_->isVisible() && form_->Registry()->GetKeyboard()->DataLoaded; },
            kStartWaitMs));
        editor_ = form_->TextEditor();
        ASSERT_NE(editor_, nullptr);
    }

    // Opens the editor with `skin` and `text` and, once it is up and active, runs `script`,
    // which drives it and normally closes it. An editor still open long after is closed
    // with kAbandoned, so a fault cannot hang the test.
    int Run(const std::string& skin, const std::u16string& text,
            const std::function<void(TFormEdit&)>& script, int titleId = kTextLaunchTitle,
            int promptId = kTextLaunchPrompt) {
        QObject scope;  // cancels the script when the editor never came up
        TFormEdit* editor = editor_;
        QTimer::singleShot(0, &scope, [editor, &script] {
            if (!WaitFor([&] { return editor->IsRunning() && editor->isActiveWindow(); })) {
                ADD_FAILURE() << "the editor did not come up";
                return;
            }
            script(*editor);
        });
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [editor] {
            if (!editor->IsRunning()) return;
            ADD_FAILURE() << "the editor was left open";
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible()) d->reject();
            editor->done(kAbandoned);
        });
        guard.start(kGuardMs);
        return editor_->RunTextEntry(skin, text, form_->GetText(titleId), form_->GetText(promptId),
                                     form_->GetText(kTextNote));
    }

    TempDir config_;
    TempDir runtime_;
    std::unique_ptr<shell::TForm1> form_;
    TFormEdit* editor_ = nullptr;
};

void Click(TFormEdit& editor, std::string_view item) {
    test::ClickSkinItem(&editor, editor.Skin()->ImageControl, editor.Skin(), item);
}

// A right click on the editor's picture at the middle of `item` (which takes no input).
void RightClick(TFormEdit& editor, std::string_view item) {
    const TSkinButton* b = FindButton(editor.Skin(), item);
    ASSERT_NE(b, nullptr);
    TSkinImage* image = editor.Skin()->ImageControl;
    const QPoint local =
        image->mapTo(&editor, QPoint((b->Main.Rect.left + b->Main.Rect.right) / 2,
                                     (b->Main.Rect.top + b->Main.Rect.bottom) / 2));
    const QPoint global = editor.mapToGlobal(local);
    qt_handleMouseEvent(editor.windowHandle(), local, global, Qt::RightButton, Qt::RightButton,
                        QEvent::MouseButtonPress, Qt::NoModifier, 5000);
    qt_handleMouseEvent(editor.windowHandle(), local, global, Qt::NoButton, Qt::RightButton,
                        QEvent::MouseButtonRelease, Qt::NoModifier, 5001);
}

QFileDialog* VisibleFileDialog() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible()) return d;
    return nullptr;
}

// Runs `answer` on the next file dialog once it is shown (from the event loop, since the
// click that opens it only returns when it has closed); `answered` tells whether it came.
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

// Chooses `path` in the dialog as a user does: typed into the name field, then Enter. (The
// field must have the focus: a file selected in the list stays chosen over a typed name
// that was not typed there.)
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

// Clicks "browser"; the click returns when the file dialog has closed, and the editor is
// the active window again before the next click can reach it.
void Browse(TFormEdit& editor) {
    Click(editor, "browser");
    EXPECT_TRUE(WaitFor([&] { return editor.isActiveWindow(); }));
}

// Moves the cursor to the end of the edit, where the next typing goes (the editor opens with
// its text selected, so typing would replace it).
void TypeAtEnd(TFormEdit& editor, const char* text) {
    QTest::keyClick(editor.Edit(), Qt::Key_End);
    QTest::keyClicks(editor.Edit(), QString::fromUtf8(text));
}

QString Text(const std::u16string& text) {
    return QString::fromStdU16String(text);
}

TEST_F(TextEntryDialogTest, ButtonsKeysAndTheWindowManagerClose) {
    struct Case {
        const char* what;
        const std::string& skin;
        std::function<void(TFormEdit&)> close;
        int expected;
    };
    const Case cases[] = {
        {"Ok on the launch skin", kLaunchSkin, [](TFormEdit& e) { Click(e, "Ok"); }, 1},
        {"Ok on the string skin", kStringSkin, [](TFormEdit& e) { Click(e, "Ok"); }, 1},
        {"Cancel", kLaunchSkin, [](TFormEdit& e) { Click(e, "Cancel"); }, 2},
        {"Exit", kStringSkin, [](TFormEdit& e) { Click(e, "Exit"); }, 2},
        {"Escape outside the edit", kLaunchSkin,
         [](TFormEdit& e) { QTest::keyClick(&e, Qt::Key_Escape); }, 2},
        {"the window manager's close", kStringSkin, [](TFormEdit& e) { e.windowHandle()->close(); },
         2},
    };
    for (const Case& c : cases) {
        const int result = Run(c.skin, u"old", [&](TFormEdit& e) {
            TypeAtEnd(e, " and new");
            c.close(e);
        });
        EXPECT_EQ(result, c.expected) << c.what;
        EXPECT_FALSE(editor_->isVisible()) << c.what;
        // The caller reads the edit after OK; it holds what was typed.
        if (c.expected == 1) {
            EXPECT_EQ(editor_->EnteredText(), u"old and new") << c.what;
        }
    }
}

TEST_F(TextEntryDialogTest, CaptionsButtonTextsAndTheEditOverItsItem) {
    struct Case {
        const std::string& skin;
        int titleId;
        int promptId;
        std::u16string opening;
    };
    const Case cases[] = {
        {kLaunchSkin, kTextLaunchTitle, kTextLaunchPrompt, u"/opt/games/arena/launcher ü€中"},
        {kStringSkin, kTextStringTitle, kTextStringPrompt, u"gg, well played! ü€中"},
    };
    const std::u16string note = form_->GetText(kTextNote);
    ASSERT_FALSE(note.empty());
    for (const Case& c : cases) {
        const std::string& skin = c.skin;
        const std::u16string& opening = c.opening;
        const std::u16string title = form_->GetText(c.titleId);
        const std::u16string prompt = form_->GetText(c.promptId);
        ASSERT_FALSE(title.empty());
        ASSERT_FALSE(prompt.empty());
        const int result = Run(
            skin, opening,
            [&](TFormEdit& e) {
                TSkin* s = e.Skin();
                auto caption = [&](std::string_view name) {
                    const TSkinButton* b = FindButton(s, name);
                    return b ? b->Caption : QStringLiteral("<missing>");
                };
                EXPECT_EQ(caption("Caption Title"), Text(title)) << skin;
                EXPECT_EQ(caption("Hint Caption"), Text(prompt)) << skin;
                EXPECT_EQ(caption("Hint1 Caption"), Text(note)) << skin;
                EXPECT_EQ(caption("Ok"), form_->Text(80)) << skin;
                EXPECT_EQ(caption("Cancel"), form_->Text(82)) << skin;
                EXPECT_EQ(FindButton(s, "Caption Title")->Fonts[0].Size, 16);
                EXPECT_EQ(FindButton(s, "Hint Caption")->Fonts[0].Size, 12);
                EXPECT_EQ(FindButton(s, "Hint1 Caption")->Fonts[0].Size, 8);
                EXPECT_EQ(FindButton(s, "browser") != nullptr, skin == kLaunchSkin);

                // The edit lies inside its item, shows the caller's text and has the focus.
                QLineEdit* edit = e.Edit();
                ASSERT_TRUE(edit->isVisible());
                const TSkinButton* area = FindButton(s, "Gaming path to executeable");
                const QRect itemRect(area->Main.Rect.left, area->Main.Rect.top,
                                     area->Main.Rect.width(), area->Main.Rect.height());
                EXPECT_TRUE(itemRect.contains(edit->geometry())) << skin;
                EXPECT_EQ(edit->text(), Text(opening));
                EXPECT_EQ(edit->maxLength(), kTextEntryMaxChars);
                EXPECT_TRUE(WaitFor([&] { return edit->hasFocus(); })) << skin;

                // Centred over the main window.
                const QPoint middle = e.geometry().center();
                EXPECT_LE(std::abs(middle.x() - form_->geometry().center().x()), 1) << skin;
                EXPECT_LE(std::abs(middle.y() - form_->geometry().center().y()), 1) << skin;

                // The editor over the main window, kept for a look when asked for.
                if (std::getenv("Z472_EDITOR_SHOTS")) {
                    QImage picture = form_->grab().toImage();
                    QPainter painter(&picture);
                    const QPoint at = e.geometry().topLeft() - form_->geometry().topLeft();
                    if (!e.mask().isEmpty()) painter.setClipRegion(e.mask().translated(at));
                    painter.drawPixmap(at, e.grab());
                    painter.end();
                    picture.save(QString::fromUtf8(std::getenv("Z472_EDITOR_SHOTS")) + "/" +
                                 QString::fromStdString(skin) + ".png");
                }
                Click(e, "Cancel");
            },
            c.titleId, c.promptId);
        EXPECT_EQ(result, 2);
    }
}

TEST_F(TextEntryDialogTest, BrowserPutsTheChosenFilesFullPathInTheEdit) {
    TempDir games;
    const std::string program = games.file("arena launcher");
    test::WriteText(program, "#!/bin/sh\n");
    const std::string other = games.file("other.exe");
    test::WriteText(other, "MZ");

    QStringList filters;
    QString selectedFilter;
    QString startFolder;
    QStringList preselected;
    bool answered = false;
    const int result =
        Run(kLaunchSkin, QString::fromStdString(other).toStdU16String(), [&](TFormEdit& e) {
            OnFileDialog(
                [&](QFileDialog* d) {
                    filters = d->nameFilters();
                    selectedFilter = d->selectedNameFilter();
                    startFolder = d->directory().absolutePath();
                    preselected = d->selectedFiles();
                    ChooseFile(d, QString::fromStdString(program));
                },
                &answered);
            Browse(e);
            EXPECT_TRUE(e.IsRunning());
            Click(e, "Ok");
        });
    ASSERT_TRUE(answered);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(editor_->EnteredText(), QString::fromStdString(program).toStdU16String());
    EXPECT_TRUE(filters.contains(QStringLiteral("EXE (*.exe)"))) << filters.join(';').toStdString();
    EXPECT_EQ(selectedFilter, QStringLiteral("All files (*)"));
    EXPECT_EQ(startFolder, QDir(QString::fromStdString(games.folder())).absolutePath());
    EXPECT_EQ(preselected, QStringList{QString::fromStdString(other)});
}

TEST_F(TextEntryDialogTest, TheFileDialogStartsWhereTheEditPoints) {
    TempDir games;
    std::filesystem::create_directory(games.file("sub"));
    test::WriteText(games.file("sub/game"), "x");
    const QString gamesFolder = QDir(QString::fromStdString(games.folder())).absolutePath();
    const QString subFolder = QString::fromStdString(games.file("sub"));
    struct Case {
        std::string editText;
        QString folder;
    };
    const Case cases[] = {
        {games.file("sub/game"), subFolder},
        {games.file("sub"), subFolder},
        {games.file("gone/away"), QDir::homePath()},
        {games.file("not there"), gamesFolder},
        {"", QDir::homePath()},
    };
    for (const Case& c : cases) {
        QString folder;
        bool answered = false;
        Run(kLaunchSkin, QString::fromStdString(c.editText).toStdU16String(), [&](TFormEdit& e) {
            OnFileDialog(
                [&](QFileDialog* d) {
                    folder = d->directory().absolutePath();
                    d->reject();
                },
                &answered);
            Browse(e);
            // A cancelled choice leaves the edit as it was.
            EXPECT_EQ(e.Edit()->text().toStdString(), c.editText);
            Click(e, "Cancel");
        });
        EXPECT_TRUE(answered) << c.editText;
        EXPECT_EQ(folder, c.folder) << c.editText;
    }
}

TEST_F(TextEntryDialogTest, AChosenPathTooLongForTheKeyLeavesTheEdit) {
    // A path of more than 520 characters, in folders of allowed name lengths.
    TempDir games;
    std::string path = games.folder().substr(0, games.folder().size() - 1);
    for (int i = 0; i < 3; ++i) {
        path += "/" + std::string(200, static_cast<char>('a' + i));
        std::filesystem::create_directory(path);
    }
    path += "/game";
    test::WriteText(path, "x");
    ASSERT_GT(path.size(), static_cast<size_t>(kTextEntryMaxChars));

    bool answered = false;
    const int result = Run(kLaunchSkin, u"/usr/bin/true", [&](TFormEdit& e) {
        OnFileDialog([&](QFileDialog* d) { ChooseFile(d, QString::fromStdString(path)); },
                     &answered);
        Browse(e);
        Click(e, "Ok");
    });
    EXPECT_TRUE(answered);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(editor_->EnteredText(), u"/usr/bin/true");
}

TEST_F(TextEntryDialogTest, AClosingEditorFirstClosesItsOpenFileDialog) {
    bool answered = false;
    bool fileDialogClosed = false;
    const int result = Run(kLaunchSkin, u"", [&](TFormEdit& e) {
        OnFileDialog(
            [&](QFileDialog* d) {
                const QPointer<QFileDialog> open(d);
                // The main window closing for good asks the editor to close.
                e.reject();
                fileDialogClosed = WaitFor([&] { return !open || !open->isVisible(); });
            },
            &answered);
        Click(e, "browser");
    });
    EXPECT_TRUE(answered);
    EXPECT_TRUE(fileDialogClosed);
    EXPECT_EQ(result, 2);
    EXPECT_FALSE(editor_->isVisible());
    EXPECT_EQ(VisibleFileDialog(), nullptr);
}

TEST_F(TextEntryDialogTest, EnterKeepsTheTypedTextAndEscapeRestoresTheOpeningText) {
    struct Case {
        const char* what;
        std::function<void(TFormEdit&)> act;
        std::u16string expected;
    };
    auto type = [](TFormEdit& e, const char* text) { TypeAtEnd(e, text); };
    const Case cases[] = {
        {"Enter",
         [&](TFormEdit& e) {
             type(e, " more");
             QTest::keyClick(e.Edit(), Qt::Key_Return);
         },
         u"start more"},
        {"keypad Enter",
         [&](TFormEdit& e) {
             type(e, " more");
             QTest::keyClick(e.Edit(), Qt::Key_Enter, Qt::KeypadModifier);
         },
         u"start more"},
        {"Escape",
         [&](TFormEdit& e) {
             type(e, " more");
             QTest::keyClick(e.Edit(), Qt::Key_Escape);
         },
         u"start"},
        {"Escape after Enter",
         [&](TFormEdit& e) {
             type(e, " more");
             QTest::keyClick(e.Edit(), Qt::Key_Return);
             type(e, " and more");
             QTest::keyClick(e.Edit(), Qt::Key_Escape);
         },
         u"start"},
        {"typing after Escape",
         [&](TFormEdit& e) {
             type(e, " more");
             QTest::keyClick(e.Edit(), Qt::Key_Escape);
             type(e, "!");
         },
         u"start!"},
        {"right click beside the edit",
         [&](TFormEdit& e) {
             type(e, " more");
             RightClick(e, "Hint Caption");
         },
         u"start"},
    };
    for (const Case& c : cases) {
        bool stillOpen = false;
        const int result = Run(kStringSkin, u"start", [&](TFormEdit& e) {
            c.act(e);
            QApplication::processEvents();
            stillOpen = e.IsRunning() && e.isVisible();
            Click(e, "Ok");
        });
        EXPECT_TRUE(stillOpen) << c.what;
        EXPECT_EQ(result, 1) << c.what;
        EXPECT_EQ(editor_->EnteredText(), c.expected) << c.what;
    }
}

TEST_F(TextEntryDialogTest, TheEditHoldsAtMost520UnitsAndNoHalfCharacter) {
    const QString smile = QString::fromUcs4(U"\U0001F600");
    struct Case {
        const char* what;
        QString pasted;
        QString kept;
    };
    const Case cases[] = {
        {"600 characters", QString(600, QLatin1Char('p')), QString(520, QLatin1Char('p'))},
        {"a pair across the limit", QString(519, QLatin1Char('p')) + smile + "tail",
         QString(519, QLatin1Char('p'))},
        {"a pair ending at the limit", QString(518, QLatin1Char('p')) + smile + "tail",
         QString(518, QLatin1Char('p')) + smile},
    };
    for (const Case& c : cases) {
        const int result = Run(kLaunchSkin, u"replaced", [&](TFormEdit& e) {
            QApplication::clipboard()->setText(c.pasted);
            QTest::keySequence(e.Edit(), QKeySequence::SelectAll);
            QTest::keySequence(e.Edit(), QKeySequence::Paste);
            Click(e, "Ok");
        });
        EXPECT_EQ(result, 1) << c.what;
        EXPECT_EQ(Text(editor_->EnteredText()), c.kept) << c.what;
    }

    // A pair that a paste in the middle would split at the limit goes as a whole.
    const int result = Run(kLaunchSkin, std::u16string(519, u'p'), [&](TFormEdit& e) {
        QApplication::clipboard()->setText(smile + "x");
        e.Edit()->setCursorPosition(0);
        QTest::keySequence(e.Edit(), QKeySequence::Paste);
        Click(e, "Ok");
    });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(editor_->EnteredText(), std::u16string(519, u'p'));

    // A caller's text longer than the key holds opens cut, without a half character.
    const std::u16string longText = std::u16string(519, u'q') + smile.toStdU16String();
    Run(kStringSkin, longText, [&](TFormEdit& e) {
        EXPECT_EQ(e.Edit()->text(), QString(519, QLatin1Char('q')));
        Click(e, "Cancel");
    });
}

TEST_F(TextEntryDialogTest, OpenDialogCountAndSkinLifetime) {
    ASSERT_FALSE(IsDialogOpen());
    const int imagesBefore = static_cast<int>(editor_->findChildren<TSkinImage*>().size());
    for (const std::string& skin : {kLaunchSkin, kStringSkin, kLaunchSkin}) {
        bool openWhileShown = false;
        const int result = Run(skin, u"x", [&](TFormEdit& e) {
            openWhileShown = IsDialogOpen();
            ASSERT_NE(e.Skin(), nullptr);
            // A second editor asked for meanwhile is refused and leaves this one as it is.
            TSkin* shown = e.Skin();
            EXPECT_EQ(e.RunTextEntry(kStringSkin, u"other", u"t", u"p", u"n"), 2);
            EXPECT_EQ(e.Skin(), shown);
            EXPECT_EQ(e.Edit()->text(), QStringLiteral("x"));
            EXPECT_TRUE(e.isVisible());
            Click(e, "Exit");
        });
        EXPECT_EQ(result, 2) << skin;
        EXPECT_TRUE(openWhileShown) << skin;
        EXPECT_FALSE(IsDialogOpen()) << skin;
        EXPECT_EQ(editor_->Skin(), nullptr) << skin;
        EXPECT_EQ(static_cast<int>(editor_->findChildren<TSkinImage*>().size()), imagesBefore)
            << skin;
    }

    // A skin that cannot be loaded answers 2 at once and shows nothing.
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(editor_->RunTextEntry("skin_not_there.ini", u"x", u"t", u"p", u"n"), 2);
    EXPECT_LT(timer.elapsed(), 2000);
    EXPECT_FALSE(editor_->isVisible());
    EXPECT_FALSE(IsDialogOpen());
    EXPECT_EQ(editor_->Skin(), nullptr);
}

}  // namespace
}  // namespace z472::editors
