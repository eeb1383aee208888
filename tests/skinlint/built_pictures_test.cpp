// Every bitmap the build painted is of the plain form the direct decoder takes, and decodes to
// exactly the pixels Qt's general bitmap reader gives for it: the skins look the same either way.
#include <cstring>
#include <filesystem>
#include <string>

#include <QImage>
#include <QImageReader>

#include <gtest/gtest.h>

#include "core/file_io.h"
#include "core/plain_bmp.h"
#include "skin/skin_picture.h"

namespace z472 {
namespace {

TEST(BuiltSkinPictures, DecodeDirectlyToQtsPixels) {
    int pictures = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(Z472_BUILT_SKINS)) {
        if (!entry.is_regular_file() || entry.path().extension() != ".bmp") continue;
        const std::string path = entry.path().string();
        SCOPED_TRACE(path);
        ++pictures;
        const FileContents file = ReadFileLimited(path, kMaxPictureFileBytes);
        ASSERT_EQ(file.status, ReadStatus::Ok);
        EXPECT_TRUE(ParsePlainBmpHeader(file.bytes, file.bytes.size(),
                                        std::uint64_t{kMaxPictureMegabytes} << 20)
                        .has_value());

        QImageReader reader(QString::fromStdString(path), "bmp");
        reader.setDecideFormatFromContent(false);
        const QImage want = reader.read();
        const QImage got = LoadSkinPicture(path);
        ASSERT_FALSE(want.isNull());
        ASSERT_EQ(want.format(), QImage::Format_RGB32);
        ASSERT_EQ(got.format(), QImage::Format_RGB32);
        ASSERT_EQ(got.size(), want.size());
        for (int y = 0; y < want.height(); ++y)
            ASSERT_EQ(std::memcmp(got.constScanLine(y), want.constScanLine(y),
                                  4 * static_cast<std::size_t>(want.width())),
                      0)
                << "row " << y;
    }
    EXPECT_GE(pictures, 100);  // the build painted the skins
}

}  // namespace
}  // namespace z472
