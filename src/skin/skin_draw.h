// Drawing buttons into the composed picture, and laying their captions out.
#pragma once

#include <QFont>
#include <QImage>
#include <QRegion>
#include <QString>

#include "skin/skin.h"

namespace z472 {

// The state picture a part of a button shows now, or null when that look has no picture
// (an absent Over or Down picture draws nothing: the rectangle keeps its previous look).
const SkinLook* StatePicture(const TSkin& skin, const TSkinButton& b, const ButtonPart& part);

// Notes that r of ComposedImage changed: the next Present copies it to the screen. Every
// drawing into ComposedImage marks what it drew.
void MarkDirty(TSkin& skin, const SkinRect& r);

// The part of the picture DrawButton may draw for b: its rectangle (with the slant of its
// top row), its text rectangle and parts, and a linked partner's rectangle and caption.
QRegion ButtonFootprint(TSkin& skin, const TSkinButton& b);

// Draws a button into ComposedImage: its state picture (slanted when it has a slant), its
// caption, and a linked partner's rectangle and caption; marks the skin dirty. Does not
// present. Image frames are never drawn here; a hidden button only with DrawWhenHidden.
void DrawButton(TSkin* skin, TSkinButton* b);

// Draws the caption of b in TextRect with `font`, or with its state font when font is
// null (then nothing for a hidden button).
void DrawCaption(TSkin& skin, const TSkinButton& b, const FontSpec* font);

// Lays the caption out for `text` (hit area, Truncated) and, when the caption changes,
// stores it, draws the button and presents. Returns whether the caption changed.
bool LayoutCaption(TSkin* skin, TSkinButton* b, const QString& text);

}  // namespace z472
