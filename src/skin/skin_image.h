// The image control of a skin: a plain widget that shows the skin's composed picture at its
// natural size and hands every mouse press, move and release over it to a hook (the skin's
// mouse handling), in picture coordinates.
#pragma once

#include <functional>

#include <QImage>
#include <QRegion>
#include <QWidget>

namespace z472 {

class TSkinImage : public QWidget {
    Q_OBJECT

public:
    // x, y in picture pixels; leftDown = the primary button is held after this event;
    // active = the window the control belongs to is the active window.
    using MouseHook = std::function<void(int x, int y, bool leftDown, bool active)>;

    explicit TSkinImage(QWidget* parent = nullptr);

    // Shows a picture; the control takes its size (auto-size, no stretching or centring).
    // The control keeps its own copy, so the skin can draw on in its picture without the
    // two sharing (and copying) the whole raster at the next change.
    void setPicture(const QImage& picture);
    // Copies only `changed` (picture coordinates) of a picture of the shown picture's size
    // and repaints only that; a picture of another size is shown whole.
    void updatePicture(const QImage& picture, const QRegion& changed);
    const QImage& picture() const { return picture_; }

    // Routes the mouse events to `hook`; an empty hook detaches them.
    void setMouseHook(MouseHook hook) { hook_ = std::move(hook); }
    bool hasMouseHook() const { return static_cast<bool>(hook_); }

    // Whether the control's window counts as the active window for the mouse: Qt's answer,
    // unless a test is set. A window that holds the keyboard grab itself (the macro window
    // while it captures keys) keeps the X input focus, but Qt calls it inactive for as long
    // as the grab lasts, and the skin ignores clicks on an inactive window.
    void setActiveTest(std::function<bool()> test) { activeTest_ = std::move(test); }
    bool windowActive() const;

    QSize sizeHint() const override { return picture_.size(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void route(QMouseEvent* event);

    QImage picture_;
    MouseHook hook_;
    std::function<bool()> activeTest_;
};

}  // namespace z472
