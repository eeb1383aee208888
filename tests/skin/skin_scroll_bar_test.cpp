// Skinned list-box scroll bars: the geometry for given ranges, hit testing, sprite cells per
// zone and look, thumb drags with spring-back, attaching (sprite rules, counting, detaching),
// the painted cells, and the mouse through the window system (held-arrow repeat, moving off
// and back, dragging the thumb far away and back).
#include <memory>
#include <string>

#include <QApplication>
#include <QCursor>
#include <QListWidget>

#include "skin/skin_scroll_bar.h"
#include "skin/skin_scroll_logic.h"
#include "skin_input_util.h"
#include "skin_test_util.h"

namespace z472::test {
namespace {

// ---- Geometry ------------------------------------------------------------------------------

TEST(ScrollLogic, SliderRangeBecomesListUnits) {
    // A list of 100 rows showing 10: Qt's positions 0..90, the list's units 0..99.
    EXPECT_EQ(FromSliderRange(0, 90, 10, 40, 45), (ScrollInfo{0, 99, 10, 40, 45}));
    // Everything fits: no position to scroll to, and the page covers the range.
    const ScrollInfo all = FromSliderRange(0, 0, 10, 0, 0);
    EXPECT_GT(all.page, all.max - all.min);
}

TEST(ScrollLogic, MulDivRoundsHalvesAwayFromZero) {
    EXPECT_EQ(MulDivRound(100, 3, 7), 43);  // 42.86
    EXPECT_EQ(MulDivRound(1, 57, 2), 29);   // 28.5
    EXPECT_EQ(MulDivRound(-1, 57, 2), -29);
    EXPECT_EQ(MulDivRound(10, 1, 4), 3);  // 2.5
    EXPECT_EQ(MulDivRound(5, 5, 0), 0);
    EXPECT_EQ(MulDivRound(2000000000, 2000000000, 4000000000 / 2), 2000000000);
}

TEST(ScrollLogic, LayoutForRanges) {
    struct Case {
        const char* what;
        QSize size;
        bool vertical;
        ScrollInfo info;
        int trackStart, trackEnd, thumbStart, thumbEnd;
    };
    const Case cases[] = {
        // A 136-pixel bar: arrows 18 long, track 18..118 (100 pixels).
        {"first page", {18, 136}, true, {0, 99, 10, 0, 0}, 18, 118, 18, 28},
        {"middle", {18, 136}, true, {0, 99, 10, 45, 45}, 18, 118, 63, 73},
        {"last page", {18, 136}, true, {0, 99, 10, 90, 90}, 18, 118, 108, 118},
        {"the thumb follows the drag, not the value",
         {18, 136},
         true,
         {0, 99, 10, 0, 45},
         18,
         118,
         63,
         73},
        // 100 x 3 / 7 = 42.86 -> 43; four positions share 57 free pixels: 14.25, 28.5 -> 29.
        {"rounded length", {18, 136}, true, {0, 6, 3, 0, 0}, 18, 118, 18, 61},
        {"rounded start", {18, 136}, true, {0, 6, 3, 1, 1}, 18, 118, 32, 75},
        {"half rounds up", {18, 136}, true, {0, 6, 3, 2, 2}, 18, 118, 47, 90},
        {"page covers the range", {18, 136}, true, {0, 4, 10, 0, 0}, 18, 118, 18, 118},
        {"page one more than the range", {18, 136}, true, {0, 9, 10, 0, 0}, 18, 118, 18, 118},
        {"a long list keeps a thumb to grab",
         {18, 136},
         true,
         {0, 9999, 10, 0, 0},
         18,
         118,
         18,
         18 + kMinScrollThumb},
        {"minimum above zero", {18, 136}, true, {5, 24, 5, 10, 10}, 18, 118, 43, 68},
        {"horizontal", {136, 18}, false, {0, 99, 10, 45, 45}, 18, 118, 63, 73},
        {"shorter than two arrows", {18, 30}, true, {0, 99, 10, 0, 0}, 15, 15, 15, 15},
        {"a position past the end stays inside",
         {18, 136},
         true,
         {0, 99, 10, 500, 500},
         18,
         118,
         108,
         118},
    };
    for (const Case& c : cases) {
        const ScrollBarLayout l = LayOutScrollBar(c.size, c.vertical, kScrollArrowLength, c.info);
        EXPECT_EQ(l.trackStart, c.trackStart) << c.what;
        EXPECT_EQ(l.trackEnd, c.trackEnd) << c.what;
        EXPECT_EQ(l.thumbStart, c.thumbStart) << c.what;
        EXPECT_EQ(l.thumbEnd, c.thumbEnd) << c.what;
    }
}

TEST(ScrollLogic, HitTestOrderAndZones) {
    // Track 18..118, thumb 63..73.
    const ScrollBarLayout v = LayOutScrollBar({18, 136}, true, 18, {0, 99, 10, 45, 45});
    const ScrollBarLayout h = LayOutScrollBar({136, 18}, false, 18, {0, 99, 10, 45, 45});
    struct Case {
        int along, across;
        ScrollZone zone;
    };
    const Case cases[] = {
        {0, 5, szFirstArrow},     {17, 5, szFirstArrow},  {18, 5, szTrackBefore},
        {62, 5, szTrackBefore},   {63, 5, szThumb},       {72, 5, szThumb},
        {73, 5, szTrackAfter},    {117, 5, szTrackAfter}, {118, 5, szSecondArrow},
        {135, 17, szSecondArrow}, {136, 5, szNone},       {50, 18, szNone},
        {-1, 5, szNone},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HitScrollZone(v, QPoint(c.across, c.along)), c.zone) << c.along;
        EXPECT_EQ(HitScrollZone(h, QPoint(c.along, c.across)), c.zone) << c.along;
    }
    // A thumb at the start leaves no first track part: the pixel after the arrow is thumb.
    const ScrollBarLayout top = LayOutScrollBar({18, 136}, true, 18, {0, 99, 10, 0, 0});
    EXPECT_EQ(HitScrollZone(top, QPoint(5, 18)), szThumb);
    // With the thumb filling the track, only arrows and thumb remain.
    const ScrollBarLayout full = LayOutScrollBar({18, 136}, true, 18, {0, 4, 10, 0, 0});
    EXPECT_EQ(HitScrollZone(full, QPoint(5, 20)), szThumb);
    EXPECT_EQ(HitScrollZone(full, QPoint(5, 117)), szThumb);
}

TEST(ScrollLogic, SpriteCellsPerZoneAndLook) {
    struct Case {
        ScrollZone zone;
        bool vertical;
        int look;
        int column, row;
    };
    const Case cases[] = {
        {szFirstArrow, true, slNormal, 0, 0},   {szSecondArrow, true, slHover, 1, 1},
        {szThumb, true, slPressed, 2, 2},       {szTrackBefore, true, slNormal, 3, 0},
        {szTrackAfter, true, slPressed, 3, 2},  {szFirstArrow, false, slPressed, 4, 2},
        {szSecondArrow, false, slNormal, 5, 0}, {szThumb, false, slHover, 6, 1},
        {szTrackBefore, false, slHover, 7, 1},  {szTrackAfter, false, slNormal, 7, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScrollSpriteCell(c.zone, c.vertical, c.look),
                  QRect(c.column * 18, c.row * 18, 18, 18))
            << c.zone << " " << c.vertical << " " << c.look;
}

TEST(ScrollLogic, LookOfTheHoveredZone) {
    struct Case {
        ScrollZone hover, pressed;
        bool leftDown;
        int look;
    };
    const Case cases[] = {
        {szNone, szNone, false, slNormal},
        {szNone, szThumb, true, slNormal},
        {szThumb, szNone, false, slHover},
        {szThumb, szNone, true, slNormal},
        {szSecondArrow, szSecondArrow, true, slPressed},
        {szSecondArrow, szSecondArrow, false, slHover},
        // Held on one zone, over another: no zone lights up.
        {szTrackAfter, szSecondArrow, true, slNormal},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScrollLookOf(c.hover, c.pressed, c.leftDown), c.look)
            << c.hover << " " << c.pressed << " " << c.leftDown;
}

TEST(ScrollLogic, DragPositionAndArea) {
    // Track 100, thumb 10: 90 free pixels for 90 positions.
    const ScrollInfo info{0, 99, 10, 20, 20};
    const ScrollBarLayout l = LayOutScrollBar({18, 136}, true, 18, info);
    EXPECT_EQ(DragPosition(l, info, 50, 20, 50), 20);
    EXPECT_EQ(DragPosition(l, info, 50, 20, 80), 50);
    EXPECT_EQ(DragPosition(l, info, 50, 20, 0), 0);     // clamped to the minimum
    EXPECT_EQ(DragPosition(l, info, 50, 20, 500), 90);  // and to max - page + 1
    // Nearly two positions a pixel: the division truncates toward zero.
    const ScrollInfo twice{0, 189, 20, 0, 0};
    const ScrollBarLayout l2 = LayOutScrollBar({18, 136}, true, 18, twice);
    EXPECT_EQ(l2.thumbLength(), 11);                 // 100 x 20 / 190 = 10.5
    EXPECT_EQ(DragPosition(l2, twice, 0, 0, 2), 3);  // 2 x 171 / 89 = 3.84
    // A thumb that fills the track cannot move.
    const ScrollInfo all{0, 4, 10, 0, 0};
    EXPECT_EQ(DragPosition(LayOutScrollBar({18, 136}, true, 18, all), all, 0, 0, 50), 0);

    for (const auto& [p, inside] :
         std::initializer_list<std::pair<QPoint, bool>>{{{-120, 50}, true},
                                                        {{-121, 50}, false},
                                                        {{17 + 120, 50}, true},
                                                        {{17 + 121, 50}, false},
                                                        {{5, -30}, true},
                                                        {{5, -31}, false},
                                                        {{5, 135 + 30}, true},
                                                        {{5, 135 + 31}, false}})
        EXPECT_EQ(InDragArea(l, p), inside) << p.x() << "," << p.y();
}

// ---- Attaching and drawing -------------------------------------------------------------------

// A sprite whose cells tell column and row apart: red = 10 + 30 x column, green = 10 + 80 x
// row. The thumb cells' ends (4 pixels at each end along the bar) have blue 200, their
// middle blue 50, every other cell blue 0.
QRgb CellColour(int column, int row, int blue = 0) {
    return qRgb(10 + 30 * column, 10 + 80 * row, blue);
}

QImage TestSprite(int width = kScrollSpriteWidth, int height = kScrollSpriteHeight) {
    QImage sprite(width, height, QImage::Format_RGB32);
    sprite.fill(Qt::black);
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 8; ++column)
            for (int y = 0; y < 18; ++y)
                for (int x = 0; x < 18; ++x) {
                    const int x0 = column * 18 + x, y0 = row * 18 + y;
                    if (x0 >= width || y0 >= height) continue;
                    int blue = 0;
                    if (column == 2) blue = (y < 4 || y >= 14) ? 200 : 50;
                    if (column == 6) blue = (x < 4 || x >= 14) ? 200 : 50;
                    sprite.setPixel(x0, y0, CellColour(column, row, blue));
                }
    return sprite;
}

class ScrollBarFixture : public SkinFolderFixture {
protected:
    void SetUp() override {
        savePicture("ScrollBar.bmp", TestSprite());
        SetScrollBarPicture(path("ScrollBar.bmp"));
    }
    void TearDown() override { SetScrollBarPicture(""); }

