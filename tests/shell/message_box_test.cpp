// The message and hint box with the painted skins: every way of closing it and its answer,
// the title of a box without one, the box centred over the main window also after the main
// window moved, a skin that is missing, and a box asked for while one is open.
#include <functional>
#include <string>

#include <QApplication>
#include <QElapsedTimer>
#include <QPointF>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include "../core/test_util.h"
#include "core/ui_texts.h"
#include "ui/message_box.h"
#include "shell_test_util.h"
#include "skin/names/message_names.h"
#include "skin/skin_image.h"
#include "skin/ui_helpers.h"

namespace z472::ui {
namespace {

namespace items = names::message_box;

using test::WaitFor;

class MessageBoxTest : public ::testing::Test {
protected:
    void SetUp() override {
        texts.ChooseTextLists("C");
        mainWindow.setWindowFlag(Qt::FramelessWindowHint);
        mainWindow.setGeometry(60, 40, 600, 400);
        mainWindow.show();
        ASSERT_TRUE(WaitFor([&] { return mainWindow.isVisible(); }));
    }

    MessageBoxContext context() {
        return {Z472_BUILT_SKINS,
                [this](int id) { return texts.GetText(id); },
                [this] { return mainWindow.frameGeometry(); },
                {}};
    }

    // Runs `act` once the box is up and active, noting what the box showed meanwhile.
    int show(const std::string& skinIni, std::function<void()> act,
             const std::u16string& title = u"Default") {
        QTimer::singleShot(0, [this, act] {
            // Whatever fails below, the box must not stay open and hang the test; a box
            // that the action did not close fails the test.
            struct CloseLeftOpen {
                MessageBoxTest& t;
                ~CloseLeftOpen() {
                    if (!t.box.isVisible()) return;
                    t.leftOpen = true;
                    t.box.done(99);
                }
            } closer{*this};
            ASSERT_TRUE(WaitFor([&] { return box.isVisible(); }));
            box.activateWindow();
            QApplication::setActiveWindow(&box);
            ASSERT_TRUE(WaitFor([&] { return box.isActiveWindow(); }));
            dialogOpen = IsDialogOpen();
            geometry = box.geometry();
            if (TSkin* skin = box.Skin()) {
                auto caption = [skin](std::string_view name) {
                    const TSkinButton* b = FindButton(skin, name);
                    return b ? b->Caption : QStringLiteral("<none>");
                };
                shownTitle = caption(items::kCaptionTitle);
                shownMessage = caption(items::kCaptionMessage);
                shownLine2 = caption(items::kCaptionMessage1);
                shownOk = caption(items::kOk);
                shownCancel = caption(items::kCancel);
            }
            act();
        });
        leftOpen = false;
        const int answer =
            box.ShowMessageBox(skinIni, texts.GetText(138), title, texts.GetText(139));
        EXPECT_FALSE(leftOpen) << "the box was still open after the action";
        return answer;
    }

    // A real click (press and release through the window system) on a skin item.
    std::function<void()> click(std::string_view name) {
        return [this, name] { test::ClickSkinItem(&box, box.Image1(), box.Skin(), name); };
    }
    std::function<void()> key(Qt::Key k) {
        return [this, k] { QTest::keyClick(&box, k); };
    }

