// Presenting the composed picture: a hover change copies and repaints only the buttons that
// changed, and what the image control shows afterwards is the composed picture.
#include <QApplication>
#include <QPaintEvent>

#include "skin/skin.h"
#include "skin/skin_draw.h"
#include "skin/skin_mouse.h"
#include "skin_input_util.h"
#include "skin_test_util.h"

namespace z472::test {
namespace {

// Notes the region of every paint event of a widget.
class PaintRecorder : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) painted += static_cast<QPaintEvent*>(event)->region();
        return false;
    }
    QRegion painted;
};

class PresentTest : public SkinFolderFixture {
protected:
    void SetUp() override {
        writeStandardSkin({"A,,10,10,40,30", "B,,100,10,40,30", "C,,200,10,40,30",
                           "S,,20,60,60,30,14"},  // S is slanted: its top row reaches right
                          "", true, QSize(300, 100));
        skin = createStandard(&form);
        ASSERT_NE(skin, nullptr);
        form.resize(300, 100);
        ASSERT_TRUE(ShowActive(form));
        skin->ImageControl->installEventFilter(&recorder);
        settle();
    }
    void settle() {
        WaitFor([] { return false; }, 50);
        recorder.painted = QRegion();
    }
    QImage shown() {
        return skin->ImageControl->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
    QRect rectOf(const char* name) {
        const SkinRect& r = FindButton(skin.get(), name)->IniRect;
        return QRect(r.left, r.top, r.width(), r.height());
    }

    QWidget form;
    SkinPtr skin;
    PaintRecorder recorder;
};

TEST_F(PresentTest, HoverRepaintsOnlyTheChangedButtons) {
    MouseUpdate(skin.get(), 20, 20, false, true);  // over A
    settle();

    MouseUpdate(skin.get(), 110, 20, false, true);  // from A to B
    EXPECT_FALSE(skin->Dirty);
    EXPECT_TRUE(skin->DirtyRegion.isEmpty());
    ASSERT_TRUE(WaitFor([&] { return !recorder.painted.isEmpty(); }));
    WaitFor([] { return false; }, 30);
    const QRegion painted = recorder.painted;
    EXPECT_TRUE(painted.contains(rectOf("A")));
    EXPECT_TRUE(painted.contains(rectOf("B")));
    EXPECT_FALSE(painted.intersects(rectOf("C")));
    EXPECT_TRUE((painted - (QRegion(rectOf("A")) + rectOf("B"))).isEmpty());

    // What the control shows is the composed picture: A back to normal, B hovered.
    EXPECT_EQ(skin->ImageControl->picture(), skin->ComposedImage);
    const QImage picture = shown();
    EXPECT_EQ(picture, skin->ComposedImage.convertToFormat(QImage::Format_RGB32));
    EXPECT_EQ(Rgb(picture, 20, 20), kNormal);
    EXPECT_EQ(Rgb(picture, 110, 20), kOver);
}

TEST_F(PresentTest, SlantedButtonAndForcedPresent) {
    // A slanted button's top row reaches past its rectangle: that is repainted too.
    MouseUpdate(skin.get(), 40, 80, false, true);
    ASSERT_TRUE(WaitFor([&] { return !recorder.painted.isEmpty(); }));
    EXPECT_TRUE(recorder.painted.contains(QRect(20, 60, 74, 30)));
    EXPECT_EQ(shown(), skin->ComposedImage.convertToFormat(QImage::Format_RGB32));

    // Drawing that marks no region, and a forced present, show the whole picture.
    settle();
    skin->ComposedImage.setPixel(290, 90, 0xFF123456);
    skin->Dirty = true;
    Present(skin.get(), false);
    ASSERT_TRUE(WaitFor([&] { return recorder.painted.contains(QPoint(290, 90)); }));
    EXPECT_EQ(Rgb(shown(), 290, 90), 0xFF123456u);
    MarkDirty(*skin, SkinRect{0, 0, 0, 0});  // an empty rectangle marks nothing but Dirty
    EXPECT_TRUE(skin->Dirty);
    EXPECT_TRUE(skin->DirtyRegion.isEmpty());
}

}  // namespace
}  // namespace z472::test
