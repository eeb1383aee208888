// The colour field and colour bar: RGB <-> HSV round trips (greys and black included), the
// reversed axes of field and bar, user moves that report the colour and code that does not,
// the bar following the field's hue and saturation, the arrow on the side away from the
// field, and the painting (plane, cross, repaints limited to the cross).
#include <cstdlib>
#include <vector>

#include <QEvent>
#include <QPaintEvent>
#include <QRegion>

#include "skin/colour_field.h"
#include "skin_input_util.h"
#include "skin_test_util.h"

namespace z472::test {
namespace {

bool SameRgb(const QColor& a, const QColor& b) {
    return a.toRgb().rgb() == b.toRgb().rgb();
}

// Channels within `tolerance` of each other (gradients are drawn, not computed per pixel).
bool NearRgb(QRgb a, QRgb b, int tolerance) {
    return std::abs(qRed(a) - qRed(b)) <= tolerance &&
           std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

::testing::AssertionResult IsColour(const QColor& actual, int r, int g, int b) {
    if (SameRgb(actual, QColor(r, g, b))) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "(" << actual.red() << ", " << actual.green() << ", " << actual.blue()
           << ") instead of (" << r << ", " << g << ", " << b << ")";
}

TEST(HsvConversion, EveryByteColourComesBackUnchanged) {
    int wrong = 0;
    for (int r = 0; r < 256; ++r)
        for (int g = 0; g < 256; ++g)
            for (int b = 0; b < 256; ++b) {
                const HsvColour hsv = HsvFromRgb(QColor(r, g, b));
                const QColor back = RgbFromHsv(hsv.hue, hsv.saturation, hsv.value);
                if (back.red() != r || back.green() != g || back.blue() != b) {
                    if (++wrong < 5) ADD_FAILURE() << r << ", " << g << ", " << b;
                }
            }
    EXPECT_EQ(wrong, 0);
}

TEST(HsvConversion, GreysHaveNoHueAndBlackNoSaturation) {
    struct Case {
        QColor rgb;
        double hue, saturation, value;
    };
    const Case cases[] = {
        {QColor(0, 0, 0), -1, -1, 0},
        {QColor(128, 128, 128), -1, 0, 128 / 255.0},
        {QColor(255, 255, 255), -1, 0, 1},
        {QColor(255, 0, 0), 0, 1, 1},
        {QColor(0, 0, 255), 240, 1, 1},
        {QColor(255, 0, 255), 300, 1, 1},
        {QColor(100, 50, 50), 0, 0.5, 100 / 255.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rgb.name().toStdString());
        const HsvColour hsv = HsvFromRgb(c.rgb);
        EXPECT_DOUBLE_EQ(hsv.hue, c.hue);
        EXPECT_DOUBLE_EQ(hsv.saturation, c.saturation);
        EXPECT_DOUBLE_EQ(hsv.value, c.value);
    }
    // 360 degrees is red again; a hue below 0 counts from 360 down.
    EXPECT_TRUE(IsColour(RgbFromHsv(360, 1, 1), 255, 0, 0));
    EXPECT_TRUE(IsColour(RgbFromHsv(-60, 1, 1), 255, 0, 255));
}

// A form with a field of 361 x 101 pixels (one degree of hue and one hundredth of saturation
// per pixel) and a vertical bar right of it whose track is 101 pixels long.
class ColourFieldTest : public ::testing::Test {
protected:
    void SetUp() override {
        form.setWindowFlag(Qt::FramelessWindowHint);
        form.resize(420, 130);
        field = new ColourField(&form);
        field->setGeometry(kFieldLeft, kTop, 361, 101);
        bar = new ColourBar(&form);
        bar->setGeometry(380, kTop - (ColourBar::kArrowWidth - 1), 22,
                         101 + 2 * (ColourBar::kArrowWidth - 1));
        bar->SetField(field);
        QObject::connect(field, &ColourField::colourChanged,
                         [this](QColor c) { reported.push_back(c); });
        QObject::connect(bar, &ColourBar::colourChanged,
                         [this](QColor c) { reported.push_back(c); });
    }

    void showForm() { ASSERT_TRUE(ShowActive(form)); }

    // Window-system input at a pixel of a control.
    void send(QWidget* control, QPoint at, QEvent::Type type, Qt::MouseButtons held,
              Qt::MouseButton button = Qt::LeftButton) {
        const QPoint onForm = control->mapTo(&form, at);
        qt_handleMouseEvent(form.windowHandle(), QPointF(onForm), QPointF(form.mapToGlobal(onForm)),
                            held, button, type, Qt::NoModifier, ++timestamp);
    }
    void press(QWidget* c, QPoint at) { send(c, at, QEvent::MouseButtonPress, Qt::LeftButton); }
    void drag(QWidget* c, QPoint at) {
        send(c, at, QEvent::MouseMove, Qt::LeftButton, Qt::NoButton);
    }
    void release(QWidget* c, QPoint at) { send(c, at, QEvent::MouseButtonRelease, Qt::NoButton); }
    void click(QWidget* c, QPoint at) {
        press(c, at);
        release(c, at);
    }

    static constexpr int kFieldLeft = 10;
    static constexpr int kTop = 10;
    QWidget form;
    ColourField* field = nullptr;
    ColourBar* bar = nullptr;
    std::vector<QColor> reported;
    int timestamp = 0;
};

TEST_F(ColourFieldTest, SetColourThenColourGivesTheColourBack) {
    const QColor colours[] = {
        QColor(0, 0, 0),      QColor(255, 255, 255), QColor(128, 128, 128), QColor(1, 1, 1),
        QColor(255, 0, 0),    QColor(0, 255, 0),     QColor(0, 0, 255),     QColor(255, 255, 0),
        QColor(0, 255, 255),  QColor(255, 0, 255),   QColor(255, 85, 0),    QColor(12, 200, 77),
        QColor(200, 100, 51), QColor(254, 255, 255), QColor(0, 0, 1),       QColor(255, 0, 1),
    };
    for (const QColor& c : colours) {
        SCOPED_TRACE(c.name().toStdString());
        field->SetColour(c);
        EXPECT_TRUE(SameRgb(field->Colour(), c));
        EXPECT_TRUE(SameRgb(bar->Colour(), c));
        // Through the bar as well, from another colour.
        field->SetColour(QColor(10, 20, 30));
        bar->SetColour(c);
        EXPECT_TRUE(SameRgb(field->Colour(), c));
    }
    // A coarse walk through the whole cube, each colour set after its neighbour.
    for (int r = 0; r < 256; r += 17)
        for (int g = 0; g < 256; g += 17)
            for (int b = 0; b < 256; b += 17) {
                field->SetColour(QColor(r, g, b));
                ASSERT_TRUE(IsColour(field->Colour(), r, g, b));
            }
    EXPECT_TRUE(reported.empty());  // code never reports
}

TEST_F(ColourFieldTest, GreysKeepTheHueAndBlackKeepsThePoint) {
    field->SetColour(QColor(255, 85, 0));  // hue 20
    const QPoint orange = field->PointPixel();
    EXPECT_EQ(orange, QPoint(340, 0));

    // Black: hue and saturation stay, only the value drops; raising the value again on the
    // bar brings the colour back.
    field->SetColour(QColor(0, 0, 0));
    EXPECT_EQ(field->PointPixel(), orange);
    EXPECT_DOUBLE_EQ(bar->Value(), 0);
    showForm();
    click(bar, QPoint(5, bar->TrackRect().top()));
    EXPECT_TRUE(IsColour(field->Colour(), 255, 85, 0));

    // A grey keeps the hue: the point drops to the grey row of its own column.
    field->SetColour(QColor(128, 128, 128));
    EXPECT_DOUBLE_EQ(field->Hue(), 20);
    EXPECT_EQ(field->PointPixel(), QPoint(340, 100));
    EXPECT_TRUE(IsColour(field->Colour(), 128, 128, 128));
}

TEST_F(ColourFieldTest, FieldAxesAreReversed) {
    // Hue grows from the right edge to the left, saturation from the bottom row to the top.
    struct Case {
        QPoint pixel;
        int r, g, b;
    };
    const Case cases[] = {
        {{0, 0}, 255, 0, 0},         // 360 degrees, full colour
        {{90, 0}, 128, 0, 255},      // 270 degrees
        {{240, 0}, 0, 255, 0},       // 120 degrees
        {{300, 0}, 255, 255, 0},     // 60 degrees
        {{240, 50}, 128, 255, 128},  // 120 degrees at half saturation
        {{120, 100}, 255, 255, 255}, {{360, 100}, 255, 255, 255},
    };
    showForm();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pixel.x() << ", " << c.pixel.y());
        field->SetColour(QColor(0, 0, 255));  // the point elsewhere, value full
        reported.clear();
        click(field, c.pixel);
        EXPECT_TRUE(IsColour(field->Colour(), c.r, c.g, c.b));
        ASSERT_EQ(reported.size(), 1u);
        EXPECT_TRUE(IsColour(reported[0], c.r, c.g, c.b));
        EXPECT_EQ(field->PointPixel(), c.pixel);
    }
}

TEST_F(ColourFieldTest, BarValueRunsFromFullAtTheTopOrLeftToBlack) {
    field->SetColour(QColor(0, 0, 255));
    showForm();
    const QRect track = bar->TrackRect();
    EXPECT_EQ(track.height(), 101);
    struct Case {
        int along;  // pixels from the track's start
        int blue;
    };
    for (const Case& c : {Case{0, 255}, Case{50, 128}, Case{100, 0}, Case{25, 191}}) {
        SCOPED_TRACE(c.along);
        click(bar, QPoint(3, track.top() + c.along));
        EXPECT_TRUE(IsColour(bar->Colour(), 0, 0, c.blue));
        EXPECT_TRUE(IsColour(field->Colour(), 0, 0, c.blue));
    }
    // Dragged past either end of the bar, the value stays at that end.
    press(bar, QPoint(3, track.top() + 50));
    drag(bar, QPoint(3, -40));
    EXPECT_TRUE(IsColour(bar->Colour(), 0, 0, 255));
    drag(bar, QPoint(3, bar->height() + 40));
    release(bar, QPoint(3, bar->height() + 40));
    EXPECT_TRUE(IsColour(bar->Colour(), 0, 0, 0));

    // Laid horizontally, the full value is at the left end.
    bar->setGeometry(kFieldLeft, 115, 109, 12);
    bar->SetHorizontal(true);
    EXPECT_EQ(bar->orientation(), Qt::Horizontal);
    const QRect lying = bar->TrackRect();
    EXPECT_EQ(lying.width(), 101);
    click(bar, QPoint(lying.left(), 2));
    EXPECT_TRUE(IsColour(bar->Colour(), 0, 0, 255));
    click(bar, QPoint(lying.right(), 2));
    EXPECT_TRUE(IsColour(bar->Colour(), 0, 0, 0));
}

TEST_F(ColourFieldTest, DragsReportEveryMoveAndCodeNever) {
    showForm();
    press(field, QPoint(300, 0));   // yellow
    drag(field, QPoint(240, 0));    // green
    drag(field, QPoint(240, 0));    // no move: nothing to report
    drag(field, QPoint(-40, 500));  // beyond the corner: held at the edges (red hue, grey row)
    release(field, QPoint(-40, 500));
    drag(field, QPoint(300, 0));  // no button held: no move
    ASSERT_EQ(reported.size(), 3u);
    EXPECT_TRUE(IsColour(reported[0], 255, 255, 0));
    EXPECT_TRUE(IsColour(reported[1], 0, 255, 0));
    EXPECT_TRUE(IsColour(reported[2], 255, 255, 255));
    EXPECT_EQ(field->PointPixel(), QPoint(0, 100));

    // The right button does not move the point.
    send(field, QPoint(90, 0), QEvent::MouseButtonPress, Qt::RightButton, Qt::RightButton);
    send(field, QPoint(90, 0), QEvent::MouseButtonRelease, Qt::NoButton, Qt::RightButton);
    EXPECT_EQ(field->PointPixel(), QPoint(0, 100));

    // The bar: a drag reports the combined colour.
    reported.clear();
    click(field, QPoint(240, 0));  // green
    press(bar, QPoint(3, bar->TrackRect().top()));
    drag(bar, QPoint(3, bar->TrackRect().top() + 100));
    release(bar, QPoint(3, bar->TrackRect().top() + 100));
    ASSERT_EQ(reported.size(), 2u);  // the press at full value changed nothing
    EXPECT_TRUE(IsColour(reported[1], 0, 0, 0));

    reported.clear();
    field->SetColour(QColor(12, 200, 77));
    bar->SetColour(QColor(1, 2, 3));
    field->SetHueSaturation(100, 0.5);
    bar->SetValue(0.25);
    EXPECT_TRUE(reported.empty());
}

TEST_F(ColourFieldTest, BarShowsTheFieldsHueAndSaturation) {
    showForm();
    auto ends = [&] {
        const QImage shown = bar->grab().toImage();
        const QRect track = bar->TrackRect();
        return std::pair{Rgb(shown, track.center().x(), track.top()),
                         Rgb(shown, track.center().x(), track.bottom())};
    };
    click(field, QPoint(240, 50));  // green at half saturation
    auto [top, bottom] = ends();
    EXPECT_TRUE(NearRgb(top, qRgb(128, 255, 128), 3)) << std::hex << top;
    EXPECT_TRUE(NearRgb(bottom, qRgb(0, 0, 0), 3)) << std::hex << bottom;

    field->SetColour(QColor(255, 0, 255));  // code moves follow too
    std::tie(top, bottom) = ends();
    EXPECT_TRUE(NearRgb(top, qRgb(255, 0, 255), 3)) << std::hex << top;

    // Unlinked, the bar is a grey scale and its colour no longer follows the field.
    bar->SetField(nullptr);
    EXPECT_EQ(field->Bar(), nullptr);
    std::tie(top, bottom) = ends();
    EXPECT_TRUE(NearRgb(top, qRgb(255, 255, 255), 3)) << std::hex << top;
    EXPECT_TRUE(IsColour(field->Colour(), 255, 0, 255));  // full value without a bar

    // A second bar takes the field over from the first.
    bar->SetField(field);
    ColourBar other(&form);
    other.SetField(field);
    EXPECT_EQ(field->Bar(), &other);
    EXPECT_EQ(bar->Field(), nullptr);
}

TEST_F(ColourFieldTest, ArrowIsWhiteOnTheSideAwayFromTheField) {
    showForm();
    bar->SetValue(0.5);
    struct Case {
        const char* where;
        QRect geometry;
        bool horizontal;
        bool after;
    };
    const Case cases[] = {
        {"right of the field", QRect(380, 6, 22, 109), false, true},
        {"left of the field", QRect(0, 6, 9, 109), false, false},
        {"below the field", QRect(10, 112, 109, 16), true, true},
        {"above the field", QRect(10, 0, 109, 9), true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        bar->setGeometry(c.geometry);
        bar->SetHorizontal(c.horizontal);
        EXPECT_EQ(bar->ArrowAfterTrack(), c.after);
        const QImage shown = bar->grab().toImage();
        const QRect track = bar->TrackRect();
        // The arrow's tip two pixels off the track, and its base the arrow width further.
        const int along =
            c.horizontal ? track.left() + track.width() / 2 : track.top() + track.height() / 2;
        const int tip = c.after ? (c.horizontal ? track.bottom() : track.right()) + 2
                                : (c.horizontal ? track.top() : track.left()) - 2;
        const int base =
            c.after ? tip + ColourBar::kArrowWidth - 1 : tip - (ColourBar::kArrowWidth - 1);
        auto at = [&](int across, int offset) {
            return c.horizontal ? Rgb(shown, along + offset, across)
                                : Rgb(shown, across, along + offset);
        };
        EXPECT_EQ(at(tip, 0), 0xFFFFFFFFu);
        EXPECT_EQ(at(base, 3), 0xFFFFFFFFu);
        EXPECT_EQ(at(base, 0), 0xFFFFFFFFu);
        // Beyond the arrow's half height the lane is the black background.
        EXPECT_EQ(at(base, 6), 0xFF000000u);
    }
}

TEST_F(ColourFieldTest, PaintsThePlaneAndTheCross) {
    showForm();
    field->SetColour(QColor(0, 255, 0));  // point at (240, 0)
    QImage shown = field->grab().toImage();
    EXPECT_EQ(Rgb(shown, 0, 50), qRgb(255, 128, 128));  // 360 degrees, half saturation
    EXPECT_EQ(Rgb(shown, 60, 0), qRgb(255, 0, 255));    // 300 degrees
    EXPECT_EQ(Rgb(shown, 180, 100), qRgb(255, 255, 255));
    // A white cross with a gap at its centre.
    EXPECT_EQ(Rgb(shown, 240 + ColourField::kCrossArm, 0), 0xFFFFFFFFu);
    EXPECT_EQ(Rgb(shown, 240 - 3, 0), 0xFFFFFFFFu);
    EXPECT_EQ(Rgb(shown, 240, 3), 0xFFFFFFFFu);
    EXPECT_EQ(Rgb(shown, 240, 0), qRgb(0, 255, 0));

    // A new size gets a new plane.
    field->resize(181, 51);
    shown = field->grab().toImage();
    EXPECT_EQ(Rgb(shown, 30, 0), qRgb(255, 0, 255));  // 300 degrees again
    EXPECT_EQ(Rgb(shown, 90, 50), qRgb(255, 255, 255));
}

TEST_F(ColourFieldTest, AMoveRepaintsOnlyTheOldAndTheNewCross) {
    struct PaintSpy : QObject {
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Paint)
                painted += static_cast<QPaintEvent*>(event)->region();
            return false;
        }
        QRegion painted;
    } spy;
    showForm();
    field->SetColour(QColor(255, 0, 0));  // the point at the right edge
    WaitFor([] { return false; }, 100);   // the first paint is done
    field->installEventFilter(&spy);
    click(field, QPoint(100, 40));
    ASSERT_TRUE(WaitFor([&] { return !spy.painted.isEmpty(); }));
    QApplication::processEvents();
    const int reach = ColourField::kCrossArm + 2;
    const QRegion allowed = QRegion(QRect(360 - reach, -reach, 2 * reach + 1, 2 * reach + 1)) +
                            QRegion(QRect(100 - reach, 40 - reach, 2 * reach + 1, 2 * reach + 1));
    EXPECT_TRUE((spy.painted - allowed).isEmpty());
    EXPECT_TRUE(spy.painted.contains(QPoint(100, 40)));
    EXPECT_TRUE(spy.painted.contains(QPoint(360, 0)));
}

}  // namespace
}  // namespace z472::test