    // A list of `rows` rows in a frameless 120 x 136 box with 18-pixel rows.
    std::unique_ptr<QListWidget> makeList(int rows, QWidget* parent = nullptr) {
        auto list = std::make_unique<QListWidget>(parent);
        list->setFrameShape(QFrame::NoFrame);
        for (int i = 0; i < rows; ++i) list->addItem(QStringLiteral("Row %1").arg(i));
        for (int i = 0; i < list->count(); ++i) list->item(i)->setSizeHint(QSize(80, 18));
        list->setUniformItemSizes(true);
        list->setGeometry(10, 10, 120, 136);
        return list;
    }
};

TEST_F(ScrollBarFixture, SpriteRules) {
    savePicture("small.bmp", TestSprite(143, 54));
    savePicture("low.bmp", TestSprite(144, 53));
    savePicture("sprite.png", TestSprite(), "PNG");
    savePicture("upper.BMP", TestSprite());
    EXPECT_TRUE(LoadScrollBarSprite(path("small.bmp")).isNull());
    EXPECT_TRUE(LoadScrollBarSprite(path("low.bmp")).isNull());
    EXPECT_TRUE(LoadScrollBarSprite(path("sprite.png")).isNull());
    EXPECT_TRUE(LoadScrollBarSprite(path("missing.bmp")).isNull());
    EXPECT_FALSE(LoadScrollBarSprite(path("upper.BMP")).isNull());
    const QImage sprite = LoadScrollBarSprite(path("ScrollBar.bmp"));
    ASSERT_FALSE(sprite.isNull());
    EXPECT_EQ(sprite.format(), QImage::Format_RGB32);

    // A list box cannot be skinned without a usable sprite, and keeps its bars.
    SetScrollBarPicture(path("small.bmp"));
    auto list = makeList(5);
    QScrollBar* before = list->verticalScrollBar();
    EXPECT_FALSE(AttachSkinScrollBar(list.get()));
    EXPECT_EQ(list->verticalScrollBar(), before);
    EXPECT_FALSE(IsSkinScrollBarAttached(list.get()));
    EXPECT_EQ(AttachedSkinScrollBarCount(), 0);
}

TEST_F(ScrollBarFixture, AttachDetachAndCount) {
    QWidget form;
    form.resize(300, 200);
    auto a = makeList(50, &form);
    auto b = makeList(50, &form);
    form.show();
    QApplication::processEvents();
    a->verticalScrollBar()->setValue(7);
    ASSERT_EQ(a->verticalScrollBar()->value(), 7);
    ASSERT_TRUE(AttachSkinScrollBar(a.get()));
    EXPECT_TRUE(AttachSkinScrollBar(a.get()));  // already attached: nothing more
    EXPECT_EQ(AttachedSkinScrollBarCount(), 1);
    auto* bar = qobject_cast<TSkinScrollBar*>(a->verticalScrollBar());
    ASSERT_NE(bar, nullptr);
    EXPECT_NE(qobject_cast<TSkinScrollBar*>(a->horizontalScrollBar()), nullptr);
    EXPECT_EQ(bar->value(), 7);  // the list keeps where it was
    ASSERT_TRUE(AttachSkinScrollBar(b.get()));
    EXPECT_EQ(AttachedSkinScrollBarCount(), 2);

    // Detaching gives plain bars back; a destroyed list box lets go of its count.
    DetachSkinScrollBar(a.get());
    EXPECT_EQ(qobject_cast<TSkinScrollBar*>(a->verticalScrollBar()), nullptr);
    EXPECT_FALSE(IsSkinScrollBarAttached(a.get()));
    EXPECT_EQ(a->verticalScrollBar()->value(), 7);
    b.reset();
    EXPECT_EQ(AttachedSkinScrollBarCount(), 0);

    // With the last one gone the sprite was released: the next attachment reads the
    // picture again, and finds it gone.
    SetScrollBarPicture(path("nothing.bmp"));
    EXPECT_FALSE(AttachSkinScrollBar(a.get()));
}

// The bar's pixels at a point along its middle line.
QRgb BarPixel(TSkinScrollBar* bar, int along) {
    const QImage shot = bar->grab().toImage().convertToFormat(QImage::Format_RGB32);
    return bar->orientation() == Qt::Vertical ? Rgb(shot, shot.width() / 2, along)
                                              : Rgb(shot, along, shot.height() / 2);
}

TEST_F(ScrollBarFixture, PaintsSpriteCellsPerZoneAndState) {
    QWidget form;
    form.resize(200, 200);
    auto list = makeList(100, &form);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    for (int i = 0; i < 3; ++i) list->item(i)->setText(QString(60, QLatin1Char('W')));
    ASSERT_TRUE(AttachSkinScrollBar(list.get()));
    form.show();
    QApplication::processEvents();
    auto* bar = qobject_cast<TSkinScrollBar*>(list->verticalScrollBar());
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->width(), kScrollBarExtent);
    bar->setValue(bar->maximum() / 2);

