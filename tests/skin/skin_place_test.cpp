// Placing and shaping the form: centring inside the screen, the window region from the mask
// bitmap of each supported depth, and the transparent colour.
#include <string>

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include "skin/skin.h"
#include "skin_test_util.h"

namespace z472::test {
namespace {

// A 200 x 100 picture with white 10 x 10 corners: the rounded window.
QImage CornerMask(QRgb inside = qRgb(0, 0, 0)) {
    QImage mask = Solid(200, 100, inside);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) {
            mask.setPixel(x, y, qRgb(255, 255, 255));
            mask.setPixel(199 - x, 99 - y, qRgb(255, 255, 255));
        }
    return mask;
}

class SkinPlace : public SkinFolderFixture {
protected:
    SkinPtr create(const std::string& screenExtra) {
        writeStandardSkin({"A,,10,10,20,20"}, screenExtra);
        return CreateSkin(folder(), "skin_test.ini", &form, nullptr, nullptr, 0, 0);
    }
    QRect screen() const { return QGuiApplication::primaryScreen()->geometry(); }

    QWidget form;
};

TEST_F(SkinPlace, CentredInTheRectangleAndKeptOnTheScreen) {
    SkinPtr skin = create("");
    ASSERT_NE(skin, nullptr);
    const QRect s = screen();
    ASSERT_GE(s.width(), 400);
    ASSERT_GE(s.height(), 200);

    EXPECT_TRUE(PlaceForm(skin.get(), s.left(), s.top(), s.left() + s.width(), s.top() + s.height(),
                          true, 0xFFFFFF));
    EXPECT_EQ(form.geometry(),
              QRect(s.left() + (s.width() - 200) / 2, s.top() + (s.height() - 100) / 2, 200, 100));

    // Over a 301 x 151 window at (50, 40): halves rounded toward zero.
    EXPECT_TRUE(PlaceForm(skin.get(), 50, 40, 351, 191, true, 0xFFFFFF));
    EXPECT_EQ(form.geometry(), QRect(50 + 50, 40 + 25, 200, 100));
    EXPECT_TRUE(PlaceForm(skin.get(), 50, 40, 351, 191, false, 0xFFFFFF));
    EXPECT_EQ(form.geometry().topLeft(), QPoint(50, 40));

    // Pushed back inside at the right and bottom, and at the left and top.
    const int right = s.left() + s.width();
    const int bottom = s.top() + s.height();
    EXPECT_TRUE(
        PlaceForm(skin.get(), right - 50, bottom - 20, right + 100, bottom + 10, false, 0xFFFFFF));
    EXPECT_EQ(form.geometry().topLeft(), QPoint(right - 200, bottom - 100));
    EXPECT_TRUE(
        PlaceForm(skin.get(), s.left(), s.top(), s.left() + 100, s.top() + 50, true, 0xFFFFFF));
    EXPECT_EQ(form.geometry().topLeft(), s.topLeft());

    // A rectangle without size only shapes the window.
    const QRect before = form.geometry();
    EXPECT_TRUE(PlaceForm(skin.get(), 0, 0, 0, 0, true, 0xFFFFFF));
    EXPECT_EQ(form.geometry(), before);

    // No form: nothing to place.
    SkinPtr formless = CreateSkin(folder(), "skin_test.ini", nullptr, nullptr, nullptr, 0, 0);
    ASSERT_NE(formless, nullptr);
    EXPECT_FALSE(PlaceForm(formless.get(), 0, 0, 100, 100, true, 0xFFFFFF));
}

TEST_F(SkinPlace, WindowRegionFromMaskOfEachDepth) {
    const struct {
        const char* file;
        std::function<void(const std::string&)> write;
        bool shaped;
    } cases[] = {
        {"mask8.bmp", [](const std::string& p) { WriteBmp(p, CornerMask(), 8); }, true},
        {"mask16.bmp", [](const std::string& p) { WriteBmp(p, CornerMask(), 16); }, true},
        {"mask24.bmp",
         [](const std::string& p) { CornerMask().save(QString::fromStdString(p), "BMP"); }, true},
        // The fourth byte of 32-bit pixels is not part of the colour.
        {"mask32.bmp", [](const std::string& p) { WriteBmp(p, CornerMask(), 32, 0xFF); }, true},
        // Other depths give no region: 4 bits (what Qt writes for a small palette) and 1 bit.
        {"mask4.bmp",
         [](const std::string& p) {
             CornerMask()
                 .convertToFormat(QImage::Format_Indexed8)
                 .save(QString::fromStdString(p), "BMP");
             ASSERT_EQ(ReadAll(p)[28], 4);
         },
         false},
        {"mask1.bmp",
         [](const std::string& p) {
             CornerMask()
                 .convertToFormat(QImage::Format_Mono)
                 .save(QString::fromStdString(p), "BMP");
         },
         false},
        {"missing.bmp", [](const std::string&) {}, false},
        {"", [](const std::string&) {}, false},
    };
    for (const auto& c : cases) {
        if (*c.file) c.write(path(c.file));
        SkinPtr skin = create(std::string("Mask=") + c.file + "\r\n");
        ASSERT_NE(skin, nullptr) << c.file;
        EXPECT_TRUE(PlaceForm(skin.get(), 0, 0, 800, 600, true, 0xFFFFFF)) << c.file;
        const QRegion mask = form.mask();
        if (!c.shaped) {
            EXPECT_TRUE(mask.isEmpty()) << c.file;
            continue;
        }
        EXPECT_FALSE(mask.contains(QPoint(0, 0))) << c.file;
        EXPECT_FALSE(mask.contains(QPoint(9, 9))) << c.file;
        EXPECT_FALSE(mask.contains(QPoint(199, 99))) << c.file;
        EXPECT_TRUE(mask.contains(QPoint(10, 0))) << c.file;
        EXPECT_TRUE(mask.contains(QPoint(0, 10))) << c.file;
        EXPECT_TRUE(mask.contains(QPoint(100, 50))) << c.file;
        EXPECT_TRUE(mask.contains(QPoint(199, 0))) << c.file;
        // Freeing the skin takes its shape off the form.
        FreeSkin(skin);
        EXPECT_TRUE(form.mask().isEmpty()) << c.file;
    }
}

TEST_F(SkinPlace, TransparentColourCutsTheWindowTogetherWithTheMask) {
    // Normal picture with a magenta left column band (x < 5) that the desktop shows through.
    QImage normal = Solid(200, 100, kNormal);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 5; ++x) normal.setPixel(x, y, qRgb(255, 0, 255));
    CornerMask().save(QString::fromStdString(path("mask.bmp")), "BMP");
    savePicture("band.bmp", normal);
    writeIni("band.ini",
             "[SCREEN]\r\nNormal=band.bmp\r\nTransparentColor=255,0,255\r\nMask=mask.bmp\r\n");
    writeIni("band_unmasked.ini", "[SCREEN]\r\nNormal=band.bmp\r\nTransparentColor=255,0,255\r\n");
    SkinPtr skin = CreateSkin(folder(), "band.ini", &form, nullptr, nullptr, 0, 0);
    ASSERT_NE(skin, nullptr);
    ASSERT_EQ(skin->TransparentColour, 0xFF00FFu);
    EXPECT_EQ(form.palette().color(QPalette::Window), QColor(255, 0, 255));
    EXPECT_FALSE(form.mask().contains(QPoint(2, 50)));
    EXPECT_TRUE(form.mask().contains(QPoint(5, 50)));
    EXPECT_TRUE(form.mask().contains(QPoint(5, 5)));
    EXPECT_TRUE(PlaceForm(skin.get(), 0, 0, 800, 600, true, 0xFFFFFF));
    EXPECT_FALSE(form.mask().contains(QPoint(2, 50)));
    EXPECT_FALSE(form.mask().contains(QPoint(5, 5)));
    EXPECT_TRUE(form.mask().contains(QPoint(100, 50)));

    // A new skin replacing this one keeps its own shape.
    SkinPtr next = CreateSkin(folder(), "band_unmasked.ini", &form, nullptr, nullptr, 0, 0);
    skin = std::move(next);
    EXPECT_FALSE(form.mask().contains(QPoint(2, 50)));
    EXPECT_TRUE(form.mask().contains(QPoint(5, 5)));

    // Values that are not three numbers within 0..255 are ignored.
    for (const char* value : {"256,0,0", "1,2", "-1,0,0", "red"}) {
        FreeSkin(skin);
        skin = create(std::string("TransparentColor=") + value + "\r\n");
        ASSERT_NE(skin, nullptr);
        EXPECT_FALSE(skin->TransparentColour.has_value()) << value;
        EXPECT_TRUE(form.mask().isEmpty()) << value;
    }
}

}  // namespace
}  // namespace z472::test
