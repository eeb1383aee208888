// One look of a skin (Normal, Over, Down, Disable, Hide) as the drawing code reads it.
//
// A skin's looks are window-sized pictures that differ from the Normal picture only where the
// buttons are: the rest is the same background five times over (about 3 MB each for the main
// window). A look made over the Normal picture keeps only the 16 x 16 tiles in which it
// differs from it and reads every other tile from the Normal picture itself, so what is
// drawn is exactly what the whole picture would give, at the memory of the buttons' areas.
// A look of another size than the Normal picture, or made without one, keeps all its tiles.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <QImage>
#include <QRect>
#include <QSize>

#include "core/skin_button_line.h"

namespace z472 {

class SkinLook {
public:
    static constexpr int kTile = 16;

    SkinLook() = default;
    // The whole picture, kept whole (no Normal picture to share with).
    SkinLook(const QImage& picture);  // NOLINT(google-explicit-constructor): a look is a picture
    // `picture` kept where it differs from *base; base must outlive the look and is read
    // as it is at each drawing (the skin's Normal picture).
    SkinLook(const QImage& picture, const QImage* base);
    // The look that is *base itself, whatever base holds at each drawing.
    static SkinLook Following(const QImage* base);
    // The same look as SkinLook(LoadSkinPicture(path), base), read from a plain bitmap file
    // band by band straight into its tiles, so the whole picture is never decoded. nullopt
    // when that cannot be done (a JPEG name, another form of bitmap, another size than
    // *base, a file that cannot be read): the caller then loads the whole picture.
    static std::optional<SkinLook> LoadOver(const std::string& path, const QImage* base);

    bool isNull() const { return size().isEmpty(); }
    QSize size() const;
    int width() const { return size().width(); }
    int height() const { return size().height(); }
    // The pixel at (x, y), inside the picture.
    QRgb pixel(int x, int y) const;
    // The whole picture (for tests and tools; drawing never needs it).
    QImage toImage() const;
    // Tiles kept of its own (the memory this look holds beyond the Normal picture).
    std::size_t ownTiles() const { return pool_.size() / (kTile * kTile); }

    // Calls f(const QRgb* from, int x, int count) for the pixels [x0, x1) of row y, in
    // order, each run lying in one tile. The caller clips to the picture.
    template <typename F>
    void forEachRun(int y, int x0, int x1, F&& f) const {
        if (following_) {
            f(reinterpret_cast<const QRgb*>(base_->constScanLine(y)) + x0, x0, x1 - x0);
            return;
        }
        const QRgb* baseRow =
            base_ ? reinterpret_cast<const QRgb*>(base_->constScanLine(y)) : nullptr;
        const std::size_t rowStart = static_cast<std::size_t>(y / kTile) * columns_;
        const int inTileRow = (y % kTile) * kTile;
        for (int x = x0; x < x1;) {
            const int column = x / kTile;
            const int end = std::min(x1, (column + 1) * kTile);
            const std::int32_t tile = tiles_[rowStart + static_cast<std::size_t>(column)];
            const QRgb* from = tile < 0 ? baseRow + x
                                        : &pool_[static_cast<std::size_t>(tile) * kTile * kTile +
                                                 static_cast<std::size_t>(inTileRow + x % kTile)];
            f(from, x, end - x);
            x = end;
        }
    }

    // Copies the pixels of src starting at (srcX, srcY) into `target` of this look, clipped
    // to both (the tiles it touches become the look's own).
    void writeBlock(const SkinRect& target, const QImage& src, int srcX, int srcY);
    // Makes the tiles under `rect` the look's own, so a change of the Normal picture there
    // does not change this look.
    void keepOwn(const SkinRect& rect);

private:
    // Keeps the tiles of tile row `row` that differ from the base; strip holds the picture's
    // rows of that tile row from its first row on.
    void addTileRow(const QImage& strip, int row);
    // The pool index of the tile at (column, row), made the look's own first.
    std::int32_t ownTile(int column, int row);

    const QImage* base_ = nullptr;
    bool following_ = false;
    QSize size_;
    int columns_ = 0;
    std::vector<std::int32_t> tiles_;  // by row, then column: -1 = the base's pixels
    std::vector<QRgb> pool_;           // the own tiles, kTile x kTile pixels each
};

// Copies `rect` of the look into dst at the same place, clipped to both.
void CopyPictureRect(QImage& dst, const SkinLook& src, const SkinRect& rect);

// Copies `rect` of the look into dst between the slanted edges (see the QImage form in
// skin_picture.h), clipped to both.
void CopySlantedRect(QImage& dst, const SkinLook& src, const SkinRect& rect, int skewLeft,
                     int skewRight);

}  // namespace z472
