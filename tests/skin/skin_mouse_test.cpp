// The mouse handling of a skin: the part state table (press, move out, move in, release),
// toggles, once-buttons during a handler that opens a modal dialog, IgnoreUntilRelease,
// background drag with the restart-polling notification, the selection band with and
// without Ctrl, hints, the cursor, the hover watch, and handlers that free their skin.
#include <string>
#include <vector>

#include <QCursor>
#include <QDialog>
#include <QTimer>
#include <QToolTip>

#include "skin/skin.h"
#include "skin/skin_hint.h"
#include "skin/skin_mouse.h"
#include "skin/skin_setters.h"
#include "skin/ui_helpers.h"
#include "skin_input_util.h"
#include "skin_test_util.h"

namespace z472::test {
namespace {

class MouseTest : public SkinFolderFixture {
protected:
    void SetUp() override {
        form.resize(200, 100);
        writeStandardSkin({
            "A,,10,10,20,20",
            "B,,40,10,20,20",
            "Once,ONCE,70,10,20,20",
            "T1,,100,10,20,20",
            "T2,,130,10,20,20",
            "Long,,160,10,30,20",
        });
        create(true);
    }
    void TearDown() override {
        HideBalloonHint();
        skin.reset();
    }
    void create(bool withHandler) {
        SkinClickHandler handler;
        if (withHandler)
            handler = [this](TSkin* s, TSkinButton* b) {
                clicks.push_back(b ? b->Name : "(band)");
                inHandler.push_back(IsInClickHandler());
                if (onClick) onClick(s, b);
            };
        skin = CreateSkin(folder(), "skin_test.ini", &form, nullptr, handler, 0, 0);
        ASSERT_NE(skin, nullptr);
    }
    TSkinButton* button(const char* name) { return FindButton(skin.get(), name); }
    // The look of a button's centre as the image control shows it.
    QRgb shown(const char* name) {
        const SkinRect& r = button(name)->IniRect;
        return Rgb(skin->ImageControl->picture(), r.left + r.width() / 2, r.top + r.height() / 2);
    }
    void click(int x, int y) {
        MouseUpdate(skin.get(), x, y, true, true);
        MouseUpdate(skin.get(), x, y, false, true);
    }
    QPoint global(int x, int y) { return skin->ImageControl->mapToGlobal(QPoint(x, y)); }

    // Input through the window system: it also moves Qt's idea of the held buttons and
    // modifiers, and QCursor::setPos sends the move (with the held buttons) to the window
    // under the new place.
    void realPress(int x, int y) {
        QCursor::setPos(global(x, y));
        QApplication::processEvents();
        qt_handleMouseEvent(form.windowHandle(), QPointF(x, y), QPointF(global(x, y)),
                            Qt::LeftButton, Qt::LeftButton, QEvent::MouseButtonPress, modifiers,
                            ++timestamp);
    }
    void realMove(int x, int y) {
        QCursor::setPos(global(x, y));
        QApplication::processEvents();
    }
    void realRelease(int x, int y) {
        qt_handleMouseEvent(form.windowHandle(), QPointF(x, y), QPointF(global(x, y)), Qt::NoButton,
                            Qt::LeftButton, QEvent::MouseButtonRelease, modifiers, ++timestamp);
    }
    void realKey(QEvent::Type type, int key, Qt::KeyboardModifiers mods) {
        modifiers = mods;
        qt_handleKeyEvent(form.windowHandle(), type, key, mods);
    }

