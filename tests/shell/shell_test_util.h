// Helpers of the shell tests: waiting for a condition while the event loop runs, and a real
// click on a skin item (press and release through the window system interface, as the
// platform delivers input, which also keeps Qt's idea of the held mouse buttons that the
// skin's mouse handling reads).
#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QPoint>
#include <QWidget>
#include <QWindow>
#include <string_view>

#include <gtest/gtest.h>

#include "skin/skin.h"
#include "skin/skin_button.h"
#include "skin/skin_image.h"

// Exported by QtGui for Qt's own test library.
Q_GUI_EXPORT void qt_handleMouseEvent(QWindow* window, const QPointF& local, const QPointF& global,
                                      Qt::MouseButtons state, Qt::MouseButton button,
                                      QEvent::Type type, Qt::KeyboardModifiers mods, int timestamp);

namespace z472::test {

// Runs the event loop until the condition holds; false after `milliseconds` (which only
// bounds a failure).
template <typename Condition>
bool WaitFor(Condition condition, int milliseconds = 3000) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > milliseconds) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// Clicks the middle of item `name` of `skin`, shown by `image` on the top-level `window`.
inline void ClickSkinItem(QWidget* window, TSkinImage* image, TSkin* skin, std::string_view name) {
    static int timestamp = 1000;
    const TSkinButton* b = FindButton(skin, name);
    ASSERT_NE(b, nullptr) << name;
    const QPoint at((b->Main.Rect.left + b->Main.Rect.right) / 2,
                    (b->Main.Rect.top + b->Main.Rect.bottom) / 2);
    const QPoint local = image->mapTo(window, at);
    const QPoint global = window->mapToGlobal(local);
    QWindow* handle = window->windowHandle();
    ASSERT_NE(handle, nullptr);
    qt_handleMouseEvent(handle, local, global, Qt::NoButton, Qt::NoButton, QEvent::MouseMove,
                        Qt::NoModifier, ++timestamp);
    qt_handleMouseEvent(handle, local, global, Qt::LeftButton, Qt::LeftButton,
                        QEvent::MouseButtonPress, Qt::NoModifier, ++timestamp);
    qt_handleMouseEvent(handle, local, global, Qt::NoButton, Qt::LeftButton,
                        QEvent::MouseButtonRelease, Qt::NoModifier, ++timestamp);
}

}  // namespace z472::test
