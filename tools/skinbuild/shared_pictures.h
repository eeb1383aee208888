// The pictures every skin shares, painted into the skins folder itself: the eight
// scroll-arrow pictures (the slider thumbs) and the list-box scroll-bar sprite.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include <QImage>

namespace z472::skinbuild {

// Thumb pictures: transparent where they have the key colour, which the engine reads from
// one pixel of each picture (up: left edge middle; down: right edge middle; left: top edge
// middle; right: bottom edge middle).
inline constexpr int kThumbLong = 18;   // along the slider's cross axis
inline constexpr int kThumbShort = 14;  // along the slider's axis

// "ScrollBar.bmp": 8 columns x 3 rows of 18 x 18 cells. Columns: vertical bar up arrow,
// down arrow, thumb, track; horizontal bar left arrow, right arrow, thumb, track. Rows:
// normal, hover, pressed. Thumbs are drawn in three slices (4 rows or columns at each end
// kept, the middle stretched) and tracks stretched, so both are uniform along the bar.
inline constexpr int kScrollCell = 18;

// The nine files and their pictures, in the order of the engine's arrow table, then the
// sprite.
std::vector<std::pair<std::string, QImage>> PaintSharedPictures();

}  // namespace z472::skinbuild