    const ScrollBarLayout l = bar->scrollLayout();
    ASSERT_GT(l.thumbLength(), 0);
    const int thumbMiddle = (l.thumbStart + l.thumbEnd) / 2;
    EXPECT_EQ(BarPixel(bar, 9), CellColour(0, 0));             // up arrow
    EXPECT_EQ(BarPixel(bar, l.length - 9), CellColour(1, 0));  // down arrow
    EXPECT_EQ(BarPixel(bar, (l.trackStart + l.thumbStart) / 2), CellColour(3, 0));
    EXPECT_EQ(BarPixel(bar, (l.thumbEnd + l.trackEnd) / 2), CellColour(3, 0));
    EXPECT_EQ(qRed(BarPixel(bar, thumbMiddle)), qRed(CellColour(2, 0)));

    // The hovered zone shows row 1, pressed row 2, the others stay normal.
    bar->handleMouse(TSkinScrollBar::Mouse::Move, QPoint(9, l.length - 9), false);
    EXPECT_EQ(BarPixel(bar, l.length - 9), CellColour(1, 1));
    EXPECT_EQ(BarPixel(bar, 9), CellColour(0, 0));
    bar->handleMouse(TSkinScrollBar::Mouse::Press, QPoint(9, l.length - 9), true);
    EXPECT_EQ(BarPixel(bar, l.length - 9), CellColour(1, 2));
    bar->handleMouse(TSkinScrollBar::Mouse::Release, QPoint(9, l.length - 9), false);
    bar->handleMouse(TSkinScrollBar::Mouse::Leave, QPoint(), false);
    EXPECT_EQ(BarPixel(bar, l.length - 9), CellColour(1, 0));

