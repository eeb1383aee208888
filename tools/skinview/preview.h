// The preview a skin's [PAINT] recipe describes, applied to a created skin: each painted
// button becomes the kind its recipe step paints (toggle group, number box, slider,
// swatch, tint zone, image frame ...), with the step's preview caption, value, colour,
// checked and disabled state. The windows of the program do this in their own code; the
// viewer takes it from the recipe so any skin can be tried without them.
#pragma once

#include <string>

#include <QString>

#include "paint_recipe.h"
#include "skin/skin.h"

namespace z472::skinview {

// The text colours the windows give their items: normal, hover, pressed or checked,
// disabled.
inline constexpr std::array<SkinColour, 4> kItemColours = {0x808080, 0xC0C0C0, 0xFFFFFF, 0x4B4B4B};

// Applies every step to the skin. `folder` is the ini file's folder (image frames show
// their pictures from there).
void ApplyPreview(TSkin* skin, const skinbuild::SkinSource& source, const std::string& folder);

// What a click on the button means, for the log: its kind's value ("checked=1",
// "value=42", "colour=#FF8000"), or empty for a push button.
QString ButtonValue(const TSkinButton& button);

}  // namespace z472::skinview
