// Drawing of the value and colour controls into the composed picture. DrawButton calls
// DrawValueKind after the state picture and caption of every button, and TintRect for the
// partner rectangle of a tint zone.
#pragma once

#include <QImage>

#include "skin/skin.h"

namespace z472 {

// Swatch colour, tint, number box, slider or progress bar; nothing for the other kinds.
// Does not mark the skin dirty or present (DrawButton does).
void DrawValueKind(TSkin& skin, const TSkinButton& b);

// Blends the dark pixels of r with the tint zone's colour: dark on the ColorMask picture
// (all channels at most 10) when it covers the composed picture, else dark on the composed
// picture itself (at most 50). Each channel becomes (alpha x colour + (255 - alpha) x old)
// / 256, truncated; alpha is TintAlpha, or 100 when that lies outside 0..255. A zone with
// no colour (kNoColour) is left as it is.
void TintRect(TSkin& skin, const TSkinButton& b, const SkinRect& r);

// Draws only the tinted pixels of a tint zone again, from the look its last drawing copied,
// and marks only their extent changed: what DrawButton would draw when the zone's state and
// the looks have not changed since that drawing and nothing else has drawn over the zone.
// The parts of the check this can make are made: a usable ColorMask, no caption, slant or
// partner, the main rectangle inside the picture rectangle, a look of the picture's size,
// and the same look and LooksVersion as at the last drawing; otherwise it draws nothing
// and returns false. Does not present.
bool RetintZone(TSkin& skin, TSkinButton& b);

// The tint of a tint zone's linked partner rectangle. `copied` is the state picture
// DrawButton copied there; when that look has no picture (an absent Over or Down picture),
// the Normal look is copied first, so a tint never blends over an earlier tint.
void TintPartnerRect(TSkin& skin, const TSkinButton& b, const SkinLook* copied);

// A hue gradient over r, left to right red -> blue -> green -> red, one row computed and
// copied to all rows.
void PaintHueGradient(QImage& image, const SkinRect& r);

// Every pixel of r whose red, green and blue are all at least 230 becomes colour.
void RecolourLightPixels(QImage& image, const SkinRect& r, SkinColour colour);

}  // namespace z472