    // The horizontal bar uses the columns 4 to 7.
    auto* hbar = qobject_cast<TSkinScrollBar*>(list->horizontalScrollBar());
    ASSERT_NE(hbar, nullptr);
    ASSERT_TRUE(hbar->isVisible());
    EXPECT_EQ(BarPixel(hbar, 9), CellColour(4, 0));
    EXPECT_EQ(BarPixel(hbar, hbar->width() - 9), CellColour(5, 0));
}

TEST_F(ScrollBarFixture, LongThumbKeepsItsEnds) {
    QWidget form;
    form.resize(200, 300);
    auto list = makeList(12, &form);
    list->setGeometry(10, 10, 120, 280);  // 15 rows fit: thumb fills the track
    ASSERT_TRUE(AttachSkinScrollBar(list.get()));
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    form.show();
    QApplication::processEvents();
    auto* bar = qobject_cast<TSkinScrollBar*>(list->verticalScrollBar());
    ASSERT_NE(bar, nullptr);
    const ScrollBarLayout l = bar->scrollLayout();
    EXPECT_EQ(l.thumbStart, l.trackStart);  // all rows fit: the thumb fills the track
    EXPECT_EQ(l.thumbEnd, l.trackEnd);
    ASSERT_GT(l.thumbLength(), kThumbSliceThreshold);
    // Ends drawn as they are, the middle stretched between them.
    EXPECT_EQ(qBlue(BarPixel(bar, l.thumbStart + 1)), 200);
    EXPECT_EQ(qBlue(BarPixel(bar, l.thumbEnd - 2)), 200);
    EXPECT_EQ(qBlue(BarPixel(bar, (l.thumbStart + l.thumbEnd) / 2)), 50);
    EXPECT_EQ(qBlue(BarPixel(bar, l.thumbStart + 6)), 50);
}

