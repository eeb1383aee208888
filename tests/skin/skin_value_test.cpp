// The value and colour controls: slider values from points and thumb places (with the
// single-precision ratios), dragging and snapping, number box arrows at the limits,
// progress captions and bar lengths, swatches, tint zones with and without ColorMask, and
// image frames.
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <QFontMetricsF>

#include "skin/skin.h"
#include "skin/skin_caption.h"
#include "skin/skin_draw.h"
#include "skin/skin_mouse.h"
#include "skin/skin_setters.h"
#include "skin/skin_value.h"
#include "skin/skin_value_draw.h"
#include "skin_input_util.h"
#include "skin_test_util.h"

namespace z472::test {
namespace {

// A skin whose clicks are recorded as "name=value" (the value of the control's kind).
class ValueSkin : public SkinFolderFixture {
protected:
    void create(const std::vector<std::string>& buttons, QSize size = QSize(300, 140),
                const std::string& screenExtra = "") {
        writeStandardSkin(buttons, screenExtra, true, size);
        WriteArrowPictures(folder(), withDisabledArrows);
        skin = CreateSkin(
            folder(), "skin_test.ini", &form, nullptr,
            [this](TSkin*, TSkinButton* b) {
                if (!b) return;
                int value = 0;
                if (b->Kind == bkSlider) value = b->SliderValue;
                if (b->Kind == bkNumberBox) value = b->NumberValue;
                clicks.push_back(b->Name + "=" + std::to_string(value));
            },
            0, 0);
        ASSERT_NE(skin, nullptr);
    }
    TSkinButton* button(const char* name) { return FindButton(skin.get(), name); }
    QRgb composed(int x, int y) { return Rgb(skin->ComposedImage, x, y); }
    // A click at one point: press, then release, in an active window.
    void click(int x, int y) {
        MouseUpdate(skin.get(), x, y, true, true);
        MouseUpdate(skin.get(), x, y, false, true);
    }