    test::TempDir config;
    UiTexts texts{config.folder()};
    QWidget mainWindow;
    TFormHint box{context(), &mainWindow};
    bool dialogOpen = false;
    bool leftOpen = false;
    QRect geometry;
    QString shownTitle, shownMessage, shownLine2, shownOk, shownCancel;
};

TEST_F(MessageBoxTest, EveryWayOfClosingGivesItsAnswer) {
    // Closed by a click on an item, or by a key when no item is named.
    struct Case {
        const char* what;
        std::string_view skin;
        std::string_view item;
        Qt::Key key;
        int answer;
    };
    const Case cases[] = {
        {"Ok", items::kSkinFile, items::kOk, Qt::Key_unknown, 1},
        {"Cancel", items::kSkinFile, items::kCancel, Qt::Key_unknown, 2},
        {"Exit", items::kSkinFile, items::kExit, Qt::Key_unknown, 2},
        {"Escape", items::kSkinFile, {}, Qt::Key_Escape, 2},
        {"Enter", items::kSkinFile, {}, Qt::Key_Return, 1},
        {"notice Ok", items::kHintSkinFile, items::kOk, Qt::Key_unknown, 1},
        {"notice Exit", items::kHintSkinFile, items::kExit, Qt::Key_unknown, 2},
        {"notice Escape", items::kHintSkinFile, {}, Qt::Key_Escape, 2},
        {"notice Enter", items::kHintSkinFile, {}, Qt::Key_Enter, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dialogOpen = false;
        const int answer = show(std::string(c.skin), c.item.empty() ? key(c.key) : click(c.item));
        EXPECT_EQ(answer, c.answer);
        EXPECT_TRUE(dialogOpen);       // counted as an open dialog while shown ...
        EXPECT_FALSE(IsDialogOpen());  // ... and no longer afterwards
        EXPECT_FALSE(box.isVisible());
        EXPECT_EQ(box.Skin(), nullptr);  // the skin lives only while the box is shown
    }
    // Closing the form from outside (the main window closing its dialogs) answers 2.
    EXPECT_EQ(show(std::string(items::kSkinFile), [this] { box.close(); }), 2);
}

TEST_F(MessageBoxTest, ShowsTheTextsAndWarningForAnEmptyTitle) {
    EXPECT_EQ(show(std::string(items::kSkinFile), key(Qt::Key_Escape), u"Default"), 2);
    EXPECT_EQ(shownTitle, "Default");
    EXPECT_EQ(shownMessage, QString::fromStdU16String(texts.GetText(138)));
    EXPECT_EQ(shownLine2, "We recommend saving before resetting your profile!");
    EXPECT_EQ(shownOk, "OK");
    EXPECT_EQ(shownCancel, "CANCEL");

    EXPECT_EQ(show(std::string(items::kSkinFile), key(Qt::Key_Escape), u""), 2);
    EXPECT_EQ(shownTitle, "Warning!");
    // In the language in use.
    texts.ChooseTextLists("zh_CN.UTF-8");
    EXPECT_EQ(show(std::string(items::kSkinFile), key(Qt::Key_Escape), u""), 2);
    EXPECT_EQ(shownTitle, QString::fromUtf8("警告！"));
    EXPECT_EQ(shownOk, QString::fromUtf8("确定"));
}

TEST_F(MessageBoxTest, CentredOverTheMainWindowWhereverItIs) {
    for (const QPoint at : {QPoint(60, 40), QPoint(170, 150)}) {
        mainWindow.move(at);
        ASSERT_TRUE(WaitFor([&] { return mainWindow.frameGeometry().topLeft() == at; }));
        EXPECT_EQ(show(std::string(items::kSkinFile), key(Qt::Key_Escape)), 2);
        const QRect main = mainWindow.frameGeometry();
        EXPECT_EQ(geometry.size(), QSize(420, 220));
        EXPECT_EQ(geometry.topLeft(),
                  main.topLeft() + QPoint((main.width() - 420) / 2, (main.height() - 220) / 2));
    }
}

TEST_F(MessageBoxTest, MissingSkinAnswersCancelWithoutShowing) {
    bool shown = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] { shown = shown || box.isVisible(); });
    watch.start(0);
    EXPECT_EQ(box.ShowMessageBox("skin_no_such_message.ini", u"text", u"title", u""), 2);
    QApplication::processEvents();
    EXPECT_FALSE(shown);
    EXPECT_FALSE(box.isVisible());
    EXPECT_FALSE(IsDialogOpen());
    EXPECT_EQ(box.Skin(), nullptr);
}

TEST_F(MessageBoxTest, ABoxAskedForWhileOneIsOpenLeavesTheOpenOneAlone) {
    int nested = 0;
    TSkin* skinBefore = nullptr;
    TSkin* skinAfter = nullptr;
    const int answer = show(std::string(items::kSkinFile), [&] {
        skinBefore = box.Skin();
        nested = box.ShowMessageBox(std::string(items::kHintSkinFile), u"other", u"", u"");
        skinAfter = box.Skin();
        click(items::kOk)();
    });
    EXPECT_EQ(nested, 2);
    EXPECT_NE(skinBefore, nullptr);
    EXPECT_EQ(skinAfter, skinBefore);
    EXPECT_EQ(answer, 1);
    EXPECT_FALSE(IsDialogOpen());
}

}  // namespace
}  // namespace z472::ui