// ---- The mouse -------------------------------------------------------------------------------

class ScrollMouse : public ScrollBarFixture {
protected:
    void SetUp() override {
        ScrollBarFixture::SetUp();
        form.setWindowFlag(Qt::FramelessWindowHint);
        form.resize(600, 300);  // a drag far from the bar stays over the window
        list = makeList(100, &form);
        ASSERT_TRUE(AttachSkinScrollBar(list.get()));
        ASSERT_TRUE(ShowActive(form, QPoint(300, 200)));
        bar = qobject_cast<TSkinScrollBar*>(list->verticalScrollBar());
        ASSERT_NE(bar, nullptr);
        ASSERT_TRUE(bar->isVisible());
    }
    void TearDown() override {
        if (held) release(QPoint(0, 0));
        list.reset();
        ScrollBarFixture::TearDown();
    }
    QPoint inForm(QPoint barPoint) const { return bar->mapTo(&form, barPoint); }
    QPoint global(QPoint barPoint) const { return bar->mapToGlobal(barPoint); }
    void move(QPoint p) {
        QCursor::setPos(global(p));
        QApplication::processEvents();
    }
    void press(QPoint p) {
        move(p);
        qt_handleMouseEvent(form.windowHandle(), QPointF(inForm(p)), QPointF(global(p)),
                            Qt::LeftButton, Qt::LeftButton, QEvent::MouseButtonPress,
                            Qt::NoModifier, ++timestamp);
        QApplication::processEvents();
        held = true;
    }
    void release(QPoint p) {
        qt_handleMouseEvent(form.windowHandle(), QPointF(inForm(p)), QPointF(global(p)),
                            Qt::NoButton, Qt::LeftButton, QEvent::MouseButtonRelease,
                            Qt::NoModifier, ++timestamp);
        QApplication::processEvents();
        held = false;
    }
    // Runs the event loop for a while; returns the value at the end.
    int after(int milliseconds) {
        WaitFor([] { return false; }, milliseconds);
        return bar->value();
    }

