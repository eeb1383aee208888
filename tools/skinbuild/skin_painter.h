// Paints a skin's pictures from its recipe: the five full-window looks (Normal, Over, Down,
// Disable, Hide), the ColorMask that marks where tint zones take their colour, the window's
// Mask, and any device pictures the recipe asks for.
#pragma once

#include <array>
#include <string>
#include <utility>
#include <vector>

#include <QImage>

#include "paint_recipe.h"

namespace z472::skinbuild {

enum Look : int { kNormal = 0, kOver, kDown, kDisable, kHide, kLookCount };

struct PaintedSkin {
    std::array<QImage, kLookCount> looks;  // RGB32, all of the recipe's size
    QImage colorMask;  // white, black (0,0,0) where tint zones take their colour
    QImage mask;       // white outside the window's rounded outline, black inside
    std::vector<std::pair<std::string, QImage>> devicePictures;  // file name, picture
};

// Needs a QGuiApplication (key legends are text).
PaintedSkin PaintSkin(const SkinSource& source);

// The state picture a [SCREEN] key names ("Normal" ... "Mask"), or null for another key.
const QImage* PictureForScreenKey(const PaintedSkin& painted, std::string_view key);

}  // namespace z472::skinbuild
