/*
 * Stateless geometry for the skinned bars. It converts a slider range to ScrollInfo, lays out
 * arrows, track and thumb along the bar, hit-tests points, picks sprite cells and looks, and maps
 * drag distances to positions. TSkinScrollBar calls these on every mouse message and paint, so
 * each result depends only on its arguments.
 */
#include "skin/skin_scroll_logic.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace z472 {

ScrollInfo FromSliderRange(int minimum, int maximum, int pageStep, int value, int sliderPosition) {
    ScrollInfo info;
    info.min = minimum;
    // A Qt maximum is the last start position, while info.max is the last unit. For example, min
    // 0, max 90 and page 10 give 99, that is, 100 units. A negative page counts as zero.
    const std::int64_t last = std::int64_t{maximum} + std::max(pageStep, 0) - 1;
    info.max = static_cast<int>(std::clamp<std::int64_t>(last, minimum, INT32_MAX));
    info.page = std::max(pageStep, 0);
    info.pos = value;
    info.trackPos = sliderPosition;
    return info;
}

int MulDivRound(int a, int b, int c) {
    // Computes a*b/c rounded half away from zero in 64 bits: (7,1,2) gives 4 and (-7,1,2) gives
    // -4. A zero divisor gives 0.
    if (c == 0) return 0;
    const std::int64_t product = std::int64_t{a} * b;
    const bool negative = (product < 0) != (c < 0);
    const std::int64_t n = std::llabs(product);
    const std::int64_t d = std::llabs(std::int64_t{c});
    const std::int64_t q = (n + d / 2) / d;
    const std::int64_t result = negative ? -q : q;
    return static_cast<int>(std::clamp<std::int64_t>(result, INT32_MIN, INT32_MAX));
}

QRect ScrollBarLayout::zoneRect(ScrollZone zone) const {
    int from = 0;
    int to = 0;
    switch (zone) {
        case szFirstArrow:
            from = 0, to = arrow;
            break;
        case szTrackBefore:
            from = trackStart, to = thumbStart;
            break;
        case szThumb:
            from = thumbStart, to = thumbEnd;
            break;
        case szTrackAfter:
            from = thumbEnd, to = trackEnd;
            break;
        case szSecondArrow:
            from = length - arrow, to = length;
            break;
        default:
            return {};
    }
    // An empty span or a zero breadth gives an empty rectangle.
    if (to <= from || breadth <= 0) return {};
    return vertical ? QRect(0, from, breadth, to - from) : QRect(from, 0, to - from, breadth);
}

ScrollBarLayout LayOutScrollBar(QSize size, bool vertical, int arrowLength,
                                const ScrollInfo& info) {
    ScrollBarLayout l;
    l.vertical = vertical;
    l.length = std::max(0, vertical ? size.height() : size.width());
    l.breadth = std::max(0, vertical ? size.width() : size.height());
    // Each arrow is at most half the bar, so the two never overlap. A length of 20 with
    // arrowLength 16 gives arrows of 10 and a track of 0.
    l.arrow = std::clamp(arrowLength, 0, l.length / 2);
    l.trackStart = l.arrow;
    l.trackEnd = l.length - l.arrow;
    const int track = l.trackLength();

    const std::int64_t range = std::int64_t{info.max} - info.min;  // units - 1
    // When the page covers every unit, or there is no track, the thumb fills the whole track.
    if (info.page > range || track <= 0) {
        l.thumbStart = l.trackStart;
        l.thumbEnd = l.trackEnd;
        return l;
    }
    // The thumb length is proportional to the page's share of the units: track 100, page 10 and
    // 100 units give 10, raised to kMinScrollThumb unless the track is shorter.
    int thumb = MulDivRound(track, info.page, static_cast<int>(range + 1));
    thumb = std::clamp(thumb, std::min(kMinScrollThumb, track), track);
    const std::int64_t positions = range - info.page + 1;  // max - page - min + 1, >= 1
    // With min 0, max 99 and page 10 there are 90 positions. A trackPos of 45 on a track of 100
    // with a thumb of 10 gives an offset of 45*90/90 = 45, and position 90 gives 90, the last
    // offset.
    const int offset = MulDivRound(info.trackPos - info.min, track - thumb,
                                   static_cast<int>(std::min<std::int64_t>(positions, INT32_MAX)));
    l.thumbStart = l.trackStart + std::clamp(offset, 0, track - thumb);
    l.thumbEnd = l.thumbStart + thumb;
    return l;
}

ScrollZone HitScrollZone(const ScrollBarLayout& l, QPoint p) {
    const QRect bar =
        l.vertical ? QRect(0, 0, l.breadth, l.length) : QRect(0, 0, l.length, l.breadth);
    if (!bar.contains(p)) return szNone;
    // The arrows and the tracks are tested first; any other point on the bar counts as the thumb.
    for (ScrollZone zone : {szFirstArrow, szSecondArrow, szTrackBefore, szTrackAfter})
        if (l.zoneRect(zone).contains(p)) return zone;
    return szThumb;
}

QRect ScrollSpriteCell(ScrollZone zone, bool vertical, int look) {
    // Vertical cells use columns 0 to 3 and horizontal cells columns 4 to 7. The row is the look,
    // clamped to 0..2.
    int column = 3;
    switch (zone) {
        case szFirstArrow:
            column = 0;
            break;
        case szSecondArrow:
            column = 1;
            break;
        case szThumb:
            column = 2;
            break;
        default:
            column = 3;
            break;
    }
    if (!vertical) column += 4;
    const int row = std::clamp(look, 0, 2);
    return QRect(column * kScrollSpriteCell, row * kScrollSpriteCell, kScrollSpriteCell,
                 kScrollSpriteCell);
}

int ScrollLookOf(ScrollZone hover, ScrollZone pressed, bool leftDown) {
    if (hover == szNone) return slNormal;
    // While a press is held, other zones show no hover; a zone shows pressed only while it is the
    // pressed one and the button is down.
    if (hover != pressed) return leftDown ? slNormal : slHover;
    return leftDown ? slPressed : slHover;
}

bool InDragArea(const ScrollBarLayout& l, QPoint p) {
    const QRect bar =
        l.vertical ? QRect(0, 0, l.breadth, l.length) : QRect(0, 0, l.length, l.breadth);
    return bar.adjusted(-kDragSlackAcross, -kDragSlackAlong, kDragSlackAcross, kDragSlackAlong)
        .contains(p);
}

int DragPosition(const ScrollBarLayout& l, const ScrollInfo& info, int startCoordinate,
                 int startPosition, int coordinate) {
    const std::int64_t positions = std::int64_t{info.max} - info.page - info.min + 1;
    const int free = l.trackLength() - l.thumbLength();
    // With no free travel for the thumb, or no positions, the position stays where the drag began.
    if (free <= 0 || positions <= 0) return startPosition;
    const std::int64_t moved =
        std::int64_t{coordinate - startCoordinate} * positions / free;  // toward zero
    const std::int64_t last =
        std::max<std::int64_t>(info.min, std::int64_t{info.max} - info.page + 1);
    return static_cast<int>(std::clamp<std::int64_t>(startPosition + moved, info.min, last));
}

}  // namespace z472
