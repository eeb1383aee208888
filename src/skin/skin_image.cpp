#include "skin/skin_image.h"

#include <QMouseEvent>
#include <QPainter>

namespace z472 {

TSkinImage::TSkinImage(QWidget* parent) : QWidget(parent) {
    // Moves without a held button matter too: they drive the hover looks.
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TSkinImage::setPicture(const QImage& picture) {
    picture_ = picture;
    if (size() != picture_.size()) resize(picture_.size());
    update();
}

void TSkinImage::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.drawImage(event->rect(), picture_, event->rect());
}

void TSkinImage::route(QMouseEvent* event) {
    if (!hook_) return;
    const QPoint p = event->position().toPoint();
    // A click handler may free the skin and with it this control: call a copy.
    const MouseHook hook = hook_;
    hook(p.x(), p.y(), (event->buttons() & Qt::LeftButton) != 0, window()->isActiveWindow());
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
