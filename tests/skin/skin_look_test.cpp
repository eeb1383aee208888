// A look kept as the tiles where it differs from the Normal picture must draw exactly what the
// whole picture drew, also where the Normal picture changes afterwards and where a look is
// written into.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <optional>
#include <string>
#include <vector>

#include "core/bytes.h"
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

// A look read from its file straight into tiles is the look made from the whole picture.
class SkinLookFile : public SkinFolderFixture {};

TEST_F(SkinLookFile, ReadIntoTilesIsTheLookOfTheWholePicture) {
    // Bottom-up (Qt writes them so) and top-down rows; heights that end inside a tile row.
    for (const QSize size : {QSize(101, 67), QSize(33, 16), QSize(1, 1), QSize(300, 290)}) {
        for (const bool topDown : {false, true}) {
            SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()) +
                         (topDown ? " top-down" : " bottom-up"));
            const QImage normal = Background(size.width(), size.height());
            const QImage over = WithButtons(normal, 0xFF2020A0);
            savePicture("over.bmp", over);
            if (topDown) {  // the same rows in the other order, the height negative
                std::vector<std::uint8_t> bytes = ReadAll(path("over.bmp"));
                const std::size_t stride = (std::size_t(size.width()) * 3 + 3) / 4 * 4;
                std::vector<std::uint8_t> flipped(bytes.begin(), bytes.begin() + 54);
                for (int row = size.height() - 1; row >= 0; --row)
                    flipped.insert(flipped.end(), bytes.begin() + 54 + row * stride,
                                   bytes.begin() + 54 + (row + 1) * stride);
                PutI32(&flipped[22], -size.height());
                WriteAll(path("over.bmp"), flipped);
            }
            const QImage decoded = LoadSkinPicture(path("over.bmp"));
            ASSERT_EQ(decoded, over);
            const std::optional<SkinLook> look = SkinLook::LoadOver(path("over.bmp"), &normal);
            ASSERT_TRUE(look.has_value());
            EXPECT_EQ(look->toImage(), over);
            EXPECT_EQ(look->ownTiles(), SkinLook(decoded, &normal).ownTiles());
            EXPECT_EQ(SkinLook::LoadOver(path("over.bmp"), &over)->ownTiles(), 0u);
        }
    }
}

TEST_F(SkinLookFile, LeavesOtherFilesToTheWholePicture) {
    const QImage normal = Background(40, 20);
    const QImage over = WithButtons(normal, 0xFF2020A0);
    savePicture("plain.bmp", over);
    savePicture("small.bmp", over.copy(0, 0, 39, 20));
    savePicture("photo.jpg", over, "JPEG");
    savePicture("plain_as.jpg", over);  // a bitmap under a JPEG name is read as a JPEG
    WriteBmp(path("b32.bmp"), over, 32);
    std::vector<std::uint8_t> cut = ReadAll(path("plain.bmp"));
    cut.pop_back();
    WriteAll(path("cut.bmp"), cut);
    for (const char* name :
         {"small.bmp", "photo.jpg", "plain_as.jpg", "b32.bmp", "cut.bmp", "missing.bmp"}) {
        EXPECT_FALSE(SkinLook::LoadOver(path(name), &normal).has_value()) << name;
    }
    EXPECT_FALSE(SkinLook::LoadOver(path("plain.bmp"), nullptr).has_value());
    const QImage null;
    EXPECT_FALSE(SkinLook::LoadOver(path("plain.bmp"), &null).has_value());
    EXPECT_TRUE(SkinLook::LoadOver(path("plain.bmp"), &normal).has_value());
}

}  // namespace
}  // namespace z472::test
