/*
 * Stores a picture as 16 x 16 tiles, keeping in a pool only the tiles that differ from a shared
 * base picture. An index per tile points into the pool, or is -1 to read the base's pixels. The
 * constructors and LoadOver fill the index and the pool. ownTile copies a base tile into the pool
 * before writeBlock changes it, so later changes of the base do not reach that tile. Readers go
 * through forEachRun, which hands out runs that each lie in one tile. A look made by Following
 * keeps no tiles and reads the base whole.
 */
#include "skin/skin_look.h"

#include <algorithm>
#include <cstring>

#include "core/plain_bmp.h"
#include "skin/skin_picture.h"

namespace z472 {
namespace {

// Only non-null 32-bit RGB images qualify, because every memcmp and memcpy here assumes four bytes
// per pixel.
bool Usable(const QImage& image) {
    return !image.isNull() && image.format() == QImage::Format_RGB32;
}

// This is ceiling division: 33 pixels give (33 + 15) / 16 = 3 tiles, the last one 1 pixel wide.
int Tiles(int pixels) {
    return (pixels + SkinLook::kTile - 1) / SkinLook::kTile;
}

}  // namespace

SkinLook::SkinLook(const QImage& picture) : SkinLook(picture, nullptr) {}

SkinLook::SkinLook(const QImage& picture, const QImage* base) {
    // An unusable picture leaves a default look with an empty size, which is a null look.
    if (!Usable(picture)) return;
    size_ = picture.size();
    columns_ = Tiles(size_.width());
    const int rows = Tiles(size_.height());
    // A base of another size or format is dropped, so every tile then counts as differing and is
    // kept.
    const bool shares = base && Usable(*base) && base->size() == size_;
    base_ = shares ? base : nullptr;
    tiles_.assign(static_cast<std::size_t>(columns_) * rows, -1);

    // Which tiles differ from the base (all of them without one), then their pixels.
    auto differs = [&](int column, int row) {
        if (!base_) return true;
        // w clips the last column: for width 40, column 2 starts at x = 32 and compares only 8
        // pixels.
        const int x = column * kTile, w = std::min(kTile, size_.width() - x);
        const int y0 = row * kTile, y1 = std::min(size_.height(), y0 + kTile);
        for (int y = y0; y < y1; ++y)
            if (std::memcmp(reinterpret_cast<const QRgb*>(picture.constScanLine(y)) + x,
                            reinterpret_cast<const QRgb*>(base_->constScanLine(y)) + x,
                            static_cast<std::size_t>(w) * sizeof(QRgb)) != 0)
                return true;
        return false;
    };
    // There are two passes. The first numbers the differing tiles in row-major order so the pool
    // can be sized once; the second copies each picture row's pieces into their tiles.
    std::int32_t count = 0;
    for (int row = 0; row < rows; ++row)
        for (int column = 0; column < columns_; ++column)
            if (differs(column, row))
                tiles_[static_cast<std::size_t>(row) * columns_ + column] = count++;
    // Every tile takes a full kTile x kTile slot; the part of an edge tile beyond the picture
    // stays zero.
    pool_.assign(static_cast<std::size_t>(count) * kTile * kTile, 0);
    for (int y = 0; y < size_.height(); ++y) {
        const auto* from = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
        for (int column = 0; column < columns_; ++column) {
            const std::int32_t tile =
                tiles_[static_cast<std::size_t>(y / kTile) * columns_ + column];
            if (tile < 0) continue;
            const int x = column * kTile, w = std::min(kTile, size_.width() - x);
            // The pool offset is the tile's slot plus the row within the tile (y % kTile) times
            // the tile stride kTile.
            std::memcpy(&pool_[static_cast<std::size_t>(tile) * kTile * kTile +
                               static_cast<std::size_t>((y % kTile) * kTile)],
                        from + x, static_cast<std::size_t>(w) * sizeof(QRgb));
        }
    }
}

// A null base gives following_ false and an empty size, so the look is null.
SkinLook SkinLook::Following(const QImage* base) {
    SkinLook look;
    look.base_ = base;
    look.following_ = base != nullptr;
    return look;
}

std::optional<SkinLook> SkinLook::LoadOver(const std::string& path, const QImage* base) {
    // Only a usable base and a non-JPEG name are tried; every failure returns nullopt rather than
    // a partial look.
    if (!base || !Usable(*base) || IsJpegName(path)) return std::nullopt;
    PlainBmpFile file;
    // The shift by 20 turns the megabyte limit into bytes.
    if (!file.open(path, kMaxPictureFileBytes, std::uint64_t{kMaxPictureMegabytes} << 20))
        return std::nullopt;
    const PlainBmpLayout& layout = file.layout();
    if (QSize(layout.width, layout.height) != base->size()) return std::nullopt;
    SkinLook look;
    look.base_ = base;
    look.size_ = base->size();
    look.columns_ = Tiles(look.size_.width());
    const int rows = Tiles(look.size_.height());
    look.tiles_.assign(static_cast<std::size_t>(look.columns_) * rows, -1);
    // One tile row at a time through a strip that stays in the cache; in the file's order,
    // so the file is read from front to back.
    QImage strip(layout.width, kTile, QImage::Format_RGB32);
    if (strip.isNull()) return std::nullopt;
    const PlainBmpRaster raster{strip.bits(), static_cast<std::size_t>(strip.bytesPerLine())};
    for (int i = 0; i < rows; ++i) {
        // A bottom-up bitmap stores its last rows first, so tile rows are visited from the bottom
        // to keep reading forward. Pool indices then follow this visiting order, not row-major
        // order.
        const int row = layout.topDown ? i : rows - 1 - i;
        const int top = row * kTile;
        // readRows writes rows top up to min(height, top + 16) into the strip, starting at the
        // strip's first row.
        if (!file.readRows(top, std::min(layout.height, top + kTile), raster)) return std::nullopt;
        look.addTileRow(strip, row);
    }
    // The pool grew one tile at a time in addTileRow, so any spare capacity is released here.
    look.pool_.shrink_to_fit();
    return look;
}

void SkinLook::addTileRow(const QImage& strip, int row) {
    // Strip row y - y0 holds picture row y; base_ must be set and have the look's size.
    const int y0 = row * kTile, y1 = std::min(size_.height(), y0 + kTile);
    for (int column = 0; column < columns_; ++column) {
        const int x = column * kTile, w = std::min(kTile, size_.width() - x);
        const std::size_t bytes = static_cast<std::size_t>(w) * sizeof(QRgb);
        bool differs = false;
        // The comparison stops at the first row that differs.
        for (int y = y0; y < y1 && !differs; ++y)
            differs =
                std::memcmp(reinterpret_cast<const QRgb*>(strip.constScanLine(y - y0)) + x,
                            reinterpret_cast<const QRgb*>(base_->constScanLine(y)) + x, bytes) != 0;
        if (!differs) continue;
        // The new tile's index is the pool's tile count before it grows.
        const auto tile = static_cast<std::int32_t>(pool_.size() / (kTile * kTile));
        tiles_[static_cast<std::size_t>(row) * columns_ + column] = tile;
        pool_.resize(pool_.size() + kTile * kTile, 0);
        for (int y = y0; y < y1; ++y)
            std::memcpy(&pool_[static_cast<std::size_t>(tile) * kTile * kTile +
                               static_cast<std::size_t>((y - y0) * kTile)],
                        reinterpret_cast<const QRgb*>(strip.constScanLine(y - y0)) + x, bytes);
    }
}

QSize SkinLook::size() const {
    // A following look reads its size from the base each time; an unusable base makes it null.
    if (following_) return Usable(*base_) ? base_->size() : QSize();
    return size_;
}

QRgb SkinLook::pixel(int x, int y) const {
    QRgb value = 0;
    // forEachRun yields exactly one one-pixel run here; nothing is clipped, so x and y must lie
    // inside the picture.
    forEachRun(y, x, x + 1, [&](const QRgb* from, int, int) { value = *from; });
    return value;
}

QImage SkinLook::toImage() const {
    if (isNull()) return {};
    // size() is used rather than size_ so that a following look copies its base.
    QImage image(size(), QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* to = reinterpret_cast<QRgb*>(image.scanLine(y));
        forEachRun(y, 0, image.width(), [&](const QRgb* from, int x, int count) {
            std::memcpy(to + x, from, static_cast<std::size_t>(count) * sizeof(QRgb));
        });
    }
    return image;
}

std::int32_t SkinLook::ownTile(int column, int row) {
    std::int32_t& tile = tiles_[static_cast<std::size_t>(row) * columns_ + column];
    if (tile >= 0) return tile;
    // A tile already owned keeps its index; otherwise it takes the next pool slot.
    tile = static_cast<std::int32_t>(pool_.size() / (kTile * kTile));
    pool_.resize(pool_.size() + kTile * kTile, 0);
    // It starts as the base's pixels (a look with tiles of no base owns them all).
    const int x = column * kTile, w = std::min(kTile, size_.width() - x);
    const int y0 = row * kTile, y1 = std::min(size_.height(), y0 + kTile);
    for (int y = y0; y < y1; ++y)
        std::memcpy(&pool_[static_cast<std::size_t>(tile) * kTile * kTile +
                           static_cast<std::size_t>((y - y0) * kTile)],
                    reinterpret_cast<const QRgb*>(base_->constScanLine(y)) + x,
                    static_cast<std::size_t>(w) * sizeof(QRgb));
    return tile;
}

void SkinLook::keepOwn(const SkinRect& rect) {
    if (following_ || !base_ || isNull()) return;
    // The rect is clipped to the look; nothing happens if it is empty after clipping.
    const int left = std::max(rect.left, 0), top = std::max(rect.top, 0);
    const int right = std::min(rect.right, size_.width());
    const int bottom = std::min(rect.bottom, size_.height());
    if (left >= right || top >= bottom) return;
    // (bottom - 1) / kTile is the last tile row touched: bottom 32 gives row 1, not row 2.
    for (int row = top / kTile; row <= (bottom - 1) / kTile; ++row)
        for (int column = left / kTile; column <= (right - 1) / kTile; ++column)
            (void)ownTile(column, row);
}

void SkinLook::writeBlock(const SkinRect& target, const QImage& src, int srcX, int srcY) {
    if (following_ || isNull() || !Usable(src)) return;
    // The same clipping as CopyPictureBlock: to this look, then to where src has pixels.
    const std::int64_t dx = std::int64_t{srcX} - target.left;
    const std::int64_t dy = std::int64_t{srcY} - target.top;
    SkinRect t;
    // Clipping at -dx keeps the source column x + dx at 0 or more; likewise -dy for rows.
    t.left = static_cast<int>(std::max<std::int64_t>({target.left, 0, -dx}));
    t.top = static_cast<int>(std::max<std::int64_t>({target.top, 0, -dy}));
    t.right =
        static_cast<int>(std::min<std::int64_t>({target.right, size_.width(), src.width() - dx}));
    t.bottom = static_cast<int>(
        std::min<std::int64_t>({target.bottom, size_.height(), src.height() - dy}));
    if (t.isEmpty()) return;
    keepOwn(t);
    for (int y = t.top; y < t.bottom; ++y) {
        const auto* from =
            reinterpret_cast<const QRgb*>(src.constScanLine(static_cast<int>(y + dy)));
        for (int x = t.left; x < t.right;) {
            const int column = x / kTile;
            // A run ends at the tile's right edge or at t.right, so each memcpy stays within one
            // row of one tile.
            const int end = std::min(t.right, (column + 1) * kTile);
            const std::int32_t tile = ownTile(column, y / kTile);
            std::memcpy(&pool_[static_cast<std::size_t>(tile) * kTile * kTile +
                               static_cast<std::size_t>((y % kTile) * kTile + x % kTile)],
                        from + (x + dx), static_cast<std::size_t>(end - x) * sizeof(QRgb));
            x = end;
        }
    }
}

void CopyPictureRect(QImage& dst, const SkinLook& src, const SkinRect& rect) {
    // A plain rectangle is a slanted one with both skews zero.
    CopySlantedRect(dst, src, rect, 0, 0);
}

void CopySlantedRect(QImage& dst, const SkinLook& src, const SkinRect& rect, int skewLeft,
                     int skewRight) {
    if (!Usable(dst) || src.isNull()) return;
    // Rows and columns are clipped to the smaller of the destination and the look.
    const int width = std::min(dst.width(), src.width());
    const int height = std::min(dst.height(), src.height());
    const int top = std::max(rect.top, 0);
    const int bottom = std::min(rect.bottom, height);
    for (int row = top; row < bottom; ++row) {
        // Each row's edges come from SlantEdge and are clipped to [0, width).
        const int left = std::max(SlantEdge(rect.left, skewLeft, row, rect.top, rect.bottom), 0);
        const int right =
            std::min(SlantEdge(rect.right, skewRight, row, rect.top, rect.bottom), width);
        if (left >= right) continue;
        auto* to = reinterpret_cast<QRgb*>(dst.scanLine(row));
        src.forEachRun(row, left, right, [&](const QRgb* from, int x, int count) {
            // memmove is used because it accepts a source that overlaps the destination.
            std::memmove(to + x, from, static_cast<std::size_t>(count) * sizeof(QRgb));
        });
    }
}

}  // namespace z472
