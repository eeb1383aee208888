/*
 * Shows the skin's composed picture in a widget that keeps its own copy, replaced whole through
 * setPicture or refreshed in changed regions through updatePicture. Mouse presses, moves and
 * releases go to the skin's hook in picture coordinates.
 */
#include "skin/skin_image.h"

#include <algorithm>
#include <cstring>

#include <QMouseEvent>
#include <QPainter>

namespace z472 {

TSkinImage::TSkinImage(QWidget* parent) : QWidget(parent) {
    // Moves without a held button matter too: they drive the hover looks.
    setMouseTracking(true);
    // Every pixel is painted from picture_, so Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TSkinImage::setPicture(const QImage& picture) {
    if (!picture_.isNull() && picture_.size() == picture.size() &&
        picture_.format() == picture.format() && !picture.isNull()) {
        // Into the raster the control already owns: no allocation.
        const qsizetype bytes = std::min(picture_.bytesPerLine(), picture.bytesPerLine());
        for (int y = 0; y < picture.height(); ++y)
            std::memcpy(picture_.scanLine(y), picture.constScanLine(y), static_cast<size_t>(bytes));
    } else {
        picture_ = picture.copy();
    }
    // The widget takes the picture's size, and paintEvent draws it unscaled.
    if (size() != picture_.size()) resize(picture_.size());
    update();
}

void TSkinImage::updatePicture(const QImage& picture, const QRegion& changed) {
    if (picture_.isNull() || picture.size() != picture_.size() ||
        picture.format() != picture_.format()) {
        setPicture(picture);
        return;
    }
    const QRegion area = changed.intersected(picture_.rect());
    if (area.isEmpty()) return;
    // Gives bytes per pixel, 4 for RGB32. A region rectangle at x 10 that is 5 wide copies bytes
    // 40..59 of each row.
    const int depth = picture_.depth() / 8;
    for (const QRect& r : area) {
        const size_t bytes = static_cast<size_t>(r.width()) * static_cast<size_t>(depth);
        for (int y = r.top(); y <= r.bottom(); ++y)
            std::memcpy(picture_.scanLine(y) + r.left() * depth,
                        picture.constScanLine(y) + r.left() * depth, bytes);
    }
    update(area);
}

void TSkinImage::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    for (const QRect& r : event->region()) painter.drawImage(r, picture_, r);
}

bool TSkinImage::windowActive() const {
    return activeTest_ ? activeTest_() : window()->isActiveWindow();
}

void TSkinImage::route(QMouseEvent* event) {
    if (!hook_) return;
    const QPoint p = event->position().toPoint();
    // A click handler may free the skin and with it this control: call a copy.
    const MouseHook hook = hook_;
    hook(p.x(), p.y(), (event->buttons() & Qt::LeftButton) != 0, windowActive());
}

void TSkinImage::mousePressEvent(QMouseEvent* event) {
    route(event);
}
void TSkinImage::mouseMoveEvent(QMouseEvent* event) {
    route(event);
}
void TSkinImage::mouseReleaseEvent(QMouseEvent* event) {
    route(event);
}

}  // namespace z472