    QWidget form;
    std::unique_ptr<QListWidget> list;
    TSkinScrollBar* bar = nullptr;
    bool held = false;
    int timestamp = 5000;
};

TEST_F(ScrollMouse, HeldArrowRepeatsPausesOffTheArrowAndResumes) {
    const ScrollBarLayout l = bar->scrollLayout();
    const QPoint down(9, l.length - 9);
    ASSERT_EQ(bar->value(), 0);
    press(down);
    EXPECT_GE(bar->value(), 1);  // one line at once (and more if the machine is slow)
    EXPECT_EQ(bar->look(), slPressed);
    EXPECT_TRUE(WaitFor([&] { return bar->value() >= 4; }, 1000));  // then every 50 ms

    // Off the arrow (onto the track) with the button held: nothing more, nothing lit.
    move(QPoint(9, l.trackEnd - 5));
    const int paused = after(30);
    EXPECT_EQ(after(250), paused);
    EXPECT_EQ(bar->hoverZone(), szTrackAfter);
    EXPECT_EQ(bar->look(), slNormal);

    // Back onto it: the steps go on.
    move(down);
    EXPECT_TRUE(WaitFor([&] { return bar->value() >= paused + 3; }, 1000));
    release(down);
    const int stopped = bar->value();
    EXPECT_EQ(after(200), stopped);
    EXPECT_EQ(bar->pressedZone(), szNone);
    EXPECT_FALSE(bar->repeatPending());
}

