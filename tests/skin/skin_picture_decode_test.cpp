// The skins' plain 24-bit bitmaps are decoded directly, everything else by Qt's reader: for
// every crafted file the picture must be what Qt's reader alone makes of it (null, size and
// pixels), and the direct decoder must take exactly the plain, complete files.
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include <QImage>
#include <QImageReader>

#include <gtest/gtest.h>

#include "core/bytes.h"
#include "core/plain_bmp.h"
#include "skin/skin_picture.h"
#include "skin_test_util.h"

namespace z472::test {
namespace {

struct BmpCase {
    const char* name;
    int width;
    int height;  // negative: rows top-down
    int bits = 24;
    std::uint32_t gap = 0;     // bytes between the headers and the rows
    std::size_t cutBytes = 0;  // taken off the end of the file
    std::uint32_t offsetPastEnd = 0;
    bool direct = true;    // the direct decoder takes it
    bool complete = true;  // every row is in the file, so Qt's pixels are all defined
};

// A bitmap with a 40-byte info header whose pixel and padding bytes are all different from
// their neighbours, so a row or column out of place, or padding read as a pixel, shows.
std::vector<std::uint8_t> CraftBmp(const BmpCase& c) {
    const std::uint64_t rows = c.height < 0 ? -std::int64_t{c.height} : c.height;
    const std::uint64_t stride = (std::uint64_t(c.width) * c.bits + 31) / 32 * 4;
    const std::uint64_t pixelBytes = std::min<std::uint64_t>(stride * rows, 1u << 20);
    std::vector<std::uint8_t> bmp(54 + c.gap + pixelBytes);
    bmp[0] = 'B';
    bmp[1] = 'M';
    PutU32(&bmp[2], static_cast<std::uint32_t>(bmp.size()));
    PutU32(&bmp[10], c.offsetPastEnd ? c.offsetPastEnd : 54 + c.gap);
    PutU32(&bmp[14], 40);
    PutI32(&bmp[18], c.width);
    PutI32(&bmp[22], c.height);
    PutU16(&bmp[26], 1);
    PutU16(&bmp[28], static_cast<std::uint16_t>(c.bits));
    PutI32(&bmp[38], 3780);
    PutI32(&bmp[42], 2835);
    for (std::size_t i = 54; i < bmp.size(); ++i) bmp[i] = static_cast<std::uint8_t>(i * 71 + 5);
    bmp.resize(bmp.size() - c.cutBytes);
    return bmp;
}

// What Qt's reader alone makes of a file, as the skins use it (RGB32).
QImage ReadWithQt(const std::string& path) {
    QImageReader reader(QString::fromStdString(path), "bmp");
    reader.setDecideFormatFromContent(false);
    reader.setAllocationLimit(kMaxPictureMegabytes);
    const QImage image = reader.read();
    return image.isNull() ? image : image.convertToFormat(QImage::Format_RGB32);
}

void ExpectSamePixels(const QImage& got, const QImage& want, const std::string& what) {
    ASSERT_EQ(got.size(), want.size()) << what;
    ASSERT_EQ(got.format(), QImage::Format_RGB32) << what;
    for (int y = 0; y < want.height(); ++y)
        for (int x = 0; x < want.width(); ++x)
            ASSERT_EQ(got.pixel(x, y), want.pixel(x, y)) << what << " at " << x << "," << y;
}

class SkinPictureDecode : public SkinFolderFixture {};

TEST_F(SkinPictureDecode, CraftedBitmapsDecodeAsQtReadsThem) {
    const BmpCase cases[] = {
        // Row padding of 3, 2, 1 and 0 bytes, both row orders.
        {"bottom_up_w1", 1, 3},
        {"bottom_up_w2", 2, 3},
        {"bottom_up_w3", 3, 3},
        {"bottom_up_w4", 4, 3},
        {"top_down_w1", 1, -3},
        {"top_down_w2", 2, -3},
        {"top_down_w3", 3, -3},
        {"top_down_w4", 4, -3},
        {"one_pixel", 1, 1},
        // More rows than one read block holds, rows not a multiple of the block.
        {"many_blocks_bottom_up", 301, 299},
        {"many_blocks_top_down", 301, -299},
        {"wider_than_a_block", 30000, 3},
        {"gap_before_rows", 5, 4, 24, 10},
        // Refused by the direct decoder: left to Qt's reader, whose result stands.
        {"truncated_by_one_byte", 3, 3, 24, 0, 1, 0, false, false},
        {"truncated_by_a_row", 4, 3, 24, 0, 12, 0, false, false},
        {"offset_past_the_end", 4, 3, 24, 0, 0, 4096, false, false},
        {"offset_into_the_header", 4, 3, 24, 0, 0, 20, false, true},
        {"huge_width_and_height", 40000, 40000, 24, 0, 0, 0, false, false},
        {"width_past_the_raster_limit", INT_MAX, 1, 24, 0, 0, 0, false, false},
        {"zero_width", 0, 3, 24, 0, 0, 0, false, false},
        {"negative_width", -4, 3, 24, 0, 0, 0, false, false},
        {"zero_height", 4, 0, 24, 0, 0, 0, false, false},
        {"most_negative_height", 4, INT_MIN, 24, 0, 0, 0, false, false},
        {"bits_32", 3, 3, 32, 0, 0, 0, false, true},
        {"bits_16", 3, 3, 16, 0, 0, 0, false, true},
    };
    for (const BmpCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::uint8_t> bytes = CraftBmp(c);
        const std::string file = path(std::string(c.name) + ".bmp");
        WriteAll(file, bytes);
        EXPECT_EQ(
            ParsePlainBmpHeader(bytes, bytes.size(), std::uint64_t{kMaxPictureMegabytes} << 20)
                .has_value(),
            c.direct);

        const QImage got = LoadSkinPicture(file);
        const QImage want = ReadWithQt(file);
        ASSERT_EQ(got.isNull(), want.isNull());
        if (want.isNull()) continue;
        EXPECT_EQ(got.size(), want.size());
        if (c.complete) ExpectSamePixels(got, want, c.name);
        if (c.direct) {
            EXPECT_EQ(got.dotsPerMeterX(), 3780);
            EXPECT_EQ(got.dotsPerMeterY(), 2835);
        }
    }
}

TEST_F(SkinPictureDecode, RasterLimitIsQtsAllocationLimit) {
    // Exactly the limit is decoded directly, one row more is refused before any allocation.
    const std::uint64_t limit = std::uint64_t{kMaxPictureMegabytes} << 20;
    const int width = 4096;
    const int rows = static_cast<int>(limit / (4 * width));
    std::vector<std::uint8_t> head = CraftBmp({"limit", width, 1});
    head.resize(kPlainBmpHeaderBytes);
    const std::uint64_t rowBytes = 3 * width;
    PutI32(&head[22], rows);
    EXPECT_TRUE(ParsePlainBmpHeader(head, 54 + rowBytes * rows, limit).has_value());
    PutI32(&head[22], rows + 1);
    EXPECT_FALSE(ParsePlainBmpHeader(head, 54 + rowBytes * (rows + 1), limit).has_value());
    // The headers alone, or one byte of them missing.
    EXPECT_FALSE(ParsePlainBmpHeader(ByteSpan(head).first(53), 1u << 30, limit).has_value());
}

// A bitmap cut off in its rows is left to Qt's reader, which takes it; the rows the file
// lacks must come out black, not as whatever the memory held before (freed memory full of
// 0xAB is handed out first, so a row left as the allocator gave it shows).
TEST_F(SkinPictureDecode, RowsMissingFromACutBitmapAreBlack) {
    const int width = 64, height = 64, missingRows = 10;
    const BmpCase c{"cut_rows", width, height, 24, 0, std::size_t(missingRows) * width * 3, 0,
                    false, false};
    const std::string file = path("cut_rows.bmp");
    WriteAll(file, CraftBmp(c));
    const QImage want = ReadWithQt(file);
    ASSERT_FALSE(want.isNull()) << "Qt's reader no longer takes a cut bitmap";
    {
        std::vector<std::vector<std::uint8_t>> dirt;
        for (int i = 0; i < 16; ++i) dirt.emplace_back(std::size_t(width) * height * 4, 0xAB);
    }
    const QImage got = LoadSkinPicture(file);
    ASSERT_EQ(got.size(), QSize(width, height));
    // Bottom-up: the file's last rows are the picture's top rows.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            if (y < missingRows)
                ASSERT_EQ(got.pixel(x, y), 0xFF000000u) << "missing row " << y << ", column " << x;
            else
                ASSERT_EQ(got.pixel(x, y), want.pixel(x, y)) << "row " << y << ", column " << x;
        }
}

TEST_F(SkinPictureDecode, MissingFileAndFolderAreNull) {
    EXPECT_TRUE(LoadSkinPicture(path("not_there.bmp")).isNull());
    EXPECT_TRUE(LoadSkinPicture(folder()).isNull());
}

}  // namespace
}  // namespace z472::test
