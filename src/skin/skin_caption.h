// Caption text of skinned buttons: fonts, measuring and drawing with the rules the skins
// were made for. One line, vertically centred, cut with an ellipsis at the end when it does
// not fit; or broken into lines at word boundaries (a word wider than the line is broken
// inside, as a multi-line edit control does); never a prefix character ("&" is plain
// text). Sizes are points at 96 pixels per inch, so a caption takes the same pixels as
// in the pictures it was drawn for, whatever the screen's resolution.
#pragma once

#include <QColor>
#include <QFont>
#include <QPainter>
#include <QString>

#include "core/skin_button_line.h"
#include "skin/skin_button.h"

namespace z472 {

// Pixel height of a point size at 96 pixels per inch (8 points -> 11 pixels). Sizes are
// limited to 1..256 points.
int FontPixelSize(int points);

QFont SkinFont(const QString& face, const FontSpec& look);

struct CaptionExtent {
    int width = 0;   // the widest line
    int height = 0;  // all lines
};

// How a caption is laid into a given width.
enum class CaptionLines {
    Single,          // one line, full width of the text
    SingleEllipsis,  // one line, cut with an ellipsis to the width
    WordBreak,       // lines broken at word boundaries; a longer word overflows the width
    EditControl,     // lines broken at word boundaries, and inside words that do not fit
};

CaptionExtent MeasureCaption(const QFont& font, const QString& text, int width, CaptionLines lines);

// Draws text into rect in the current pen colour: align -1 left, 0 centred, 1 right;
// word-wrapped (EditControl lines, the block centred vertically) or one vertically centred
// line with an end ellipsis. The caller sets the clip.
void PaintCaption(QPainter& painter, const QFont& font, const QString& text, const SkinRect& rect,
                  int align, bool wordWrap);

}  // namespace z472
