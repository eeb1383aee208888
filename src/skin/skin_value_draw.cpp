/*
 * Draws the value controls into the skin's composed image and holds the pixel arithmetic for tint
 * zones and swatches. DrawValueKind dispatches on Kind. Each drawer first restores its area from
 * the Normal picture, or draws the hidden look, and then lays on fill, arrows, thumb, bar or
 * caption from the other state pictures. Tint zones take one of two routes. TintRect blends the
 * colour in place over dark pixels after a full redraw. RetintZone blends from the state look's
 * own pixels so only the tinted pixels change, and it refuses whenever the last full draw no
 * longer matches. Most pixel loops write 32-bit rows directly and check Usable first.
 */
#include "skin/skin_value_draw.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include <QPainter>

#include "skin/skin_caption.h"
#include "skin/skin_draw.h"
#include "skin/skin_picture.h"
#include "skin/skin_tint.h"
#include "skin/skin_value.h"

namespace z472 {
namespace {

// Clipping may leave right < left or bottom < top; callers test isEmpty, and the row loops then
// run zero times.
SkinRect ClipTo(SkinRect r, const QImage& image) {
    r.left = std::max(r.left, 0);
    r.top = std::max(r.top, 0);
    r.right = std::min(r.right, image.width());
    r.bottom = std::min(r.bottom, image.height());
    return r;
}

bool Usable(const QImage& image) {
    // RGB32 only, because the loops here read and write each pixel as one QRgb.
    return !image.isNull() && image.format() == QImage::Format_RGB32;
}

QRect ToQRect(const SkinRect& r) {
    return QRect(r.left, r.top, r.width(), r.height());
}

void CopyIfPresent(QImage& dst, const QImage& src, const SkinRect& r) {
    if (!src.isNull()) CopyPictureRect(dst, src, r);
}

void CopyIfPresent(QImage& dst, const SkinLook& src, const SkinRect& r) {
    if (!src.isNull()) CopyPictureRect(dst, src, r);
}

// The Hide look at IniRect, as a hidden push button shows it.
void DrawHidden(TSkin& skin, const TSkinButton& b) {
    if (const SkinLook* picture = StatePicture(skin, b, b.Main))
        CopyPictureRect(skin.ComposedImage, *picture, b.IniRect);
}

void FillRect(QImage& image, const SkinRect& rect, SkinColour colour) {
    // Clipped first, so a rectangle partly off the image fills only its visible part.
    const SkinRect r = ClipTo(rect, image);
    if (r.isEmpty()) return;
    const QRgb pixel = SkinColourToRgb(colour);
    for (int y = r.top; y < r.bottom; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        std::fill(row + r.left, row + r.right, pixel);
    }
}

void DrawSwatch(TSkin& skin, const TSkinButton& b) {
    if (!b.Visible) return;
    if (b.Rainbow) {
        // The gradient replaces the text rectangle whatever SwatchColour holds.
        PaintHueGradient(skin.ComposedImage, b.TextRect);
    } else if (b.RecolourLight) {
        // No colour: the light pixels keep the picture's own look.
        if (b.SwatchColour != kNoColour)
            RecolourLightPixels(skin.ComposedImage, b.TextRect, b.SwatchColour);
    } else if (b.SwatchColour != kNoColour) {
        FillRect(skin.ComposedImage, b.TextRect, b.SwatchColour);
    }
}

void DrawNumberBox(TSkin& skin, const TSkinButton& b) {
    if (!b.Visible) {
        DrawHidden(skin, b);
        return;
    }
    // Normal under the number area clears the old caption before the new one is drawn.
    CopyIfPresent(skin.ComposedImage, skin.NormalImage, b.NumberArea.Rect);
    // Each arrow takes the picture for its own part state, so a pressed arrow can look different
    // from the other one.
    for (const ButtonPart* arrow : {&b.UpArrow, &b.DownArrow})
        if (const SkinLook* picture = StatePicture(skin, b, *arrow))
            CopyPictureRect(skin.ComposedImage, *picture, arrow->Rect);
    if (b.Caption.isEmpty()) return;
    const FontSpec& font = StateFont(b);
    QPainter painter(&skin.ComposedImage);
    // Clipped to TextRect so a long caption cannot spill onto the arrows.
    painter.setClipRect(ToQRect(b.TextRect));
    painter.setPen(SkinColourToQColor(font.Colour));
    PaintCaption(painter, SkinFont(skin.FontFace, font), b.Caption, b.TextRect, 0, false);
}

// Copies the pixels of the thumb picture that are not its key colour to the thumb.
void DrawThumbPicture(QImage& dst, const QImage& picture, SkinColour key, const SkinRect& thumb) {
    if (!Usable(dst) || !Usable(picture)) return;
    // Only the RGB bits are compared, so the key matches whatever alpha a picture pixel carries;
    // copied pixels are made opaque.
    const QRgb keyPixel = SkinColourToRgb(key) & 0xFFFFFFu;
    const SkinRect r = ClipTo(
        SkinRect{thumb.left, thumb.top, thumb.left + std::min(thumb.width(), picture.width()),
                 thumb.top + std::min(thumb.height(), picture.height())},
        dst);
    for (int y = r.top; y < r.bottom; ++y) {
        // Picture rows and columns are counted from the thumb's corner, so a thumb clipped at the
        // image edge skips the matching part of the picture.
        const auto* from = reinterpret_cast<const QRgb*>(picture.constScanLine(y - thumb.top));
        auto* to = reinterpret_cast<QRgb*>(dst.scanLine(y));
        for (int x = r.left; x < r.right; ++x) {
            const QRgb p = from[x - thumb.left];
            if ((p & 0xFFFFFFu) != keyPixel) to[x] = p | 0xFF000000u;
        }
    }
}

void DrawSlider(TSkin& skin, const TSkinButton& b) {
    if (!b.Visible) {
        DrawHidden(skin, b);
        return;
    }
    // Normal over the whole track erases the previous fill and thumb.
    CopyIfPresent(skin.ComposedImage, skin.NormalImage, b.Track.Rect);

    const QPoint thumbCorner =
        b.UseThumbImage ? QPoint(b.Thumb.Rect.left, b.Thumb.Rect.top) : b.ThumbPoint;
    SkinRect fill = b.Track.Rect;
    if (b.Indicator.isEmpty()) {
        // Up to the thumb's centre, or to the thumb point.
        if (b.Vertical)
            fill.bottom =
                b.UseThumbImage ? b.Thumb.Rect.top + b.Thumb.Rect.height() / 2 : b.ThumbPoint.y();
        else
            fill.right =
                b.UseThumbImage ? b.Thumb.Rect.left + b.Thumb.Rect.width() / 2 : b.ThumbPoint.x();
    } else {
        const SkinRect& ind = b.Indicator;
        // A thumb below or right of the track hangs its indicator from its top edge.
        const bool fromTop = b.ThumbPicture == 1 || b.ThumbPicture == 3;
        fill.left = thumbCorner.x() + ind.left;
        // With fromTop the indicator's own top offset is dropped, so the fill starts at the
        // thumb's top edge.
        fill.top = thumbCorner.y() + ind.top - (fromTop ? ind.top : 0);
        fill.right = fill.left + ind.width();
        fill.bottom = fill.top + ind.height();
    }

    const bool enabled = EffectivelyEnabled(b);
    // A disabled slider without AlwaysFill shows only the empty track.
    if (!enabled && !b.AlwaysFill) return;
    CopyIfPresent(skin.ComposedImage, skin.DownImage, fill);
    // Without a thumb picture the thumb is a point, and nothing is drawn for it.
    if (!b.UseThumbImage || b.Thumb.Rect.isEmpty()) return;
    // Each thumb picture pair is stored as two entries: the even one for enabled, the odd one for
    // disabled.
    int index = b.ThumbPicture * 2 + (enabled ? 0 : 1);
    if (index < 0 || index >= static_cast<int>(skin.ArrowImages.size())) return;
    // A disabled AlwaysFill slider with no disabled picture falls back to the enabled one.
    if (skin.ArrowImages[index].isNull() && !enabled && b.AlwaysFill) index = b.ThumbPicture * 2;
    DrawThumbPicture(skin.ComposedImage, skin.ArrowImages[index], skin.ArrowKeyColours[index],
                     b.Thumb.Rect);
}

void DrawProgress(TSkin& skin, const TSkinButton& b) {
    if (!b.Visible) {
        DrawHidden(skin, b);
        return;
    }
    CopyIfPresent(skin.ComposedImage, skin.NormalImage, b.IniRect);
    // Threshold 50 shows the Over look from 51 percent; the comparison uses the rounded-up bar
    // percentage.
    const SkinLook& bar = b.Threshold < ProgressBarPercent(b) ? skin.OverImage : skin.DownImage;
    CopyIfPresent(skin.ComposedImage, bar, ProgressBarRect(b));
    if (b.Caption.isEmpty()) return;

    // The caption centred in the main rectangle, outlined in the inverse colour so it reads
    // on both the filled and the empty part. It is cut with an ellipsis only when it is wider
    // than the rectangle: laid out against the rectangle itself, not against a box of its
    // measured width (whole pixels, where the font's advances are fractional, so a box
    // rounded down would cut a caption that fits).
    const SkinRect& main = b.Main.Rect;
    const FontSpec& look = StateFont(b);
    const QFont font = SkinFont(skin.FontFace, look);
    QPainter painter(&skin.ComposedImage);
    painter.setClipRect(ToQRect(main));
    auto draw = [&](int dx, int dy, SkinColour colour) {
        painter.setPen(SkinColourToQColor(colour));
        const SkinRect r{main.left + dx, main.top + dy, main.right + dx, main.bottom + dy};
        PaintCaption(painter, font, b.Caption, r, 0, false);
    };
    // The inverse of the caption colour in the RGB bits: white text gets a black outline.
    const SkinColour outline = (look.Colour ^ 0xFFFFFFu) & 0xFFFFFFu;
    constexpr std::array<std::array<int, 2>, 4> kOffsets{{{-1, -1}, {-1, 1}, {1, 1}, {1, -1}}};
    // Four diagonal copies one pixel off, then the caption itself on top.
    for (const auto& offset : kOffsets) draw(offset[0], offset[1], outline);
    draw(0, 0, look.Colour);
}

}  // namespace

void TintRect(TSkin& skin, const TSkinButton& b, const SkinRect& rect) {
    QImage& image = skin.ComposedImage;
    if (!Usable(image) || b.SwatchColour == kNoColour) return;
    const SkinRect r = ClipTo(rect, image);
    if (r.isEmpty()) return;
    // Alpha outside 0..255 falls back to 100, here and in RetintZone.
    const int alpha = (b.TintAlpha >= 0 && b.TintAlpha <= 255) ? b.TintAlpha : 100;
    const QImage& mask = skin.ColorMaskImage;
    const bool useMask =
        Usable(mask) && mask.width() >= image.width() && mask.height() >= image.height();
    const QRgb colour = SkinColourToRgb(b.SwatchColour);
    // Row addresses from the first row's: scanLine() checks for sharing on every call, and
    // the live colours tint every key twenty times a second.
    uchar* const bits = image.scanLine(0);
    const qsizetype stride = image.bytesPerLine();
    if (useMask) {
        // The mask never changes: its dark spans in r are found once.
        for (const TintSpan& s : skin.TintSpans.spans(mask, r, 10)) {
            auto* row = reinterpret_cast<QRgb*>(bits + s.y * stride) + s.left;
            // Blends in place over what the composed image already holds, so two calls without a
            // redraw from a look deepen the tint.
            BlendPixels(row, row, s.right - s.left, colour, alpha);
        }
        return;
    }
    // Without a mask the dark pixels of the picture itself are tinted, as they are now.
    constexpr int kThreshold = 50;
    for (int y = r.top; y < r.bottom; ++y) {
        auto* row = reinterpret_cast<QRgb*>(bits + y * stride);
        for (int x = r.left; x < r.right; ++x) {
            const QRgb p = row[x];
            // Dark means all three channels at most 50; only those pixels take the colour.
            if (qRed(p) <= kThreshold && qGreen(p) <= kThreshold && qBlue(p) <= kThreshold)
                BlendPixels(row + x, row + x, 1, colour, alpha);
        }
    }
}

bool RetintZone(TSkin& skin, TSkinButton& b) {
    QImage& image = skin.ComposedImage;
    const QImage& mask = skin.ColorMaskImage;
    // false sends the caller to a full redraw; the spans can only be found with a mask that covers
    // the image.
    if (b.Kind != bkTintZone || b.SwatchColour == kNoColour || !Usable(image) || !Usable(mask) ||
        mask.width() < image.width() || mask.height() < image.height())
        return false;
    // Captions, slanted edges and partner rectangles are drawn only by the full path.
    if (!b.Caption.isEmpty() || b.SkewLeft != 0 || b.SkewRight != 0 || !b.PartnerName.empty())
        return false;
    const SkinRect& main = b.Main.Rect;
    const SkinRect& ini = b.IniRect;
    // A main rectangle reaching outside IniRect is left to the full redraw.
    if (main.left < ini.left || main.top < ini.top || main.right > ini.right ||
        main.bottom > ini.bottom)
        return false;
    const SkinLook* state = StatePicture(skin, b, b.Main);
    const SkinLook* look = state ? state : &skin.NormalLook;
    // The look and version must match what the last full draw recorded; otherwise the composed
    // pixels under the zone may not come from this look.
    if (look != b.TintDrawnLook || b.TintDrawnVersion != skin.LooksVersion ||
        look->size() != image.size())
        return false;

    const SkinRect r = ClipTo(main, image);
    // A zone wholly off the image has nothing to tint but still counts as handled.
    if (r.isEmpty()) return true;
    const int alpha = (b.TintAlpha >= 0 && b.TintAlpha <= 255) ? b.TintAlpha : 100;
    const QRgb colour = SkinColourToRgb(b.SwatchColour);
    uchar* const bits = image.scanLine(0);
    const qsizetype stride = image.bytesPerLine();
    // changed starts inverted (left at r.right, right at r.left) so the first span sets it; with
    // no spans it stays empty and nothing is marked.
    SkinRect changed{r.right, r.bottom, r.left, r.top};
    for (const TintSpan& s : skin.TintSpans.spans(mask, r, 10)) {
        auto* row = reinterpret_cast<QRgb*>(bits + s.y * stride);
        // Blends from the look's pixels, not the composed image's, so the tint never builds up
        // however often the colour changes.
        look->forEachRun(s.y, s.left, s.right, [&](const QRgb* from, int x, int count) {
            BlendPixels(row + x, from, count, colour, alpha);
        });
        changed = {std::min(changed.left, s.left), std::min(changed.top, s.y),
                   std::max(changed.right, s.right), std::max(changed.bottom, s.y + 1)};
    }
    if (!changed.isEmpty()) MarkDirty(skin, changed);
    return true;
}

void TintPartnerRect(TSkin& skin, const TSkinButton& b, const SkinLook* copied) {
    // With no copied look, the partner area is restored from Normal first so the tint starts from
    // a clean base.
    if (!copied) CopyIfPresent(skin.ComposedImage, skin.NormalImage, b.PartnerRect);
    TintRect(skin, b, b.PartnerRect);
}

void PaintHueGradient(QImage& image, const SkinRect& rect) {
    const int width = rect.width();
    if (!Usable(image) || width <= 0) return;
    std::vector<QRgb> line(static_cast<std::size_t>(width));
    // 768 / width spreads three 256-step segments across the width: red to blue, blue to green,
    // then green to red. At width 768 the step is 1, and at column 256 a passes 255 and wraps to 1
    // in segment 1.
    const float step = 768.0f / static_cast<float>(width);
    float a = 0;
    int segment = 0;
    for (int i = 0; i < width; ++i) {
        if (a > 255) {
            a -= 255;
            ++segment;
        }
        const int e = std::clamp(static_cast<int>(a), 0, 255);
        switch (segment) {
            case 1:
                line[i] = qRgb(0, e, 255 - e);
                break;
            case 2:
                line[i] = qRgb(e, 255 - e, 0);
                break;
            default:
                line[i] = qRgb(255 - e, 0, e);
                break;
        }
        a += step;
    }
    const SkinRect r = ClipTo(rect, image);
    for (int y = r.top; y < r.bottom; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = r.left; x < r.right; ++x)
            row[x] = line[static_cast<std::size_t>(x - rect.left)];
    }
}

