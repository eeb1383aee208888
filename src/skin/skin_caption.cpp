/*
 * Turns button captions into Qt fonts, measured extents and painted text. SkinFont builds a font
 * from a face and a FontSpec, sized by FontPixelSize. MeasureCaption sizes a caption either as one
 * line (optionally elided to a width) or as wrapped lines through a QTextLayout. PaintCaption
 * draws the caption inside its rectangle in the same two ways. Line breaks are normalised first,
 * either to layout line separators or to blanks.
 */
#include "skin/skin_caption.h"

#include <algorithm>
#include <cmath>

#include <QFontMetrics>
#include <QTextLayout>
#include <QTextOption>

namespace z472 {
namespace {

// Line breaks in a caption: real breaks when it may use several lines, blanks otherwise.
QString PrepareText(const QString& text, bool multiLine) {
    QString t = text;
    // CRLF is replaced first so that it becomes one break rather than two.
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(QChar('\r'), QChar('\n'));
    t.replace(QChar('\n'), multiLine ? QChar(QChar::LineSeparator) : QChar(' '));
    return t;
}

Qt::Alignment Horizontal(int align) {
    if (align == 0) return Qt::AlignHCenter;
    return align > 0 ? Qt::AlignRight : Qt::AlignLeft;
}

// Lays text out in lines of `width` pixels; returns the extent.
CaptionExtent LayOut(QTextLayout& layout, int width, QTextOption::WrapMode mode, int align) {
    QTextOption option(Horizontal(align));
    option.setWrapMode(mode);
    layout.setTextOption(option);
    layout.setCacheEnabled(true);
    qreal y = 0;
    qreal widest = 0;
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        // A negative width is treated as 0, so each line breaks as narrow as the wrap mode allows.
        line.setLineWidth(std::max(width, 0));
        line.setPosition(QPointF(0, y));
        y += line.height();
        widest = std::max(widest, line.naturalTextWidth());
    }
    layout.endLayout();
    // Both values are rounded up from the fractional widest line and the summed line heights.
    return {static_cast<int>(std::ceil(widest)), static_cast<int>(std::ceil(y))};
}

}  // namespace

int FontPixelSize(int points) {
    points = std::clamp(points, 1, 256);
    // Converts points to pixels at 96 per inch, rounded to nearest: 8 points gives (768 + 36) / 72
    // = 11.
    return (points * 96 + 36) / 72;  // rounded like MulDiv
}

QFont SkinFont(const QString& face, const FontSpec& look) {
    QFont font(face);
    font.setPixelSize(FontPixelSize(look.Size));
    font.setBold((look.Style & fsBold) != 0);
    font.setItalic((look.Style & fsItalic) != 0);
    font.setUnderline((look.Style & fsUnderline) != 0);
    font.setStrikeOut((look.Style & fsStrikeOut) != 0);
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

CaptionExtent MeasureCaption(const QFont& font, const QString& text, int width,
                             CaptionLines lines) {
    if (lines == CaptionLines::Single || lines == CaptionLines::SingleEllipsis) {
        const QFontMetrics metrics(font);
        const QString t = PrepareText(text, false);
        // With elision, the width returned is that of the shortened text, at most the given width.
        // Plain Single measures the whole line whatever the width.
        const QString shown = lines == CaptionLines::SingleEllipsis
                                  ? metrics.elidedText(t, Qt::ElideRight, std::max(width, 0))
                                  : t;
        // Rounded up: advances are fractional, and a width rounded down is one the text
        // would be cut to fit into.
        const qreal advance = QFontMetricsF(font).horizontalAdvance(shown);
        return {static_cast<int>(std::ceil(advance)), metrics.height()};
    }
    QTextLayout layout(PrepareText(text, true), font);
    // EditControl breaks inside words that are too long. The other multi-line mode breaks only at
    // word boundaries, so a long word may be wider than the width given.
    return LayOut(layout, width,
                  lines == CaptionLines::EditControl ? QTextOption::WrapAtWordBoundaryOrAnywhere
                                                     : QTextOption::WordWrap,
                  -1);
}

void PaintCaption(QPainter& painter, const QFont& font, const QString& text, const SkinRect& rect,
                  int align, bool wordWrap) {
    painter.setFont(font);
    if (!wordWrap) {
        const QFontMetrics metrics(font);
        const QString shown =
            metrics.elidedText(PrepareText(text, false), Qt::ElideRight, std::max(rect.width(), 0));
        painter.drawText(
            QRect(rect.left, rect.top, rect.width(), rect.height()),
            static_cast<int>(Horizontal(align) | Qt::AlignVCenter) | Qt::TextSingleLine, shown);
        return;
    }
    // The block of lines starts half the free height down (up when it is taller).
    QTextLayout layout(PrepareText(text, true), font);
    const CaptionExtent extent =
        LayOut(layout, rect.width(), QTextOption::WrapAtWordBoundaryOrAnywhere, align);
    // Integer halving of the free height. When the block is taller than the rectangle this is
    // negative, and the block starts above rect.top.
    const int top = rect.top + (rect.height() - extent.height) / 2;
    layout.draw(&painter, QPointF(rect.left, top));
}

}  // namespace z472