    bool withDisabledArrows = true;
    QWidget form;
    SkinPtr skin;
    std::vector<std::string> clicks;
};

// ---- Sliders -----------------------------------------------------------------------------

class SliderTest : public ValueSkin {
protected:
    void SetUp() override {
        create({
            "H,,10,10,20,10",    // horizontal, no thumb picture: track 10..30
            "R,,40,10,20,10",    // the same, reversed
            "T,,10,40,110,9",    // horizontal with an 11 x 9 thumb: track 10..120
            "V,,150,10,9,110",   // vertical with a 9 x 11 thumb: track 10..120
            "VR,,170,10,9,110",  // the same, reversed
            "VN,,190,10,9,110",  // vertical, no thumb picture
            "W,,10,60,101,10",   // horizontal, no thumb picture: track 10..111
            "E,,10,80,50,10",    // min = max
            "TS,,10,100,110,9",  // horizontal, thumb below the track (down picture)
        });
        MakeSlider(skin.get(), "H", 0, 7, 0, false, false, false, {}, false);
        MakeSlider(skin.get(), "R", 0, 7, 0, true, false, false, {}, false);
        MakeSlider(skin.get(), "T", 0, 10, 5, false, true, false, {}, false);
        MakeSlider(skin.get(), "V", 0, 10, 0, false, true, false, {}, false);
        MakeSlider(skin.get(), "VR", 0, 10, 0, true, true, false, {}, false);
        MakeSlider(skin.get(), "VN", 0, 10, 0, false, false, false, {}, false);
        MakeSlider(skin.get(), "W", 0, 10, 0, false, false, false, {}, false);
        MakeSlider(skin.get(), "E", 3, 3, 3, false, true, false, {}, false);
        MakeSlider(skin.get(), "TS", 0, 10, 5, false, true, true, SkinRect{1, 2, 4, 6}, false);
    }
};

TEST_F(SliderTest, MakeSliderChoosesOrientationAndThumb) {
    EXPECT_FALSE(button("T")->Vertical);
    EXPECT_TRUE(button("T")->UseThumbImage);
    EXPECT_EQ(button("T")->ThumbPicture, 0);
    EXPECT_EQ(button("TS")->ThumbPicture, 1);
    EXPECT_TRUE(button("V")->Vertical);
    EXPECT_EQ(button("V")->ThumbPicture, 2);
    EXPECT_FALSE(button("H")->UseThumbImage);
    // A thumb picture larger than the track is not used: the 9-pixel-high thumb on a
    // 5-pixel-high slider.
    writeIni("low.ini", "[SCREEN]\r\nNormal=normal.bmp\r\n[BUTTONPOS]\r\n1=L,,10,10,50,5\r\n");
    SkinPtr low = CreateSkin(folder(), "low.ini", nullptr, nullptr, nullptr, 0, 0);
    ASSERT_NE(low, nullptr);
    MakeSlider(low.get(), "L", 0, 10, 0, false, true, false, {}, false);
    EXPECT_FALSE(FindButton(low.get(), "L")->UseThumbImage);
}

TEST_F(SliderTest, ValueFromPoint) {
    struct Case {
        const char* name;
        int x, y;
        int value;
    };
    const Case cases[] = {
        // 0..7 over 20 pixels: the ratio 7/20 rounded to single precision is just below
        // 0.35, so the middle gives 3 (3.4999999 + 0.5), not 4.
        {"H", 10, 15, 0},
        {"H", 5, 15, 0},
        {"H", 30, 15, 7},
        {"H", 99, 15, 7},
        {"H", 20, 15, 3},
        {"H", 12, 15, 1},
        {"R", 40, 15, 7},
        {"R", 60, 15, 0},
        {"R", 50, 15, 4},
        // The thumb's half (5 pixels) is taken off each end: 15..115.
        {"T", 15, 44, 0},
        {"T", 10, 44, 0},
        {"T", 115, 44, 10},
        {"T", 119, 44, 10},
        {"T", 40, 44, 3},
        {"T", 39, 44, 2},
        // Vertical: measured up from the range bottom 115 (the top is 15).
        {"V", 154, 115, 0},
        {"V", 154, 15, 10},
        {"V", 154, 90, 3},
        {"V", 154, 200, 0},
        {"VR", 174, 15, 0},
        {"VR", 174, 115, 10},
        // Without a thumb picture the whole track: 110 pixels up from 120.
        {"VN", 194, 120, 0},
        {"VN", 194, 10, 10},
        {"VN", 194, 65, 5},
        {"E", 30, 85, 3},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SliderValueAt(*button(c.name), c.x, c.y), c.value)
            << c.name << " at " << c.x << "," << c.y;
}

TEST_F(SliderTest, ThumbPlaceFollowsTheValue) {
    struct Case {
        const char* name;
        int value;
        SkinRect thumb;  // with a thumb picture
        QPoint point;    // ThumbPoint
    };
    const Case cases[] = {
        {"T", 0, {10, 40, 21, 49}, {10, 40}},
        {"T", 10, {109, 40, 120, 49}, {109, 40}},
        // 99 / 10 in single precision is just below 9.9: 5 x 9.8999996 + 0.5 -> 49.
        {"T", 5, {59, 40, 70, 49}, {59, 40}},
        // A vertical slider grows upward: max at the top, reversed max at the bottom.
        {"V", 10, {150, 10, 159, 21}, {150, 10}},
        {"V", 0, {150, 109, 159, 120}, {150, 109}},
        {"VR", 10, {170, 109, 179, 120}, {170, 109}},
        {"VR", 0, {170, 10, 179, 21}, {170, 10}},
        // Without a thumb picture the thumb is the whole track and ThumbPoint moves.
        {"H", 7, {10, 10, 30, 20}, {30, 10}},
        {"H", 3, {10, 10, 30, 20}, {19, 10}},  // 3 x (20 / 7) + 0.5 -> 9
        {"VN", 10, {190, 10, 199, 120}, {190, 10}},
    };
    for (const Case& c : cases) {
        SetSliderValue(skin.get(), c.name, c.value);
        const TSkinButton* b = button(c.name);
        EXPECT_EQ(b->SliderValue, c.value) << c.name;
        EXPECT_EQ(b->Thumb.Rect, c.thumb) << c.name << " " << c.value;
        EXPECT_EQ(b->ThumbPoint, c.point) << c.name << " " << c.value;
    }
    SetSliderValue(skin.get(), "T", 99);
    EXPECT_EQ(button("T")->SliderValue, 10);
    SetSliderValue(skin.get(), "T", -4);
    EXPECT_EQ(button("T")->SliderValue, 0);
    EXPECT_TRUE(clicks.empty());  // setting a value is never a click
}

TEST_F(SliderTest, DraggingTheThumbFiresOnEachChangeAndSnapsOnRelease) {
    TSkinButton* t = button("T");
    MouseUpdate(skin.get(), 64, 44, true, true);  // on the thumb (59..70)
    EXPECT_TRUE(t->Thumb.Captured);
    EXPECT_EQ(skin->CapturedButton, t);
    EXPECT_TRUE(clicks.empty());

    MouseUpdate(skin.get(), 77, 44, true, true);
    EXPECT_EQ(t->Thumb.Rect.left, 72);            // centred on the pointer, not yet snapped
    MouseUpdate(skin.get(), 78, 44, true, true);  // still 6: no click
    EXPECT_EQ(t->Thumb.Rect.left, 73);
    MouseUpdate(skin.get(), 200, 44, true, true);  // pushed back inside the track
    EXPECT_EQ(t->Thumb.Rect.left, 109);
    // Off the slider, held: the thumb still follows along the axis.
    MouseUpdate(skin.get(), 81, 90, true, true);
    EXPECT_EQ(t->Thumb.Rect.left, 76);
    EXPECT_EQ(clicks, (std::vector<std::string>{"T=6", "T=10", "T=7"}));

    // Released away from the thumb: the drag ends there and the thumb snaps to the place of
    // the value (7 x 9.8999996 + 0.5 -> 69).
    MouseUpdate(skin.get(), 81, 90, false, true);
    EXPECT_EQ(t->SliderValue, 7);
    EXPECT_EQ(t->Thumb.Rect, (SkinRect{79, 40, 90, 49}));
    EXPECT_FALSE(t->Thumb.Captured);
    EXPECT_EQ(skin->CapturedButton, nullptr);
    EXPECT_EQ(clicks.size(), 3u);

    // The pointer moves to another place of the track; a click there is a track click.
    MouseUpdate(skin.get(), 20, 44, false, true);
    click(20, 44);
    EXPECT_EQ(clicks.back(), "T=1");
    EXPECT_EQ(t->Thumb.Rect.left, 20);  // 1 x 9.8999996 + 0.5 -> 10
}

TEST_F(SliderTest, DragEndedByAHoverResetKeepsTheLastValue) {
    TSkinButton* t = button("T");
    MouseUpdate(skin.get(), 64, 44, true, true);
    MouseUpdate(skin.get(), 90, 44, true, true);  // 8
    ASSERT_EQ(clicks, (std::vector<std::string>{"T=8"}));
    // A reset (the pointer at 0, 0, window inactive) is no pointer position: no value from
    // it, the thumb snaps back to 8.
    ResetHover(skin.get());
    EXPECT_EQ(t->SliderValue, 8);
    EXPECT_EQ(t->Thumb.Rect.left, 89);  // 8 x 9.8999996 + 0.5 -> 79
    EXPECT_FALSE(t->Thumb.Captured);
    EXPECT_EQ(skin->CapturedButton, nullptr);
    EXPECT_EQ(clicks.size(), 1u);
}

TEST_F(SliderTest, WithoutThumbPictureTheTrackDragsAndTheFillEndsAtThePointer) {
    TSkinButton* w = button("W");
    MouseUpdate(skin.get(), 60, 65, true, true);
    EXPECT_TRUE(clicks.empty());
    MouseUpdate(skin.get(), 70, 65, true, true);  // 60 x (10 / 101) + 0.5 -> 6
    EXPECT_EQ(w->ThumbPoint.x(), 70);
    EXPECT_EQ(composed(69, 65), kDown);
    EXPECT_EQ(composed(70, 65), kNormal);
    MouseUpdate(skin.get(), 30, 65, true, true);  // 2
    EXPECT_EQ(composed(29, 65), kDown);
    EXPECT_EQ(composed(30, 65), kNormal);
    MouseUpdate(skin.get(), 30, 65, false, true);
    EXPECT_EQ(clicks, (std::vector<std::string>{"W=6", "W=2"}));
    EXPECT_EQ(w->ThumbPoint.x(), 30);  // 2 x 10.1 + 0.5 -> 20

    // A plain click takes the value of the release point.
    click(110, 65);
    EXPECT_EQ(clicks.back(), "W=10");
}

TEST_F(SliderTest, EqualMinAndMaxNeverChangesOrFires) {
    TSkinButton* e = button("E");
    EXPECT_TRUE(e->Thumb.Rect.isEmpty());
    MouseUpdate(skin.get(), 20, 85, true, true);
    MouseUpdate(skin.get(), 50, 85, true, true);
    MouseUpdate(skin.get(), 50, 85, false, true);
    click(40, 85);
    EXPECT_EQ(e->SliderValue, 3);
    EXPECT_TRUE(clicks.empty());
}

TEST_F(SliderTest, DrawingFillAndThumb) {
    // T at 5: thumb 59..70 (its centre 64), fill 10..64 from the Down picture.
    EXPECT_EQ(composed(30, 44), kDown);
    EXPECT_EQ(composed(100, 44), kNormal);
    EXPECT_EQ(composed(64, 44), kThumb);
    EXPECT_EQ(composed(59, 44), kDown);  // the key colour of the thumb shows what is below
    EXPECT_EQ(composed(69, 44), kNormal);

    // Disabled: no fill and no thumb, unless AlwaysFill (then the disabled thumb).
    SetButtonEnabled(skin.get(), "T", false);
    EXPECT_EQ(composed(30, 44), kNormal);
    EXPECT_EQ(composed(64, 44), kNormal);
    MakeSlider(skin.get(), "T", 0, 10, 5, false, true, false, {}, true);
    EXPECT_EQ(composed(30, 44), kDown);
    EXPECT_EQ(composed(64, 44), kThumbDisabled);

    // An indicator of a thumb that hangs under the track is placed from the thumb's top:
    // TS at 5 has its thumb at (59, 100); the indicator (1, 2)-(4, 6) fills (60, 100)
    // size 3 x 4. It lies under the thumb, so draw without the thumb picture to see it.
    EXPECT_EQ(button("TS")->Thumb.Rect, (SkinRect{59, 100, 70, 109}));
    skin->ArrowImages[2] = QImage();
    DrawButton(skin.get(), button("TS"));
    EXPECT_EQ(composed(60, 100), kDown);
    EXPECT_EQ(composed(62, 103), kDown);
    EXPECT_EQ(composed(63, 100), kNormal);
    EXPECT_EQ(composed(60, 104), kNormal);
    EXPECT_EQ(composed(30, 104), kNormal);
}

TEST_F(SliderTest, DisabledThumbPictureAbsentFallsBackWithAlwaysFill) {
    skin.reset();
    withDisabledArrows = false;
    create({"T,,10,40,110,9"});
    MakeSlider(skin.get(), "T", 0, 10, 5, false, true, false, {}, true);
    SetButtonEnabled(skin.get(), "T", false);
    EXPECT_EQ(composed(64, 44), kThumb);
}

// ---- Number boxes ------------------------------------------------------------------------

class NumberBoxTest : public ValueSkin {
protected:
    void SetUp() override {
        // N: number area 10..54, arrows 54..70 split at y = 70. M has a text rectangle.
        create({"N,,10,60,60,20", "M,,10,90,80,20,12,92,50,16"});
        MakeNumberBox(skin.get(), "N", 1, 5, 5, true, "");
        MakeNumberBox(skin.get(), "M", 0, 9, 3, false, "three");
    }
};

TEST_F(NumberBoxTest, PartsAndCaption) {
    const TSkinButton* n = button("N");
    EXPECT_EQ(n->NumberArea.Rect, (SkinRect{10, 60, 54, 80}));
    EXPECT_EQ(n->UpArrow.Rect, (SkinRect{54, 60, 70, 70}));
    EXPECT_EQ(n->DownArrow.Rect, (SkinRect{54, 70, 70, 80}));
    EXPECT_EQ(n->TextRect, n->NumberArea.Rect);
    EXPECT_EQ(n->Caption, "5");
    EXPECT_EQ(n->Align, 0);
    const TSkinButton* m = button("M");
    EXPECT_EQ(m->NumberArea.Rect, (SkinRect{10, 90, 62, 110}));
    EXPECT_EQ(m->UpArrow.Rect, (SkinRect{62, 90, 90, 100}));
    EXPECT_EQ(m->Caption, "three");
    SetNumber(skin.get(), "M", 42, "many");
    EXPECT_EQ(m->NumberValue, 9);
    EXPECT_EQ(m->Caption, "many");
}

TEST_F(NumberBoxTest, ArrowsAtTheLimits) {
    TSkinButton* n = button("N");
    click(60, 64);  // up at the maximum: nothing
    EXPECT_TRUE(clicks.empty());
    EXPECT_EQ(n->NumberValue, 5);
    click(60, 75);  // down
    EXPECT_EQ(clicks, (std::vector<std::string>{"N=4"}));
    EXPECT_EQ(n->Caption, "4");
    // Quick clicks without a move between them all count.
    for (int i = 0; i < 5; ++i) click(60, 75);
    EXPECT_EQ(n->NumberValue, 1);
    EXPECT_EQ(clicks.size(), 4u);  // 4, 3, 2, 1; the fifth was at the minimum
    click(30, 70);                 // the number area fires without a change
    EXPECT_EQ(clicks.back(), "N=1");
    EXPECT_EQ(clicks.size(), 5u);

    // Pressed on an arrow, released beside it on the number area: no click.
    MouseUpdate(skin.get(), 60, 64, true, true);
    MouseUpdate(skin.get(), 30, 70, true, true);
    MouseUpdate(skin.get(), 30, 70, false, true);
    EXPECT_EQ(clicks.size(), 5u);
    EXPECT_EQ(n->NumberValue, 1);
}

TEST_F(NumberBoxTest, ArrowsShowTheirOwnLook) {
    MouseUpdate(skin.get(), 60, 64, false, true);  // hover the up arrow
    EXPECT_EQ(composed(60, 64), kOver);
    EXPECT_EQ(composed(60, 75), kNormal);
    MouseUpdate(skin.get(), 60, 64, true, true);
    EXPECT_EQ(composed(60, 64), kDown);
    SetButtonEnabled(skin.get(), "N", false);
    EXPECT_EQ(composed(60, 75), kDisable);
}

// ---- Progress bars -----------------------------------------------------------------------

class ProgressTest : public ValueSkin {
protected:
    void SetUp() override {
        // P: 100 wide; PV: 100 high (vertical).
        create({"P,,10,10,100,10", "PV,,150,10,10,100"});
    }
};

TEST_F(ProgressTest, CaptionsAndBarLengths) {
    struct Case {
        int min, max, value;
        bool reversed;
        const char* caption;
        SkinRect bar, barVertical;
    };
    const Case cases[] = {
        // 1 of 0..3: the bar rounds up (34 %), the caption down (33%).
        {0, 3, 1, false, "33%", {10, 10, 44, 20}, {150, 76, 160, 110}},
        {0, 3, 1, true, "33%", {76, 10, 110, 20}, {150, 10, 160, 44}},
        {0, 100, -1, false, "?", {10, 10, 10, 20}, {150, 110, 160, 110}},
        {0, 100, 100, false, "100%", {10, 10, 110, 20}, {150, 10, 160, 110}},
        {0, 100, 250, false, "100%", {10, 10, 110, 20}, {150, 10, 160, 110}},
        {10, 20, 15, false, "50%", {10, 10, 60, 20}, {150, 60, 160, 110}},
        {5, 5, 5, false, "0%", {10, 10, 10, 20}, {150, 110, 160, 110}},  // range at least 1
        {0, 1000, 1, false, "0%", {10, 10, 11, 20}, {150, 109, 160, 110}},
    };
    for (const Case& c : cases) {
        MakeProgress(skin.get(), "P", c.min, c.max, c.value, 100, true, c.reversed);
        MakeProgress(skin.get(), "PV", c.min, c.max, c.value, 100, false, c.reversed);
        EXPECT_EQ(button("P")->Caption, c.caption) << c.value;
        EXPECT_EQ(ProgressBarRect(*button("P")), c.bar) << c.value;
        EXPECT_EQ(ProgressBarRect(*button("PV")), c.barVertical) << c.value;
        EXPECT_TRUE(button("PV")->Caption.isEmpty());
    }
}

TEST_F(ProgressTest, DrawingAndSetters) {
    MakeProgress(skin.get(), "PV", 0, 3, 1, 50, false, false);
    // 34 % of 100 pixels from the bottom: 76..110.
    EXPECT_EQ(composed(155, 75), kNormal);
    EXPECT_EQ(composed(155, 76), kDown);
    // Above the threshold the bar shows the Over look.
    SetProgressValue(skin.get(), "PV", 2);
    EXPECT_EQ(composed(155, 50), kOver);
    SetProgressRange(skin.get(), "PV", 0, 10, 1);
    EXPECT_EQ(composed(155, 50), kNormal);
    EXPECT_EQ(composed(155, 100), kDown);

    // The caption is drawn outlined in the inverse colour, in the middle of the bar.
    MakeProgress(skin.get(), "P", 0, 100, 50, 100, true, false);
    SetTextColour(skin.get(), "P", 0xFFFFFF, true);
    bool white = false, black = false;  // on the red of the filled part (10..60)
    for (int y = 10; y < 20; ++y)
        for (int x = 10; x < 60; ++x) {
            const QRgb p = composed(x, y);
            white |= qRed(p) > 200 && qGreen(p) > 200 && qBlue(p) > 200;
            black |= qRed(p) < 10 && qGreen(p) < 10 && qBlue(p) < 10;
        }
    EXPECT_TRUE(white);
    EXPECT_TRUE(black);

    // A progress bar never fires.
    click(50, 15);
    EXPECT_TRUE(clicks.empty());
}

// A caption that fits the bar is drawn whole, whatever the font's fractional advances: the
// ink of "42%" spans about its full advance, where a cut "4…" would span half of it.
TEST_F(ProgressTest, CaptionThatFitsIsNeverCut) {
    MakeProgress(skin.get(), "P", 0, 100, 0, 100, true, false);
    SetTextColour(skin.get(), "P", 0xFFFFFF, true);
    const TSkinButton* p = button("P");
    for (int size : {7, 8, 9, 10, 11, 12}) {
        for (FontSpec& font : button("P")->Fonts) font.Size = size;
        const QFontMetricsF metrics(SkinFont(skin->FontFace, StateFont(*p)));
        for (int value = 0; value <= 100; ++value) {
            SetProgressValue(skin.get(), "P", value);
            const QString caption = p->Caption;
            ASSERT_LT(metrics.horizontalAdvance(caption), p->Main.Rect.width());
            // The caption is white, outlined in black: ink is any pixel of neither look.
            int left = 1000, right = -1;
            for (int y = p->Main.Rect.top; y < p->Main.Rect.bottom; ++y)
                for (int x = p->Main.Rect.left; x < p->Main.Rect.right; ++x) {
                    const QRgb c = composed(x, y);
                    if (c == kNormal || c == kDown || c == kOver) continue;
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
            ASSERT_GE(right, left) << caption.toStdString();
            // Bearings may trim a pixel at each end; the outline adds one at each end.
            EXPECT_GE(right - left + 1 + 3, metrics.horizontalAdvance(caption))
                << caption.toStdString() << " at " << size << " points";
        }
    }
}

// ---- Swatches and tint zones -------------------------------------------------------------

class ColourTest : public SkinFolderFixture {
protected:
    // A 100 x 40 picture; K's rectangle (10, 10)-(30, 30) is dark (16) on its left half and
    // light on its right half, in every state picture.
    void create(bool withColourMask, QSize maskSize = QSize(100, 40), bool withOver = true) {
        auto paint = [](QRgb base) {
            QImage image = Solid(100, 40, base);
            QPainter painter(&image);
            painter.fillRect(QRect(10, 10, 10, 20), QColor(16, 16, 16));
            painter.fillRect(QRect(20, 10, 10, 20), QColor(200, 200, 200));
            painter.fillRect(QRect(40, 10, 10, 10), QColor(240, 235, 250));  // light pixels
            painter.fillRect(QRect(50, 10, 10, 10), QColor(229, 240, 240));
            return image;
        };
        savePicture("normal.bmp", paint(kNormal));
        savePicture("over.bmp", paint(kOver));
        savePicture("down.bmp", paint(kDown));
        std::string ini = "[SCREEN]\r\nNormal=normal.bmp\r\nDown=down.bmp\r\n";
        if (withOver) ini += "Over=over.bmp\r\n";
        if (withColourMask) {
            // Dark (at most 10) only in the top half of K; 20 elsewhere, which counts as
            // dark without a mask (threshold 50) but not on the mask (threshold 10).
            QImage mask = Solid(maskSize.width(), maskSize.height(), qRgb(20, 20, 20));
            QPainter painter(&mask);
            painter.fillRect(QRect(10, 10, 20, 10), QColor(10, 0, 10));
            painter.end();
            savePicture("mask.bmp", mask);
            ini += "ColorMask=mask.bmp\r\n";
        }
        ini += "[BUTTONPOS]\r\n1=K,,10,10,20,20\r\n2=KE,,10,30,20,5\r\n3=S,,40,10,20,10\r\n";
        writeIni("colour.ini", ini);
        skin = CreateSkin(folder(), "colour.ini", nullptr, nullptr, nullptr, 0, 0);
        ASSERT_NE(skin, nullptr);
    }
    QRgb composed(int x, int y) { return Rgb(skin->ComposedImage, x, y); }
    SkinPtr skin;
};

TEST_F(ColourTest, TintBlendsDarkPixelsOfTheComposedPicture) {
    create(false);
    MakeTintZone(skin.get(), "K", 255);
    struct Case {
        SkinColour colour;
        int alpha;
        QRgb dark;  // the dark half after the tint
    };
    const Case cases[] = {
        {MakeSkinColour(255, 0, 0), 255, qRgb(254, 0, 0)},  // 255 x 255 / 256
        {MakeSkinColour(255, 0, 0), 0, qRgb(15, 15, 15)},   // 255 x 16 / 256
        // Outside 0..255 counts as 100: (100 x 255 + 155 x 16) / 256 = 109.
        {MakeSkinColour(255, 0, 0), -1, qRgb(109, 9, 9)},
        {MakeSkinColour(0, 128, 255), 128, qRgb(7, 71, 135)},
    };
    for (const Case& c : cases) {
        // The alpha goes in as a byte; -1 is set directly as MakeTintZone does.
        SetButtonColour(skin.get(), "K", c.colour, c.alpha, true);
        if (c.alpha < 0) {
            MakeTintZone(skin.get(), "K", c.alpha);
            DrawButton(skin.get(), FindButton(skin.get(), "K"));
        }
        EXPECT_EQ(composed(12, 20), c.dark | 0xFF000000u) << c.alpha;
        EXPECT_EQ(composed(25, 20), qRgb(200, 200, 200)) << c.alpha;  // light: untouched
    }
}

TEST_F(ColourTest, ColourMaskDecidesWhereTheTintGoes) {
    create(true);
    MakeTintZone(skin.get(), "K", 255);
    SetButtonColour(skin.get(), "K", MakeSkinColour(0, 0, 255), 255, true);
    // Only the top half is dark on the mask, whatever the picture shows there.
    EXPECT_EQ(composed(12, 12), qRgb(0, 0, 254));
    EXPECT_EQ(composed(25, 12), qRgb(0, 0, 254));
    EXPECT_EQ(composed(12, 25), qRgb(16, 16, 16));
    EXPECT_EQ(composed(25, 25), qRgb(200, 200, 200));
}

TEST_F(ColourTest, ColourMaskSmallerThanThePictureIsNotUsed) {
    create(true, QSize(90, 40));
    MakeTintZone(skin.get(), "K", 255);
    SetButtonColour(skin.get(), "K", MakeSkinColour(0, 0, 255), 255, true);
    EXPECT_EQ(composed(12, 25), qRgb(0, 0, 254));
    EXPECT_EQ(composed(25, 12), qRgb(200, 200, 200));
}

TEST_F(ColourTest, TintNeverBuildsUpAndReachesThePartner) {
    create(false, QSize(), false);  // no Over picture: the hover look draws nothing new
    MakeTintZone(skin.get(), "K", 100);
    MakeTintZone(skin.get(), "KE", 100);
    LinkButtons(skin.get(), "K", "KE", false, true, false);
    SetButtonColour(skin.get(), "K", MakeSkinColour(255, 0, 0), 100, true);
    const QRgb once = composed(12, 20);
    EXPECT_EQ(once, qRgb(109, 9, 9));
    for (int i = 0; i < 3; ++i) {
        MouseUpdate(skin.get(), 15, 15, false, true);
        MouseUpdate(skin.get(), 80, 5, false, true);
    }
    EXPECT_EQ(composed(12, 20), once);
    // The partner rectangle (10, 30)-(30, 35) is the Normal picture there, kNormal, whose
    // channels (0x20) are dark.
    EXPECT_EQ(composed(15, 32),
              qRgb((100 * 255 + 155 * 0x20) / 256, 155 * 0x20 / 256, (155 * 0x20) / 256));
}

TEST_F(ColourTest, SetButtonColourSkipsAnUnchangedTintZoneAndPresentsOnlyOnRequest) {
    create(false);
    MakeTintZone(skin.get(), "K", 100);
    SetButtonColour(skin.get(), "K", MakeSkinColour(255, 0, 0), 100, true);
    skin->ComposedImage.setPixel(12, 12, qRgb(1, 2, 3));
    SetButtonColour(skin.get(), "K", MakeSkinColour(255, 0, 0), 100, true);
    EXPECT_EQ(composed(12, 12), qRgb(1, 2, 3));  // not drawn again
    SetButtonColour(skin.get(), "K", MakeSkinColour(0, 255, 0), 100, false);
    EXPECT_NE(composed(12, 12), qRgb(1, 2, 3));
    EXPECT_TRUE(skin->Dirty);  // drawn, but not presented
}

TEST_F(ColourTest, ZoneColourRedrawsOnlyTheTintAndGivesWhatDrawingTheZoneGives) {
    // Two skins from the same files in step: one coloured by SetButtonColour (the zone
    // drawn whole), one by SetZoneColour.
    create(true);
    SkinPtr whole = std::move(skin);
    create(true);
    TSkin* fast = skin.get();
    savePicture("other.bmp", Solid(100, 40, qRgb(3, 90, 3)));
    for (TSkin* s : {whole.get(), fast}) MakeTintZone(s, "K", 100);
    const SkinColour red = MakeSkinColour(255, 0, 0), green = MakeSkinColour(0, 255, 0),
                     blue = MakeSkinColour(0, 0, 255);
    const QRegion tinted(QRect(10, 10, 20, 10));  // the mask's dark part of K
    const QRegion zone(QRect(10, 10, 20, 20));
    struct Step {
        const char* what;
        std::function<void(TSkin*)> before;  // a change of state, done to both skins
        SkinColour colour;
        int alpha;
        bool onlyTint;  // SetZoneColour redraws only the tint
    };
    const std::string folder = this->folder();
    const Step steps[] = {
        {"first colour: never drawn", nullptr, red, 100, false},
        {"another colour", nullptr, green, 100, true},
        {"another alpha", nullptr, green, 200, true},
        {"hovered", [](TSkin* s) { MouseUpdate(s, 15, 15, false, true); }, blue, 200, true},
        {"left", [](TSkin* s) { MouseUpdate(s, 80, 5, false, true); }, red, 200, true},
        {"checked", [](TSkin* s) { SetButtonChecked(s, "K", true); }, green, 100, true},
        {"hidden", [](TSkin* s) { SetButtonVisible(s, "K", false); }, blue, 100, true},
        {"no colour", nullptr, kNoColour, 100, false},
        {"colour again", nullptr, red, 100, true},
        // A hidden zone is not drawn when its pictures change: the next colour draws it.
        {"new picture",
         [folder](TSkin* s) { SetButtonImages(s, "K", folder, "other.bmp", "", "", "", true); },
         green, 100, false},
        {"caption",
         [](TSkin* s) {
             FindButton(s, "K")->Caption = QStringLiteral("W");
             SetButtonVisible(s, "K", true);
         },
         blue, 100, false},
    };
    for (const Step& step : steps) {
        if (step.before) {
            step.before(whole.get());
            step.before(fast);
        }
        Present(fast, true);
        SetButtonColour(whole.get(), "K", step.colour, step.alpha, false);
        SetZoneColour(fast, FindButton(fast, "K"), step.colour, step.alpha);
        EXPECT_EQ(fast->ComposedImage, whole->ComposedImage) << step.what;
        EXPECT_TRUE(fast->Dirty) << step.what;
        EXPECT_EQ(fast->DirtyRegion, step.onlyTint ? tinted : zone) << step.what;
    }
    // An unchanged colour draws nothing.
    Present(fast, true);
    SetZoneColour(fast, FindButton(fast, "K"), MakeSkinColour(0, 0, 255), 100);
    EXPECT_FALSE(fast->Dirty);
}

TEST_F(ColourTest, Swatches) {
    create(false);
    MakeSwatch(skin.get(), "S", false);
    SetButtonColour(skin.get(), "S", MakeSkinColour(1, 2, 3), 0, true);
    EXPECT_EQ(composed(45, 15), qRgb(1, 2, 3));
    // No colour: the swatch shows its picture.
    SetButtonColour(skin.get(), "S", kNoColour, 0, true);
    EXPECT_EQ(composed(45, 15), qRgb(240, 235, 250));
    // Light recolouring: only pixels with all three channels at least 230.
    MakeSwatch(skin.get(), "S", true);
    SetButtonColour(skin.get(), "S", MakeSkinColour(0, 99, 0), 0, true);
    EXPECT_EQ(composed(45, 15), qRgb(0, 99, 0));
    EXPECT_EQ(composed(55, 15), qRgb(229, 240, 240));
    // The gradient wins over recolouring; SetButtonColour turns it off again.
    SetButtonRainbow(skin.get(), "S", true);
    EXPECT_EQ(composed(40, 15), qRgb(255, 0, 0));
    SetButtonColour(skin.get(), "S", MakeSkinColour(0, 99, 0), 0, true);
    EXPECT_FALSE(FindButton(skin.get(), "S")->Rainbow);
    EXPECT_EQ(composed(40, 15), qRgb(0, 99, 0));
}

TEST(HueGradient, OneStepPerPixelOver768Pixels) {
    QImage image = Solid(800, 3, kNormal);
    PaintHueGradient(image, SkinRect{10, 0, 778, 2});
    EXPECT_EQ(Rgb(image, 10, 0), qRgb(255, 0, 0));
    EXPECT_EQ(Rgb(image, 265, 0), qRgb(0, 0, 255));  // the end of the first segment
    EXPECT_EQ(Rgb(image, 520, 0), qRgb(0, 255, 0));  // ... of the second
    EXPECT_EQ(Rgb(image, 775, 0), qRgb(255, 0, 0));  // ... of the third
    EXPECT_EQ(Rgb(image, 777, 0), qRgb(253, 0, 2));  // and on into the first again
    for (int x = 11; x < 778; ++x) {
        const QRgb a = Rgb(image, x - 1, 0), b = Rgb(image, x, 0);
        const int step = std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) +
                         std::abs(qBlue(a) - qBlue(b));
        ASSERT_EQ(step, 2) << "x " << x;  // one channel up by one, another down by one
        ASSERT_EQ(Rgb(image, x, 1), b);   // every row the same
    }
    EXPECT_EQ(Rgb(image, 9, 0), kNormal);
    EXPECT_EQ(Rgb(image, 778, 0), kNormal);
    EXPECT_EQ(Rgb(image, 100, 2), kNormal);
    // Narrow rectangles stay within the channel range.
    for (int width = 1; width < 6; ++width) PaintHueGradient(image, SkinRect{0, 2, width, 3});
}

// ---- Image frames ------------------------------------------------------------------------

class FrameTest : public ValueSkin {
protected:
    void SetUp() override {
        create({"F,,10,10,50,40", "A,,20,5,30,30", "Far,,70,5,30,30"}, QSize(200, 100));
        // A picture whose pixel (x, y) has red x and green y.
        QImage picture(120, 90, QImage::Format_RGB32);
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x) picture.setPixel(x, y, qRgb(x, y, 7));
        savePicture("photo.bmp", picture);
        savePicture("small.bmp", picture.copy(0, 0, 25, 25));
    }
    // What the frame shows at (x, y), as the picture pixel it came from, or (-1, -1) when
    // it shows the Normal look.
    QPoint source(int x, int y) {
        const QRgb p = Rgb(skin->ImageControl->picture(), x, y);
        if (p == kNormal) return {-1, -1};
        EXPECT_EQ(qBlue(p), 7);
        return {qRed(p), qGreen(p)};
    }
};

TEST_F(FrameTest, SourceWindowAndCropping) {
    MakeImageFrame(skin.get(), "F", "");
    EXPECT_FALSE(button("F")->Enabled);
    ShowFrameImage(skin.get(), "F", folder(), "photo.bmp");
    EXPECT_EQ(source(10, 10), QPoint(0, 0));
    EXPECT_EQ(source(59, 49), QPoint(49, 39));
    EXPECT_EQ(source(60, 20), QPoint(-1, -1));

    // The area button's rectangle (20, 5)-(50, 35) is the window taken from the picture.
    MakeImageFrame(skin.get(), "F", "A");
    EXPECT_FALSE(button("A")->Visible);
    EXPECT_EQ(button("F")->FrameSource, (SkinRect{20, 5, 50, 35}));
    ShowFrameImage(skin.get(), "F", folder(), "photo.bmp");  // the same path: nothing
    EXPECT_EQ(source(10, 10), QPoint(0, 0));
    ShowFrameImage(skin.get(), "F", folder(), "./photo.bmp");
    EXPECT_EQ(source(10, 10), QPoint(20, 5));
    EXPECT_EQ(source(39, 39), QPoint(49, 34));
    EXPECT_EQ(source(40, 20), QPoint(-1, -1));  // the frame shrank to the window's size
    EXPECT_EQ(source(20, 45), QPoint(-1, -1));

    // A picture smaller than the window: the window moves back inside it.
    ShowFrameImage(skin.get(), "F", folder(), "small.bmp");
    EXPECT_EQ(source(10, 10), QPoint(0, 0));
    EXPECT_EQ(source(34, 34), QPoint(24, 24));
    EXPECT_EQ(source(35, 20), QPoint(-1, -1));

    // A window that does not start inside the frame's size is replaced by the frame's own.
    MakeImageFrame(skin.get(), "F", "Far");
    ShowFrameImage(skin.get(), "F", folder(), "photo.bmp");
    EXPECT_EQ(source(10, 10), QPoint(0, 0));
    EXPECT_EQ(source(59, 49), QPoint(49, 39));

    // Frames are never drawn by DrawButton, so a repaint keeps the picture.
    Repaint(skin.get(), "", false);
    EXPECT_EQ(source(59, 49), QPoint(49, 39));
}

TEST_F(FrameTest, MissingPictureRestoresTheFrameAndTheSamePathIsNotReadAgain) {
    MakeImageFrame(skin.get(), "F", "");
    ShowFrameImage(skin.get(), "F", folder(), "photo.bmp");
    ShowFrameImage(skin.get(), "F", folder(), "missing.bmp");
    EXPECT_EQ(source(10, 10), QPoint(-1, -1));
    EXPECT_EQ(source(59, 49), QPoint(-1, -1));

    ShowFrameImage(skin.get(), "F", folder(), "photo.bmp");
    savePicture("photo.bmp", Solid(120, 90, kDown));
    ShowFrameImage(skin.get(), "F", folder(), "photo.bmp");
    EXPECT_EQ(source(10, 10), QPoint(0, 0));  // the file changed, but was not read again

    // Frames are disabled: no click reaches the handler.
    click(55, 45);
    EXPECT_TRUE(clicks.empty());
    // Only image frames show pictures.
    ShowFrameImage(skin.get(), "Far", folder(), "photo.bmp");
    EXPECT_TRUE(button("Far")->FrameFile.empty());
}

}  // namespace
}  // namespace z472::test