void RecolourLightPixels(QImage& image, const SkinRect& rect, SkinColour colour) {
    if (!Usable(image)) return;
    const SkinRect r = ClipTo(rect, image);
    const QRgb pixel = SkinColourToRgb(colour);
    for (int y = r.top; y < r.bottom; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = r.left; x < r.right; ++x) {
            const QRgb p = row[x];
            // Light means all three channels at least 230.
            if (qRed(p) >= 230 && qGreen(p) >= 230 && qBlue(p) >= 230) row[x] = pixel;
        }
    }
}

void DrawValueKind(TSkin& skin, const TSkinButton& b) {
    if (skin.ComposedImage.isNull()) return;
    switch (b.Kind) {
        case bkSwatch:
            DrawSwatch(skin, b);
            break;
        case bkTintZone:
            // A look without a picture keeps the rectangle as it was, tint included; start
            // again from the Normal look so the colours do not build up with every redraw.
            if (!StatePicture(skin, b, b.Main)) {
                CopySlantedRect(skin.ComposedImage, skin.NormalImage, b.IniRect, b.SkewLeft,
                                b.SkewRight);
                DrawCaption(skin, b, nullptr);
            }
            TintRect(skin, b, b.Main.Rect);
            break;
        case bkNumberBox:
            DrawNumberBox(skin, b);
            break;
        case bkSlider:
            DrawSlider(skin, b);
            break;
        case bkProgress:
            DrawProgress(skin, b);
            break;
        // Image frames and any other kind draw nothing here.
        default:
            break;
    }
}

}  // namespace z472
