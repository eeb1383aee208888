// Helpers for the skin tests: a temporary skins folder with ini files and pictures drawn in
// the test (no binary art in git), solid state pictures whose colours tell the looks apart,
// and readers of the composed picture.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include "../core/test_util.h"
#include "core/bytes.h"
#include "skin/skin.h"
#include "skin/skin_colour.h"

namespace z472::test {

// The looks of the standard test skin, one solid colour per state picture.
inline constexpr QRgb kNormal = 0xFF202020;
inline constexpr QRgb kOver = 0xFF2020A0;
inline constexpr QRgb kDown = 0xFFC01010;
inline constexpr QRgb kDisable = 0xFF606060;
inline constexpr QRgb kHide = 0xFF108010;

inline QImage Solid(int width, int height, QRgb colour) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

inline QRgb Rgb(const QImage& image, int x, int y) {
    return image.pixel(x, y) | 0xFF000000u;
}

inline QRgb Rgb(const SkinLook& look, int x, int y) {
    return look.pixel(x, y) | 0xFF000000u;
}

// Writes an uncompressed bitmap the way other programs write them: 8 bits per pixel with a
// palette of the picture's colours (at most 256), 16 bits per pixel as 5-6-5 bit fields, or
// 32 bits per pixel with `fourth` as the fourth byte of every pixel (withAlpha: a V4 header
// that declares that byte as alpha).
inline void WriteBmp(const std::string& path, const QImage& picture, int bits,
                     std::uint8_t fourth = 0, bool withAlpha = false) {
    const QImage image = picture.convertToFormat(QImage::Format_RGB32);
    std::vector<QRgb> palette;
    if (bits == 8) {
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (std::find(palette.begin(), palette.end(), image.pixel(x, y)) == palette.end())
                    palette.push_back(image.pixel(x, y));
        palette.resize(256, 0);
    }
    const bool fields = bits == 16 || withAlpha;
    const std::uint32_t infoSize = withAlpha ? 108 : 40;
    const std::uint32_t masksSize = (fields && !withAlpha) ? 12 : 0;
    const std::uint32_t offset =
        14 + infoSize + masksSize + 4 * static_cast<std::uint32_t>(palette.size());
    const std::uint32_t stride = ((image.width() * bits / 8) + 3) & ~3u;
    std::vector<std::uint8_t> bmp(offset + stride * image.height(), 0);
    bmp[0] = 'B';
    bmp[1] = 'M';
    PutU32(&bmp[2], static_cast<std::uint32_t>(bmp.size()));
    PutU32(&bmp[10], offset);
    PutU32(&bmp[14], infoSize);
    PutI32(&bmp[18], image.width());
    PutI32(&bmp[22], image.height());
    PutU16(&bmp[26], 1);
    PutU16(&bmp[28], static_cast<std::uint16_t>(bits));
    PutU32(&bmp[30], fields ? 3 : 0);
    PutU32(&bmp[34], stride * image.height());
    PutU32(&bmp[46], static_cast<std::uint32_t>(palette.size()));
    if (bits == 16) {
        PutU32(&bmp[54], 0xF800);
        PutU32(&bmp[58], 0x07E0);
        PutU32(&bmp[62], 0x001F);
    }
    if (withAlpha) {
        PutU32(&bmp[54], 0x00FF0000);
        PutU32(&bmp[58], 0x0000FF00);
        PutU32(&bmp[62], 0x000000FF);
        PutU32(&bmp[66], 0xFF000000);
    }
    for (std::size_t i = 0; i < palette.size(); ++i)
        PutU32(&bmp[14 + infoSize + 4 * i], palette[i] & 0xFFFFFFu);
    for (int y = 0; y < image.height(); ++y) {
        std::uint8_t* row = &bmp[offset + stride * (image.height() - 1 - y)];
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (bits == 8) {
                row[x] = static_cast<std::uint8_t>(std::find(palette.begin(), palette.end(), p) -
                                                   palette.begin());
            } else if (bits == 16) {
                PutU16(row + 2 * x,
                       static_cast<std::uint16_t>(((qRed(p) >> 3) << 11) | ((qGreen(p) >> 2) << 5) |
                                                  (qBlue(p) >> 3)));
            } else {
                row[4 * x] = static_cast<std::uint8_t>(qBlue(p));
                row[4 * x + 1] = static_cast<std::uint8_t>(qGreen(p));
                row[4 * x + 2] = static_cast<std::uint8_t>(qRed(p));
                row[4 * x + 3] = fourth;
            }
        }
    }
    WriteAll(path, bmp);
}

// A skins folder in a temporary directory.
class SkinFolderFixture : public ::testing::Test {
protected:
    std::string folder() const { return dir_.folder(); }
    std::string path(const std::string& name) const { return dir_.folder() + name; }

    void savePicture(const std::string& name, const QImage& image, const char* format = "BMP") {
        ASSERT_TRUE(image.save(QString::fromStdString(path(name)), format)) << name;
    }
    void writeIni(const std::string& name, const std::string& text) { WriteText(path(name), text); }

    // The standard skin: state pictures normal.bmp ... hide.bmp (200 x 100 unless given)
    // and an ini "skin_test.ini" with these extra [SCREEN] lines and [BUTTONPOS] values.
    void writeStandardSkin(const std::vector<std::string>& buttons,
                           const std::string& screenExtra = "", bool withDisableAndHide = true,
                           QSize size = QSize(200, 100)) {
        const int w = size.width(), h = size.height();
        savePicture("normal.bmp", Solid(w, h, kNormal));
        savePicture("over.bmp", Solid(w, h, kOver));
        savePicture("down.bmp", Solid(w, h, kDown));
        std::string ini = "[SCREEN]\r\nNormal=normal.bmp\r\nOver=over.bmp\r\nDown=down.bmp\r\n";
        if (withDisableAndHide) {
            savePicture("disable.bmp", Solid(w, h, kDisable));
            savePicture("hide.bmp", Solid(w, h, kHide));
            ini += "Disable=disable.bmp\r\nHide=hide.bmp\r\n";
        }
        ini += screenExtra;
        ini += "[BUTTONPOS]\r\n";
        for (std::size_t i = 0; i < buttons.size(); ++i)
            ini += std::to_string(i + 1) + "=" + buttons[i] + "\r\n";
        writeIni("skin_test.ini", ini);
    }

    SkinPtr createStandard(QWidget* form = nullptr, TSkinImage* image = nullptr) {
        return CreateSkin(folder(), "skin_test.ini", form, image, nullptr, 0, 0, 0, 0);
    }

private:
    TempDir dir_;
};

// The bounding box of the pixels of `rect` that differ from `background`.
inline QRect InkBox(const QImage& image, const SkinRect& rect, QRgb background) {
    QRect box;
    for (int y = rect.top; y < rect.bottom; ++y)
        for (int x = rect.left; x < rect.right; ++x)
            if (Rgb(image, x, y) != (background | 0xFF000000u)) box |= QRect(x, y, 1, 1);
    return box;
}

}  // namespace z472::test
