#include "shared_pictures.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QTransform>

#include "theme.h"

namespace z472::skinbuild {
namespace {

using namespace theme;

enum class Side { Up, Down, Left, Right };

// Puts an antialiased drawing on the key colour: pixels the drawing covers well are blended
// over the panel colour the sliders sit on, the rest become the key colour, so no pink
// fringe survives the transparent copy.
QImage OnKeyColour(const QImage& argb) {
    QImage out(argb.size(), QImage::Format_RGB32);
    for (int y = 0; y < argb.height(); ++y) {
        const auto* src = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        auto* dst = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < argb.width(); ++x) {
            const int a = qAlpha(src[x]);
            if (a < 96) {
                dst[x] = kKeyColour.rgb();
                continue;
            }
            // Premultiplied source over the panel colour.
            const auto over = [&](int s, int bg) { return s + bg * (255 - a) / 255; };
            dst[x] = qRgb(over(qRed(src[x]), kPanel.red()), over(qGreen(src[x]), kPanel.green()),
                          over(qBlue(src[x]), kPanel.blue()));
        }
    }
    return out;
}

// A slider thumb: a light rounded body with a red centre line and a small pointer toward
// `side`. Horizontal sliders use the up and down pictures (tall), vertical sliders the left
// and right ones (wide). A one-pixel key-colour margin keeps the engine's key pixel free.
QImage Thumb(Side side, bool disabled) {
    // Drawn as the up picture, then turned.
    QImage canvas(kThumbShort, kThumbLong, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    {
        QPainter p(&canvas);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor body = disabled ? kThumbDisabled : kThumb;
        const QColor edge = disabled ? kThumbDisabledEdge : kThumbEdge;
        QPainterPath shape;
        // Body from y = 3 to the bottom, a pointer to the top centre.
        shape.moveTo(1.5, 6);
        shape.lineTo(7, 0.8);
        shape.lineTo(12.5, 6);
        shape.lineTo(12.5, 15);
        shape.quadTo(12.5, 17.3, 10.2, 17.3);
        shape.lineTo(3.8, 17.3);
        shape.quadTo(1.5, 17.3, 1.5, 15);
        shape.closeSubpath();
        p.setPen(QPen(edge, 1.0));
        p.setBrush(body);
        p.drawPath(shape);
        p.setPen(Qt::NoPen);
        p.setBrush(disabled ? kThumbDisabledEdge : kAccent);
        p.drawRect(QRectF(6, 6, 2, 8.5));
    }
    QTransform turn;
    switch (side) {
        case Side::Up:
            break;
        case Side::Down:
            turn.rotate(180);
            break;
        case Side::Left:
            turn.rotate(-90);
            break;
        case Side::Right:
            turn.rotate(90);
            break;
    }
    QImage turned = canvas.transformed(turn, Qt::FastTransformation);
    return OnKeyColour(turned);
}

// One cell of the scroll-bar sprite, drawn for a vertical bar; horizontal cells are the
// same turned by a quarter.
enum class Cell { FirstArrow, SecondArrow, Thumb, Track };

QImage ScrollCell(Cell cell, int state) {
    const int n = kScrollCell;
    QImage image(n, n, QImage::Format_RGB32);
    QColor track = state == 0   ? QColor(0x16, 0x19, 0x1D)
                   : state == 1 ? QColor(0x1A, 0x1D, 0x22)
                                : QColor(0x1E, 0x22, 0x27);
    image.fill(track);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // A quiet line between the list and its bar, the same in every row so it runs unbroken.
    p.fillRect(QRectF(0, 0, 1, n), kPanelLine);
    switch (cell) {
        case Cell::Track:
            break;
        case Cell::Thumb: {
            const QColor thumb = state == 0 ? kHairline : state == 1 ? kFrameHi : kAccent;
            // Rounded ends inside the first and last four rows, straight in between.
            p.setPen(Qt::NoPen);
            p.setBrush(thumb);
            p.drawRoundedRect(QRectF(5, 1, 8, n - 2), 3, 3);
            break;
        }
        case Cell::FirstArrow:
        case Cell::SecondArrow: {
            const QColor ink = state == 0 ? kGlyphNormal : state == 1 ? kGlyphOver : kGlyphDown;
            const bool up = cell == Cell::FirstArrow;
            QPolygonF t;
            const qreal cx = n / 2.0 + 0.5;
            const qreal cy = n / 2.0;
            if (up)
                t << QPointF(cx - 4, cy + 2) << QPointF(cx + 4, cy + 2) << QPointF(cx, cy - 2.5);
            else
                t << QPointF(cx - 4, cy - 2) << QPointF(cx + 4, cy - 2) << QPointF(cx, cy + 2.5);
            p.setPen(Qt::NoPen);
            p.setBrush(ink);
            p.drawPolygon(t);
            break;
        }
    }
    return image;
}

QImage ScrollBarSprite() {
    const int n = kScrollCell;
    QImage sprite(8 * n, 3 * n, QImage::Format_RGB32);
    QPainter p(&sprite);
    const Cell order[4] = {Cell::FirstArrow, Cell::SecondArrow, Cell::Thumb, Cell::Track};
    for (int state = 0; state < 3; ++state) {
        for (int column = 0; column < 4; ++column) {
            const QImage vertical = ScrollCell(order[column], state);
            p.drawImage(column * n, state * n, vertical);
            // Horizontal: turn a quarter clockwise and mirror, so the first arrow points
            // left, the second right, and the dividing line runs along the top.
            QTransform turn;
            turn.rotate(90);
            const QImage horizontal =
                vertical.transformed(turn, Qt::FastTransformation).mirrored(true, false);
            p.drawImage((4 + column) * n, state * n, horizontal);
        }
    }
    return sprite;
}

}  // namespace

std::vector<std::pair<std::string, QImage>> PaintSharedPictures() {
    std::vector<std::pair<std::string, QImage>> pictures;
    const std::pair<Side, const char*> thumbs[4] = {
        {Side::Up, "up"}, {Side::Down, "down"}, {Side::Left, "left"}, {Side::Right, "right"}};
    for (const auto& [side, name] : thumbs) {
        pictures.emplace_back(std::string("scroll_arrow_") + name + ".bmp", Thumb(side, false));
        pictures.emplace_back(std::string("scroll_arrow_") + name + "_dis.bmp", Thumb(side, true));
    }
    pictures.emplace_back("ScrollBar.bmp", ScrollBarSprite());
    return pictures;
}

}  // namespace z472::skinbuild