    TestForm form;
    SkinPtr skin;
    std::vector<std::string> clicks;
    std::vector<bool> inHandler;
    SkinClickHandler onClick;  // more for the handler to do
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    int timestamp = 1000;
};

TEST_F(MouseTest, PartStatesPressMoveOutMoveInRelease) {
    struct Step {
        const char* what;
        int x, y;
        bool down, active;
        bool hover, pressed, captured;  // of B's main part
        bool capturedButton;
        std::size_t clicks;
        QRgb look;
    };
    const Step steps[] = {
        {"enter", 50, 20, false, true, true, false, false, false, 0, kOver},
        {"press", 50, 20, true, true, true, true, true, true, 0, kDown},
        {"leave held", 50, 60, true, true, false, false, true, true, 0, kNormal},
        {"release outside", 50, 60, false, true, false, false, false, false, 0, kNormal},
        {"enter", 50, 20, false, true, true, false, false, false, 0, kOver},
        {"press", 50, 20, true, true, true, true, true, true, 0, kDown},
        {"leave held", 50, 60, true, true, false, false, true, true, 0, kNormal},
        // A, under the pointer now, is not pressed: only the captured button is tracked.
        {"over A held", 20, 20, true, true, false, false, true, true, 0, kNormal},
        {"back in held", 52, 22, true, true, true, true, true, true, 0, kDown},
        {"release inside", 52, 22, false, true, true, false, false, false, 1, kOver},
        {"still", 52, 22, false, true, true, false, false, false, 1, kOver},
        {"press", 52, 22, true, true, true, true, true, true, 1, kDown},
        {"window inactive", 52, 22, true, false, false, false, false, false, 1, kNormal},
        {"enter", 50, 20, false, true, true, false, false, false, 1, kOver},
        {"reset", 0, 0, false, false, false, false, false, false, 1, kNormal},
    };
    for (const Step& s : steps) {
        MouseUpdate(skin.get(), s.x, s.y, s.down, s.active);
        const ButtonPart& m = button("B")->Main;
        EXPECT_EQ(m.Hover, s.hover) << s.what;
        EXPECT_EQ(m.Pressed, s.pressed) << s.what;
        EXPECT_EQ(m.Captured, s.captured) << s.what;
        EXPECT_EQ(skin->CapturedButton == button("B"), s.capturedButton) << s.what;
        EXPECT_EQ(clicks.size(), s.clicks) << s.what;
        EXPECT_EQ(shown("B"), s.look) << s.what;
        EXPECT_FALSE(button("A")->Main.Pressed) << s.what;
        EXPECT_FALSE(skin->Dragging) << s.what;
    }
    EXPECT_EQ(clicks, std::vector<std::string>{"B"});
    EXPECT_EQ(inHandler, std::vector<bool>{true});
    EXPECT_FALSE(IsInClickHandler());
}

TEST_F(MouseTest, TogglesAndGroups) {
    MakeToggles(skin.get(), {"T1", "T2"}, 2);
    MakeToggle(skin.get(), "A", -1, false);
    SetButtonChecked(skin.get(), "T1", true);
    click(110, 20);  // already checked: no click
    EXPECT_TRUE(clicks.empty());
    EXPECT_TRUE(button("T1")->Checked);
    click(140, 20);
    EXPECT_EQ(clicks, std::vector<std::string>{"T2"});
    EXPECT_TRUE(button("T2")->Checked);
    EXPECT_FALSE(button("T1")->Checked);
    EXPECT_EQ(shown("T1"), kNormal);
    EXPECT_EQ(shown("T2"), kDown);
    // An independent toggle flips and fires every time.
    click(20, 20);
    click(20, 20);
    EXPECT_EQ(clicks, (std::vector<std::string>{"T2", "A", "A"}));
    EXPECT_FALSE(button("A")->Checked);
}

TEST_F(MouseTest, WithoutHandlerClicksStillChangeToggles) {
    skin.reset();
    create(false);
    MakeToggle(skin.get(), "A", -1, false);
    click(20, 20);
    EXPECT_TRUE(button("A")->Checked);
    EXPECT_EQ(shown("A"), kDown);
}

TEST_F(MouseTest, OnceButtonIsDisabledWhileItsHandlerRunsAModalDialog) {
    ASSERT_TRUE(ShowActive(form));
    bool checkedInside = false;
    onClick = [&](TSkin* s, TSkinButton* b) {
        if (b->Name != "Once") return;
        EXPECT_FALSE(IsButtonEnabled(s, "Once"));
        EXPECT_EQ(shown("Once"), kDisable);
        QDialog dialog(&form);
        QTimer::singleShot(0, &dialog, [&] {
            // A second click on the button while its handler runs: impossible.
            MouseUpdate(s, 80, 20, false, true);
            MouseUpdate(s, 80, 20, true, true);
            EXPECT_FALSE(FindButton(s, "Once")->Main.Pressed);
            MouseUpdate(s, 80, 20, false, true);
            // The dialog closes on a press that stays held (as a menu does).
            qt_handleMouseEvent(dialog.windowHandle(), QPointF(5, 5),
                                QPointF(dialog.mapToGlobal(QPoint(5, 5))), Qt::LeftButton,
                                Qt::LeftButton, QEvent::MouseButtonPress, Qt::NoModifier,
                                ++timestamp);
            dialog.accept();
            checkedInside = true;
        });
        dialog.exec();
    };
    click(80, 20);
    EXPECT_TRUE(checkedInside);
    EXPECT_EQ(clicks, std::vector<std::string>{"Once"});
    EXPECT_TRUE(IsButtonEnabled(skin.get(), "Once"));
    EXPECT_EQ(shown("Once"), kNormal);  // enabled again (not hovered: the handler moved off)

    // The button is still held from the dialog: that press must not press a button until a
    // release was seen.
    ASSERT_TRUE(IsKeyDown(Qt::LeftButton));
    EXPECT_TRUE(skin->IgnoreUntilRelease);
    MouseUpdate(skin.get(), 50, 20, true, true);
    EXPECT_FALSE(button("B")->Main.Pressed);
    EXPECT_FALSE(skin->Dragging);
    MouseUpdate(skin.get(), 50, 20, false, true);
    EXPECT_FALSE(skin->IgnoreUntilRelease);
    MouseUpdate(skin.get(), 50, 20, true, true);
    EXPECT_TRUE(button("B")->Main.Pressed);
    realRelease(150, 80);  // Qt's button state back to up
    EXPECT_FALSE(IsKeyDown(Qt::LeftButton));
}

TEST_F(MouseTest, RealClicksThroughTheImageControl) {
    ASSERT_TRUE(ShowActive(form));
    // Two quick clicks without a move between them are two clicks.
    for (int i = 0; i < 2; ++i) {
        realPress(20, 20);
        realRelease(20, 20);
    }
    EXPECT_EQ(clicks, (std::vector<std::string>{"A", "A"}));
    EXPECT_TRUE(button("A")->Main.Hover);
    EXPECT_EQ(skin->ImageControl->cursor().shape(), Qt::PointingHandCursor);
    realMove(150, 80);
    EXPECT_FALSE(button("A")->Main.Hover);
    EXPECT_FALSE(skin->ImageControl->testAttribute(Qt::WA_SetCursor));
}

TEST_F(MouseTest, BackgroundDragMovesTheFormAndRestartsPolling) {
    ASSERT_TRUE(ShowActive(form, QPoint(100, 100)));
    realPress(150, 80);  // no button there
    EXPECT_TRUE(skin->Dragging);
    EXPECT_EQ(skin->CapturedButton, nullptr);
    const QPoint start = global(150, 80);
    QCursor::setPos(start + QPoint(20, 10));
    QApplication::processEvents();
    EXPECT_TRUE(WaitFor([&] { return form.pos() == QPoint(120, 110); }));
    EXPECT_EQ(skin->DragOrigin, start + QPoint(20, 10));
    EXPECT_TRUE(WaitFor([&] { return form.restarts == 1; }));
    QCursor::setPos(start + QPoint(25, 10));
    QApplication::processEvents();
    EXPECT_TRUE(WaitFor([&] { return form.pos() == QPoint(125, 110); }));
    EXPECT_TRUE(WaitFor([&] { return form.restarts == 2; }));
    qt_handleMouseEvent(form.windowHandle(), QPointF(150, 80), QPointF(start + QPoint(25, 10)),
                        Qt::NoButton, Qt::LeftButton, QEvent::MouseButtonRelease, Qt::NoModifier,
                        ++timestamp);
    EXPECT_FALSE(skin->Dragging);
    EXPECT_TRUE(clicks.empty());

    // Pressing on a button never drags; with BackgroundDrag off the background does not
    // either.
    realPress(20, 20);
    realMove(150, 80);
    EXPECT_FALSE(skin->Dragging);
    realRelease(150, 80);
    skin->BackgroundDrag = false;
    realPress(150, 80);
    EXPECT_FALSE(skin->Dragging);
    realMove(160, 85);
    realRelease(160, 85);
    EXPECT_EQ(form.pos(), QPoint(125, 110));
    EXPECT_EQ(form.restarts, 2);
    EXPECT_TRUE(clicks.empty());
}

class SelectionBandTest : public MouseTest {
protected:
    void SetUp() override {
        form.resize(200, 100);
        writeStandardSkin({"K1,,10,10,20,20", "K2,,40,10,20,20", "K3,,70,10,20,20",
                           "K4,,100,10,20,20", "Off,,130,10,20,20"});
        create(true);
        skin->SelectionMode = true;
        skin->SelectionEnabled = true;
        SetButtonEnabled(skin.get(), "Off", false);
        ASSERT_TRUE(ShowActive(form));
    }
    bool bandShown() {
        auto* band = skin->ImageControl->findChild<QWidget*>("z472SelectionBand");
        return band && band->isVisible();
    }
    std::vector<bool> checked() {
        std::vector<bool> out;
        for (const char* name : {"K1", "K2", "K3", "K4"}) out.push_back(button(name)->Checked);
        return out;
    }
};

TEST_F(SelectionBandTest, BandWithoutCtrlSelectsExactlyTheCoveredButtons) {
    SetButtonsChecked(skin.get(), {"K1", "K4"}, true);
    realPress(5, 5);
    EXPECT_TRUE(skin->Dragging);
    // Up to (75, 25): the band reaches the middles of K1 and K2, not K3's (80).
    realMove(75, 25);
    EXPECT_TRUE(bandShown());
    EXPECT_TRUE(button("K1")->Main.Hover);
    EXPECT_TRUE(button("K2")->Main.Hover);
    EXPECT_FALSE(button("K3")->Main.Hover);
    EXPECT_EQ(shown("K1"), kOver);  // a checked key the band reaches shows as hovered
    EXPECT_EQ(shown("K4"), kDown);
    EXPECT_EQ(form.pos(), QPoint(100, 100));  // a band, not a window move
    realMove(85, 25);
    EXPECT_TRUE(button("K3")->Main.Hover);
    realRelease(85, 25);
    EXPECT_FALSE(skin->Dragging);
    EXPECT_FALSE(bandShown());
    EXPECT_EQ(checked(), (std::vector<bool>{true, true, true, false}));
    EXPECT_FALSE(button("Off")->Checked);
    EXPECT_FALSE(button("K1")->Main.Hover);
    EXPECT_EQ(shown("K3"), kDown);
    EXPECT_EQ(shown("K4"), kNormal);
    EXPECT_EQ(clicks, std::vector<std::string>{"(band)"});
}

TEST_F(SelectionBandTest, BandWithCtrlFlipsTheCoveredButtonsAndKeepsTheOthers) {
    SetButtonsChecked(skin.get(), {"K1", "K4"}, true);
    realPress(5, 5);
    realKey(QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier);
    ASSERT_TRUE(IsKeyDown(Qt::Key_Control));
    realMove(85, 25);
    // K1 will be flipped: shown unchecked and not hovered.
    EXPECT_FALSE(button("K1")->Main.Hover);
    EXPECT_EQ(shown("K1"), kNormal);
    EXPECT_EQ(shown("K2"), kOver);
    realRelease(85, 25);
    realKey(QEvent::KeyRelease, Qt::Key_Control, Qt::NoModifier);
    EXPECT_FALSE(IsKeyDown(Qt::Key_Control));
    EXPECT_EQ(checked(), (std::vector<bool>{false, true, true, true}));
    EXPECT_EQ(clicks, std::vector<std::string>{"(band)"});
}

TEST_F(SelectionBandTest, BandThatMovesOffACheckedButtonShowsItCheckedAgain) {
    SetButtonChecked(skin.get(), "K1", true);
    realPress(5, 5);
    realKey(QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier);
    realMove(55, 25);
    EXPECT_EQ(shown("K1"), kNormal);  // would be flipped
    realMove(15, 15);                 // no longer reaches K1's middle
    EXPECT_EQ(shown("K1"), kDown);
    realRelease(15, 15);
    realKey(QEvent::KeyRelease, Qt::Key_Control, Qt::NoModifier);
    EXPECT_TRUE(button("K1")->Checked);
}

TEST_F(SelectionBandTest, BandDoesNothingWhileSelectionIsNotEnabled) {
    skin->SelectionEnabled = false;
    SetButtonChecked(skin.get(), "K4", true);
    realPress(5, 5);
    realMove(85, 25);
    EXPECT_FALSE(bandShown());
    EXPECT_FALSE(button("K1")->Main.Hover);
    realRelease(85, 25);
    EXPECT_EQ(checked(), (std::vector<bool>{false, false, false, true}));
    EXPECT_TRUE(clicks.empty());
    EXPECT_EQ(form.pos(), QPoint(100, 100));
}

TEST(SelectionBand, CoverageReachesTheMiddleOnBothAxes) {
    const SkinRect key{10, 10, 30, 30};  // middle (20, 20)
    struct Case {
        SkinRect band;
        bool covered;
    };
    const Case cases[] = {
        {{1, 1, 20, 20}, true},    {{1, 1, 19, 40}, false},  {{1, 1, 40, 19}, false},
        {{20, 20, 50, 50}, true},  {{21, 1, 50, 50}, false}, {{1, 21, 50, 50}, false},
        {{15, 15, 16, 16}, false}, {{12, 12, 28, 28}, true}, {{40, 1, 60, 40}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SelectionBandCovers(c.band, key), c.covered)
            << c.band.left << "," << c.band.top << "," << c.band.right << "," << c.band.bottom;
}

TEST_F(MouseTest, HintsForTruncatedCaptionsAndHintTexts) {
    ASSERT_TRUE(ShowActive(form, QPoint(100, 300)));
    SetButtonText(skin.get(), "Long", "A caption far too long for its button");
    ASSERT_TRUE(button("Long")->Truncated);
    SetButtonEnabled(skin.get(), "Long", false);
    // Disabled, but truncated: hovered for its hint, never pressed.
    MouseUpdate(skin.get(), 175, 20, false, true);
    EXPECT_TRUE(button("Long")->Main.Hover);
    EXPECT_EQ(BalloonHintHeader(), "A caption far too long for its button");
    EXPECT_TRUE(QToolTip::text().contains("<b>"));
    MouseUpdate(skin.get(), 175, 20, true, true);
    EXPECT_FALSE(button("Long")->Main.Pressed);
    MouseUpdate(skin.get(), 175, 20, false, true);
    MouseUpdate(skin.get(), 150, 80, false, true);
    EXPECT_FALSE(IsBalloonHintShowing());

    // A hint text, and the caption as hint.
    SetButtonHint(skin.get(), "A", "Hint of A", true, false);
    SetButtonText(skin.get(), "B", "Bee");
    SetButtonHint(skin.get(), "B", "", true, true);
    MouseUpdate(skin.get(), 20, 20, false, true);
    EXPECT_EQ(BalloonHintHeader(), "Hint of A");
    // Far from the top of the screen the balloon opens upward, ending at the top of A.
    QWidget* tip = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->objectName() == "qtooltip_label") tip = w;
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(tip->frameGeometry().bottom() + 1, form.mapToGlobal(QPoint(0, 10)).y());
    EXPECT_EQ(tip->frameGeometry().left(), form.mapToGlobal(QPoint(20, 0)).x());
    MouseUpdate(skin.get(), 50, 20, false, true);  // straight from A to B
    EXPECT_EQ(BalloonHintHeader(), "Bee");
    MouseUpdate(skin.get(), 50, 20, true, true);  // pressed: no balloon
    EXPECT_FALSE(IsBalloonHintShowing());
    MouseUpdate(skin.get(), 50, 20, false, true);
    MouseUpdate(skin.get(), 150, 80, false, true);

    // Near the top of the screen it opens downward from the button's bottom.
    form.move(100, 0);
    ASSERT_TRUE(WaitFor([&] { return form.pos() == QPoint(100, 0); }));
    MouseUpdate(skin.get(), 20, 20, false, true);
    ASSERT_TRUE(IsBalloonHintShowing());
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->objectName() == "qtooltip_label") tip = w;
    EXPECT_EQ(tip->frameGeometry().top(), form.mapToGlobal(QPoint(0, 30)).y());
}

TEST_F(MouseTest, HoverWatchNoticesThePointerLeavingTheWindow) {
    ASSERT_TRUE(ShowActive(form));
    realMove(20, 20);
    ASSERT_TRUE(button("A")->Main.Hover);
    EXPECT_TRUE(skin->HoverTimer->isActive());
    // The pointer stays: the hover stays.
    WaitWithMessages(250);
    EXPECT_TRUE(button("A")->Main.Hover);
    // The pointer leaves without a further event over the window.
    QCursor::setPos(QPoint(700, 550));
    QElapsedTimer elapsed;
    elapsed.start();
    EXPECT_TRUE(WaitFor([&] { return !button("A")->Main.Hover; }, 1000));
    EXPECT_LT(elapsed.elapsed(), 700);  // 100 ms ticks, with room for a busy machine
    EXPECT_EQ(shown("A"), kNormal);
    EXPECT_FALSE(skin->HoverTimer->isActive());
}

TEST_F(MouseTest, ClickButtonCallsTheHandlerWithoutChangingState) {
    SetButtonEnabled(skin.get(), "B", false);
    ClickButton(skin.get(), "B");
    ClickButton(skin.get(), "nope");
    EXPECT_EQ(clicks, std::vector<std::string>{"B"});
    EXPECT_EQ(inHandler, std::vector<bool>{true});
    EXPECT_FALSE(IsInClickHandler());
    EXPECT_FALSE(button("B")->Main.Hover);
    // A disabled button cannot be clicked with the mouse.
    click(50, 20);
    EXPECT_EQ(clicks.size(), 1u);
}

TEST_F(MouseTest, HandlerMayFreeItsSkin) {
    onClick = [&](TSkin*, TSkinButton*) { FreeSkin(skin); };
    click(20, 20);
    EXPECT_EQ(skin, nullptr);
    EXPECT_EQ(clicks, std::vector<std::string>{"A"});
    QApplication::processEvents();  // the image control is deleted later
}

TEST_F(MouseTest, NothingForANullSkin) {
    MouseUpdate(nullptr, 1, 1, true, true);
    ResetHover(nullptr);
    ClickButton(nullptr, "A");
    EXPECT_TRUE(clicks.empty());
}

}  // namespace
}  // namespace z472::test
