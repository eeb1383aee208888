// Skinned list boxes and centred edits laid over skin items: placement, the skin picture
// behind the rows, the selection tint, text colours, row height, skinned scroll bars; and the
// centred edits: short text centred both ways, long text scrolling, typing staying centred,
// auto-select on keyboard entry.
#include <memory>

#include <QApplication>
#include <QKeyEvent>
#include <QListWidget>

#include "skin/centred_edit.h"
#include "skin/skin_list_box.h"
#include "skin/skin_scroll_bar.h"
#include "skin_input_util.h"
#include "skin_test_util.h"

namespace z472::test {
namespace {

TEST(ListTint, SelectedPixels) {
    struct Case {
        QRgb in, out;
    };
    // (172 c + 84 t) / 256 with t = (166, 202, 240).
    const Case cases[] = {
        {qRgb(0, 0, 0), qRgb(54, 66, 78)},
        {qRgb(255, 255, 255), qRgb(225, 237, 250)},
        {qRgb(20, 22, 26), qRgb(67, 81, 96)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TintSelectedPixel(c.in, kListSelectionTint) | 0xFF000000u, c.out) << c.in;
    QImage image = Solid(4, 4, qRgb(0, 0, 0));
    TintSelectedRect(image, QRect(1, 1, 10, 10), kListSelectionTint);
    EXPECT_EQ(Rgb(image, 0, 0), qRgb(0, 0, 0));
    EXPECT_EQ(Rgb(image, 3, 3), qRgb(54, 66, 78));
}

// A skin whose Normal picture has a striped well under "LIST" (stripes 5 pixels high, so
// the rows show the picture behind them) and a plain field under "EDIT".
class SkinListFixture : public SkinFolderFixture {
protected:
    void SetUp() override {
        QImage normal = Solid(300, 220, kNormal);
        {
            QPainter p(&normal);
            for (int y = 20; y < 200; y += 10) p.fillRect(QRect(20, y, 160, 5), kStripe);
            p.fillRect(QRect(200, 20, 90, 26), kField);
        }
        savePicture("normal.bmp", normal);
        QImage sprite(kScrollSpriteWidth, kScrollSpriteHeight, QImage::Format_RGB32);
        sprite.fill(qRgb(90, 0, 90));
        savePicture("ScrollBar.bmp", sprite);
        SetScrollBarPicture(path("ScrollBar.bmp"));
        writeIni("skin_test.ini",
                 "[SCREEN]\r\nNormal=normal.bmp\r\n[BUTTONPOS]\r\n"
                 "1=LIST,,18,18,164,184,20,20,160,180\r\n"
                 "2=EDIT,,200,20,90,26\r\n");
        form.resize(300, 220);
        skin = CreateSkin(folder(), "skin_test.ini", &form, nullptr, nullptr, 0, 0);
        ASSERT_NE(skin, nullptr);
        skin->ImageControl->move(0, 0);
    }
    void TearDown() override { SetScrollBarPicture(""); }

    static constexpr QRgb kStripe = 0xFF3060A0;
    static constexpr QRgb kField = 0xFF181C20;
    QWidget form;
    SkinPtr skin;
};

TEST_F(SkinListFixture, RowsOnThePictureWithTintedSelection) {
    auto* list = new QListWidget(&form);
    for (int i = 0; i < 5; ++i) list->addItem(QStringLiteral("Macro %1").arg(i + 1));
    ASSERT_TRUE(MakeSkinListBox(list, skin.get(), "LIST"));
    EXPECT_EQ(list->geometry(), QRect(20, 20, 160, 180));  // the text rectangle
    EXPECT_EQ(list->frameShape(), QFrame::NoFrame);
    ASSERT_NE(SkinListDelegate(list), nullptr);
    EXPECT_TRUE(IsSkinScrollBarAttached(list));
    list->setCurrentRow(1);
    form.show();
    QApplication::processEvents();
    EXPECT_EQ(list->visualItemRect(list->item(0)).height(), 18);

    const QImage shot = list->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRect row0 = list->visualItemRect(list->item(0));
    const QRect row1 = list->visualItemRect(list->item(1));
    // Unselected: the picture itself (list y 0..4 is a stripe, 5..9 the well's base).
    EXPECT_EQ(Rgb(shot, 150, row0.top()), kStripe);
    EXPECT_EQ(Rgb(shot, 150, row0.top() + 6), kNormal);
    // Selected: the same picture tinted.
    const int y1 = row1.top();
    EXPECT_EQ(
        Rgb(shot, 150, y1),
        TintSelectedPixel(Rgb(skin->NormalImage, 170, 20 + y1), kListSelectionTint) | 0xFF000000u);
    EXPECT_EQ(
        Rgb(shot, 150, y1 + 3),
        TintSelectedPixel(Rgb(skin->NormalImage, 170, 23 + y1), kListSelectionTint) | 0xFF000000u);
    // Below the last row the picture shows too.
    EXPECT_EQ(Rgb(shot, 150, 120), Rgb(skin->NormalImage, 170, 140));
    // The text: grey on normal rows, white on the selected one.
    bool grey = false, white = false;
    for (int y = row0.top(); y <= row0.bottom(); ++y)
        for (int x = 0; x < 80; ++x) grey |= Rgb(shot, x, y) == 0xFFC0C0C0;
    for (int y = row1.top(); y <= row1.bottom(); ++y)
        for (int x = 0; x < 80; ++x) white |= Rgb(shot, x, y) == 0xFFFFFFFF;
    EXPECT_TRUE(grey);
    EXPECT_TRUE(white);
}

TEST_F(SkinListFixture, MissingItemOrSpriteAndOwnLook) {
    auto* list = new QListWidget(&form);
    list->setGeometry(1, 2, 30, 40);
    EXPECT_FALSE(MakeSkinListBox(list, skin.get(), "NOWHERE"));
    EXPECT_FALSE(MakeSkinListBox(list, nullptr, "LIST"));
    EXPECT_FALSE(MakeSkinListBox(nullptr, skin.get(), "LIST"));
    EXPECT_EQ(list->geometry(), QRect(1, 2, 30, 40));
    EXPECT_EQ(SkinListDelegate(list), nullptr);

    // Without a sprite the list is skinned all the same, with plain scroll bars.
    SetScrollBarPicture(path("none.bmp"));
    SkinListLook look;
    look.RowHeight = 24;
    look.SelectionTint = MakeSkinColour(255, 0, 0);
    ASSERT_TRUE(MakeSkinListBox(list, skin.get(), "LIST", look));
    EXPECT_FALSE(IsSkinScrollBarAttached(list));
    EXPECT_EQ(SkinListDelegate(list)->look().RowHeight, 24);
    list->addItem(QStringLiteral("One"));
    list->setCurrentRow(0);
    form.show();
    QApplication::processEvents();
    EXPECT_EQ(list->visualItemRect(list->item(0)).height(), 24);
    const QImage shot = list->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(Rgb(shot, 150, 6), TintSelectedPixel(kNormal, look.SelectionTint) | 0xFF000000u);
}

// ---- Centred edits ---------------------------------------------------------------------------

// The caret's rectangle, as the edit tells input methods. A line edit places its text (and
// scrolls it) when it paints.
QRect Caret(QLineEdit* edit) {
    edit->grab();
    return edit->inputMethodQuery(Qt::ImCursorRectangle).toRect();
}

// Types text into the edit, key by key.
void Type(QLineEdit* edit, const QString& text) {
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(edit, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(edit, &release);
    }
}

class CentredEditFixture : public ::testing::Test {
protected:
    void SetUp() override {
        form.setWindowFlag(Qt::FramelessWindowHint);
        form.resize(300, 100);
        edit = new TCenterEdit(&form);
        edit->setFrame(false);
        edit->setGeometry(20, 20, 120, 26);
        SetEditColours(edit, 0xC0C0C0, MakeSkinColour(24, 28, 32));
    }
    // The box of the pixels that differ from the background.
    QRect ink() {
        const QImage shot = edit->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QRgb back = qRgb(24, 28, 32);
        QRect box;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                if (Rgb(shot, x, y) != back) box |= QRect(x, y, 1, 1);
        return box;
    }
    QWidget form;
    TCenterEdit* edit = nullptr;
};

TEST_F(CentredEditFixture, ShortTextIsCentredBothWays) {
    edit->setText(QStringLiteral("128"));
    edit->setCursorPosition(0);
    edit->clearFocus();
    const QRect box = ink();
    ASSERT_FALSE(box.isEmpty());
    // Centred within a pixel or two (glyph bearings and the caret's column).
    EXPECT_NEAR(box.center().x(), edit->width() / 2, 2);
    EXPECT_NEAR(box.center().y(), edit->height() / 2, 2);
    EXPECT_EQ(edit->alignment(), Qt::AlignCenter);
}

TEST_F(CentredEditFixture, TypingStaysCentredAndLongTextScrolls) {
    ASSERT_TRUE(ShowActive(form));
    edit->setFocus();
    Type(edit, QStringLiteral("12"));
    const int caret2 = Caret(edit).center().x();
    Type(edit, QStringLiteral("34"));
    const int caret4 = Caret(edit).center().x();
    // The text grows to both sides: the caret at its end moves right by half the new width.
    const int added = edit->fontMetrics().horizontalAdvance(QStringLiteral("34"));
    EXPECT_NEAR(caret4 - caret2, added / 2, 2);
    EXPECT_EQ(edit->text(), QStringLiteral("1234"));

    // Longer than the edit: it scrolls so the caret at the end stays in view.
    edit->setText(QString(60, QLatin1Char('8')) + QStringLiteral("X"));
    edit->end(false);
    EXPECT_LT(Caret(edit).center().x(), edit->width());
    EXPECT_GE(Caret(edit).left(), edit->width() / 2);
    edit->home(false);
    EXPECT_LE(Caret(edit).left(), edit->width() / 2);
}

TEST_F(CentredEditFixture, AutoSelectOnKeyboardEntry) {
    auto* other = new QLineEdit(&form);
    other->setGeometry(150, 20, 100, 26);
    ASSERT_TRUE(ShowActive(form));
    edit->setText(QStringLiteral("42"));
    other->setFocus();
    edit->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(edit->hasSelectedText());  // the platform edit's default

    other->setFocus();
    edit->setAutoSelect(false);
    edit->deselect();
    edit->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(edit->hasFocus());
    EXPECT_FALSE(edit->hasSelectedText());
}

TEST(CentredEdit, ColoursLeaveNoColourAlone) {
    TTntCenterEdit edit;
    const QColor base = edit.palette().color(QPalette::Base);
    SetEditColours(&edit, 0x0000FF, kNoColour);
    EXPECT_EQ(edit.palette().color(QPalette::Text), QColor(255, 0, 0));
    EXPECT_EQ(edit.palette().color(QPalette::Base), base);
    SetEditColours(nullptr, 0, 0);  // nothing to colour
}

}  // namespace
}  // namespace z472::test
