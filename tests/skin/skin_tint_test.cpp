// The fast tint: the blend done four pixels at a time must give exactly the per-channel
// formula for every length (the rest after the groups of four included), and the mask's
// dark spans found once must follow a mask that is replaced.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "skin/skin_tint.h"
#include "skin_test_util.h"

namespace z472::test {
namespace {

QRgb Expected(QRgb old, QRgb colour, int alpha) {
    const int keep = 255 - alpha;
    return qRgb((alpha * qRed(colour) + keep * qRed(old)) / 256,
                (alpha * qGreen(colour) + keep * qGreen(old)) / 256,
                (alpha * qBlue(colour) + keep * qBlue(old)) / 256);
}

TEST(SkinTint, BlendGivesThePerChannelFormulaForEveryLength) {
    const QRgb colours[] = {qRgb(255, 0, 0), qRgb(0, 128, 255), qRgb(255, 255, 255), qRgb(0, 0, 0),
                            qRgb(17, 203, 99)};
    const int alphas[] = {0, 1, 100, 128, 200, 254, 255};
    for (const QRgb colour : colours) {
        for (const int alpha : alphas) {
            for (int count = 0; count <= 11; ++count) {
                // Old pixels of every brightness, with an alpha byte that is not opaque,
                // plus one pixel past the end that must stay as it is.
                std::vector<QRgb> row(static_cast<std::size_t>(count) + 1);
                for (int i = 0; i <= count; ++i)
                    row[static_cast<std::size_t>(i)] =
                        qRgba((i * 97) & 0xFF, (i * 31 + 255) & 0xFF, (i * 53 + 7) & 0xFF, i * 9);
                const std::vector<QRgb> before = row;
                BlendPixels(row.data(), row.data(), count, colour, alpha);
                for (int i = 0; i < count; ++i)
                    ASSERT_EQ(row[static_cast<std::size_t>(i)],
                              Expected(before[static_cast<std::size_t>(i)], colour, alpha))
                        << "colour " << std::hex << colour << std::dec << " alpha " << alpha
                        << " count " << count << " pixel " << i;
                EXPECT_EQ(row.back(), before.back()) << "count " << count;
                // From another row: the same result, the source untouched.
                std::vector<QRgb> to(before.size(), 0u);
                BlendPixels(to.data(), before.data(), count, colour, alpha);
                for (int i = 0; i < count; ++i)
                    ASSERT_EQ(to[static_cast<std::size_t>(i)], row[static_cast<std::size_t>(i)]);
            }
        }
    }
}

TEST(SkinTint, DarkSpansAndTheCacheFollowTheMask) {
    QImage mask = Solid(40, 20, qRgb(200, 200, 200));
    {
        QPainter painter(&mask);
        painter.fillRect(QRect(5, 2, 10, 3), QColor(10, 10, 10));  // dark at threshold 10
        painter.fillRect(QRect(20, 2, 4, 1), QColor(0, 0, 0));     // a second span in row 2
        painter.fillRect(QRect(30, 10, 20, 2), QColor(11, 0, 0));  // one channel above 10
    }
    const std::vector<TintSpan> spans = DarkSpans(mask, SkinRect{0, 0, 40, 20}, 10);
    const std::vector<TintSpan> expected = {{2, 5, 15}, {2, 20, 24}, {3, 5, 15}, {4, 5, 15}};
    EXPECT_EQ(spans, expected);
    // Clipped to the rectangle and to the mask.
    EXPECT_EQ(DarkSpans(mask, SkinRect{8, 3, 21, 4}, 10), (std::vector<TintSpan>{{3, 8, 15}}));
    EXPECT_EQ(DarkSpans(mask, SkinRect{25, 9, 60, 40}, 11),
              (std::vector<TintSpan>{{10, 30, 40}, {11, 30, 40}}));
    EXPECT_TRUE(DarkSpans(QImage(), SkinRect{0, 0, 10, 10}, 10).empty());

    TintSpanCache cache;
    EXPECT_EQ(cache.spans(mask, SkinRect{0, 0, 40, 20}, 10), expected);
    EXPECT_EQ(cache.size(), 1u);
    // A mask painted on afterwards is a new mask: its spans are found again.
    mask.setPixel(0, 0, qRgb(0, 0, 0));
    EXPECT_EQ(cache.spans(mask, SkinRect{0, 0, 2, 1}, 10), (std::vector<TintSpan>{{0, 0, 1}}));
    EXPECT_EQ(cache.size(), 1u);
}

}  // namespace
}  // namespace z472::test
