// The arithmetic of the skinned list-box scroll bars, without widgets: where the arrows,
// the track and the thumb lie for a given scroll state, which zone a point hits, which cell
// of the "ScrollBar.bmp" sprite each zone shows, the look state of the hovered zone, and the
// position a thumb drag asks for. The scroll bar control (skin_scroll_bar.h) is built on it.
//
// Scroll state is kept the way the list boxes count it: `max` is the last unit (row) of the
// list, inclusive, and `page` is the number of units one view shows, so the scrollable
// positions run from min to max - page + 1. FromSliderRange converts a Qt slider's
// range (maximum = the last position, pageStep = one view) into it.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

namespace z472 {

// The sprite: 8 columns x 3 rows of 18 x 18 cells. Columns 0..3 vertical bar (first arrow,
// second arrow, thumb, track), 4..7 the same for a horizontal bar; rows normal, hover,
// pressed. A smaller picture is refused.
inline constexpr int kScrollSpriteCell = 18;
inline constexpr int kScrollSpriteWidth = 8 * kScrollSpriteCell;   // 144
inline constexpr int kScrollSpriteHeight = 3 * kScrollSpriteCell;  // 54

// The scroll bars' own metrics: as wide as one sprite cell, arrows as long as they are wide,
// so arrows and track are drawn from the cells pixel for pixel.
inline constexpr int kScrollBarExtent = kScrollSpriteCell;
inline constexpr int kScrollArrowLength = kScrollSpriteCell;
// A thumb is never shorter than its two rounded ends, so it stays visible and can be
// grabbed however long the list is (the plain ratio gives a thumb of 0 or 1 pixel for a
// long list in a short box).
inline constexpr int kMinScrollThumb = 8;
// A thumb longer than this is drawn in three slices (4 rows or columns kept at each end).
inline constexpr int kThumbSliceThreshold = 17;
inline constexpr int kThumbEnd = 4;
// A thumb drag follows the pointer while it stays within the bar grown by these; beyond
// them the thumb springs back to where the drag began.
inline constexpr int kDragSlackAcross = 120;  // left and right of the bar
inline constexpr int kDragSlackAlong = 30;    // above and below the bar
inline constexpr int kScrollRepeatMs = 50;

enum ScrollZone : int {
    szFirstArrow = 0,   // up or left
    szTrackBefore = 1,  // between the first arrow and the thumb
    szThumb = 2,
    szTrackAfter = 3,   // between the thumb and the second arrow
    szSecondArrow = 4,  // down or right
    szNone = 5,         // the pointer is outside the bar
};

// The look of a zone, which is also the sprite row.
enum ScrollLook : int { slNormal = 0, slHover = 1, slPressed = 2 };

struct ScrollInfo {
    int min = 0;
    int max = 0;   // last unit, inclusive
    int page = 0;  // units per view
    int pos = 0;
    int trackPos = 0;  // where the thumb is drawn (follows a drag)

    bool operator==(const ScrollInfo&) const = default;
};

// A Qt slider range (minimum..maximum positions, pageStep units per view) as ScrollInfo.
ScrollInfo FromSliderRange(int minimum, int maximum, int pageStep, int value, int sliderPosition);

// Where everything lies, as coordinates along the bar (y for a vertical bar, x for a
// horizontal one) from its top or left edge; end coordinates are exclusive.
struct ScrollBarLayout {
    bool vertical = true;
    int length = 0;   // along the bar
    int breadth = 0;  // across it
    int arrow = 0;    // length of each arrow
    int trackStart = 0, trackEnd = 0;
    int thumbStart = 0, thumbEnd = 0;

    int trackLength() const { return trackEnd - trackStart; }
    int thumbLength() const { return thumbEnd - thumbStart; }
    // The rectangle of a zone in the bar's own coordinates (empty for szNone or a zone of
    // no length).
    QRect zoneRect(ScrollZone zone) const;
};

// Windows' MulDiv: a * b / c rounded to the nearest integer (halves away from zero); 0 when
// c is 0.
int MulDivRound(int a, int b, int c);

// The layout for a bar of `size` (its own rectangle). Arrows are arrowLength long at both
// ends, or half the bar each when it is shorter than two arrows. When the page covers the
// whole range the thumb fills the track; otherwise thumb length = track x page /
// (max - min + 1) (at least kMinScrollThumb, at most the track) and thumb start = track
// start + (trackPos - min) x (track - thumb) / (max - page - min + 1), both rounded as
// MulDiv rounds, the thumb kept inside the track.
ScrollBarLayout LayOutScrollBar(QSize size, bool vertical, int arrowLength, const ScrollInfo& info);

// The zone under p (bar coordinates): the arrows first, then the two track parts; a point
// inside the bar in none of them is the thumb; outside the bar szNone.
ScrollZone HitScrollZone(const ScrollBarLayout& layout, QPoint p);

// The sprite cell a zone shows in a look: column 0 first arrow, 1 second arrow, 2 thumb, 3
// both track parts, plus 4 for a horizontal bar; row = the look.
QRect ScrollSpriteCell(ScrollZone zone, bool vertical, int look);

// The look of the hovered zone: normal when the pointer is outside the bar; hover when it
// is over a zone other than the pressed one with the button up (over another zone with the
// button held: normal); over the pressed zone: pressed while the button is held, else hover.
int ScrollLookOf(ScrollZone hover, ScrollZone pressed, bool leftDown);

// Whether a drag at p (bar coordinates) is near enough to the bar to be followed: the bar
// grown by kDragSlackAcross left and right and kDragSlackAlong above and below.
bool InDragArea(const ScrollBarLayout& layout, QPoint p);

// The position a thumb drag asks for: the start position moved by the pointer's travel
// along the bar scaled from pixels of free track to positions, clamped into min ..
// max - page + 1. The start position when the thumb cannot move (it fills the track).
int DragPosition(const ScrollBarLayout& layout, const ScrollInfo& info, int startCoordinate,
                 int startPosition, int coordinate);

// The coordinate of p along the bar.
inline int AlongBar(const ScrollBarLayout& layout, QPoint p) {
    return layout.vertical ? p.y() : p.x();
}

}  // namespace z472