TEST_F(ScrollMouse, PressStepsAtOnceAndArmsTheRepeat) {
    const ScrollBarLayout l = bar->scrollLayout();
    const QPoint down(9, l.length - 9);
    bar->handleMouse(TSkinScrollBar::Mouse::Press, down, true);
    EXPECT_EQ(bar->value(), 1);
    EXPECT_TRUE(bar->repeatPending());
    // Moves do not step, nor arm the repeat again.
    bar->handleMouse(TSkinScrollBar::Mouse::Move, down + QPoint(0, 1), true);
    EXPECT_EQ(bar->value(), 1);
    bar->handleMouse(TSkinScrollBar::Mouse::Release, down, false);
    EXPECT_FALSE(bar->repeatPending());
    EXPECT_EQ(bar->pressedZone(), szNone);
    EXPECT_EQ(bar->look(), slHover);
}

TEST_F(ScrollMouse, TrackPressStepsByPages) {
    const ScrollBarLayout l = bar->scrollLayout();
    const QPoint below(9, l.trackEnd - 3);
    press(below);
    EXPECT_EQ(bar->value() % bar->pageStep(), 0);  // whole pages
    EXPECT_GE(bar->value(), bar->pageStep());
    release(below);
    const int released = bar->value();
    EXPECT_EQ(after(150), released);
}

TEST_F(ScrollMouse, ThumbDragFollowsSpringsBackFarAwayAndContinues) {
    bar->setValue(20);
    const ScrollBarLayout l = bar->scrollLayout();
    const ScrollInfo info = bar->scrollInfo();
    const int y = (l.thumbStart + l.thumbEnd) / 2;
    press(QPoint(9, y));
    EXPECT_EQ(bar->pressedZone(), szThumb);
    EXPECT_TRUE(bar->isSliderDown());

    move(QPoint(9, y + 30));
    const int expected = DragPosition(l, info, y, 20, y + 30);
    EXPECT_GT(expected, 20);
    EXPECT_EQ(bar->value(), expected);  // the list follows the thumb

    // More than 120 pixels sideways: back to where the drag began.
    move(QPoint(9 + 18 + 121, y + 30));
    EXPECT_EQ(bar->value(), 20);
    // Back near the bar: the drag goes on from the same start.
    move(QPoint(9 + 100, y + 30));
    EXPECT_EQ(bar->value(), expected);

    release(QPoint(9 + 100, y + 30));
    EXPECT_FALSE(bar->isSliderDown());
    EXPECT_EQ(bar->value(), expected);
    EXPECT_EQ(after(150), expected);
}

TEST_F(ScrollMouse, HoverLooksAndLeaving) {
    const ScrollBarLayout l = bar->scrollLayout();
    move(QPoint(9, (l.thumbStart + l.thumbEnd) / 2));
    EXPECT_EQ(bar->hoverZone(), szThumb);
    EXPECT_EQ(bar->look(), slHover);
    move(QPoint(9, 9));
    EXPECT_EQ(bar->hoverZone(), szFirstArrow);
    bar->handleMouse(TSkinScrollBar::Mouse::Leave, QPoint(), false);
    EXPECT_EQ(bar->hoverZone(), szNone);
    EXPECT_EQ(bar->look(), slNormal);
    // A press at the top arrow at position 0 changes nothing (already at the start).
    press(QPoint(9, 9));
    EXPECT_EQ(bar->value(), 0);
    release(QPoint(9, 9));
}

}  // namespace
}  // namespace z472::test
