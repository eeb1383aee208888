// A look kept as the tiles where it differs from the Normal picture must draw exactly what the
// whole picture drew, also where the Normal picture changes afterwards and where a look is
// written into.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "skin/skin_look.h"
#include "skin/skin_picture.h"
#include "skin_test_util.h"

namespace z472::test {
namespace {

// A background with a gradient (no two tiles alike) of a size that is no multiple of a tile.
QImage Background(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(x & 0xFF, y & 0xFF, (x ^ y) & 0xFF));
    return image;
}

// The background with two "buttons" painted differently, one across a tile corner and
// one at the far edge.
QImage WithButtons(const QImage& background, QRgb colour) {
    QImage image = background.copy();
    QPainter painter(&image);
    painter.fillRect(QRect(10, 12, 30, 9), QColor::fromRgb(colour));
    painter.fillRect(QRect(background.width() - 5, background.height() - 3, 5, 3),
                     QColor::fromRgb(colour));
    return image;
}

TEST(SkinLook, DrawsWhatTheWholePictureDrawsAndKeepsOnlyTheTilesThatDiffer) {
    const QImage normal = Background(101, 67);
    const QImage over = WithButtons(normal, 0xFF2020A0);
    const SkinLook look(over, &normal);
    EXPECT_EQ(look.size(), over.size());
    EXPECT_EQ(look.toImage(), over);
    // 10..40 x 12..21 covers tile columns 0..2 and rows 0..1; the corner one tile.
    EXPECT_EQ(look.ownTiles(), 3u * 2u + 1u);

    // Copies, straight and slanted, of rectangles reaching outside the picture.
    for (const SkinRect r : {SkinRect{-3, -4, 60, 30}, SkinRect{90, 50, 200, 200},
                             SkinRect{0, 0, 101, 67}, SkinRect{15, 14, 16, 15}}) {
        for (const auto [left, right] : {std::pair{0, 0}, std::pair{6, -4}, std::pair{-7, 9}}) {
            QImage fromWhole = Solid(101, 67, kNormal), fromLook = fromWhole;
            CopySlantedRect(fromWhole, over, r, left, right);
            CopySlantedRect(fromLook, look, r, left, right);
            EXPECT_EQ(fromLook, fromWhole) << r.left << "," << r.top << " skew " << left;
        }
    }
    // The same picture as the base keeps nothing of its own.
    EXPECT_EQ(SkinLook(normal, &normal).ownTiles(), 0u);
    // Without a base, or of another size, the look keeps all of itself.
    const QImage small = over.copy(0, 0, 40, 30);
    EXPECT_EQ(SkinLook(small, &normal).toImage(), small);
    EXPECT_EQ(SkinLook(over).toImage(), over);
}

TEST(SkinLook, KeepsItsPixelsWhenTheNormalPictureChangesAndTakesWrites) {
    QImage normal = Background(70, 40);
    const QImage down = WithButtons(normal, 0xFFC01010);
    SkinLook look(down, &normal);
    const SkinLook normalLook = SkinLook::Following(&normal);

    // A button picture painted into the Normal picture: the look keeps what it showed there.
    const SkinRect target{30, 20, 50, 35};
    look.keepOwn(target);
    CopyPictureBlock(normal, target, Solid(20, 15, 0xFF00FF00), 0, 0);
    EXPECT_EQ(look.toImage(), down);
    EXPECT_EQ(normalLook.toImage(), normal);
    EXPECT_EQ(Rgb(normalLook, 35, 25), 0xFF00FF00u);

    // Written into: only the target changes (clipped to the picture and the source).
    QImage expected = down.copy();
    const QImage patch = Solid(12, 30, 0xFF123456);
    CopyPictureBlock(expected, SkinRect{60, 30, 90, 80}, patch, 2, 5);
    look.writeBlock(SkinRect{60, 30, 90, 80}, patch, 2, 5);
    EXPECT_EQ(look.toImage(), expected);
}

}  // namespace
}  // namespace z472::test
