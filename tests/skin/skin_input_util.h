// Helpers for the tests of the mouse handling and the value controls: a form that counts
// the skin's notifications, a recorder of clicks, the slider thumb pictures, and window
// system input (which, unlike sendEvent, also updates Qt's idea of the held buttons and
// modifiers).
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QPointF>
#include <QWidget>
#include <QWindow>

#include "skin/skin.h"
#include "skin/skin_form.h"
#include "skin_test_util.h"

// Exported by QtGui for Qt's own test library: input through the window system interface.
Q_GUI_EXPORT void qt_handleKeyEvent(QWindow* w, QEvent::Type t, int k, Qt::KeyboardModifiers mods,
                                    const QString& text = QString(), bool autorep = false,
                                    ushort count = 1);
Q_GUI_EXPORT void qt_handleMouseEvent(QWindow* window, const QPointF& local, const QPointF& global,
                                      Qt::MouseButtons state, Qt::MouseButton button,
                                      QEvent::Type type, Qt::KeyboardModifiers mods, int timestamp);

namespace z472::test {

// A form that implements the skin's notifications.
class TestForm : public QWidget, public TSkinFormEvents {
public:
    TestForm() { setWindowFlag(Qt::FramelessWindowHint); }
    void SkinRestartPolling() override { ++restarts; }
    int restarts = 0;
};

// Runs the event loop until the condition holds or the time is over.
template <typename Condition>
bool WaitFor(Condition condition, int milliseconds = 2000) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > milliseconds) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// Shows the form at a place and makes it the active window.
inline bool ShowActive(QWidget& form, QPoint at = QPoint(100, 100)) {
    form.move(at);
    form.show();
    form.activateWindow();
    QApplication::setActiveWindow(&form);
    return WaitFor([&] { return form.isActiveWindow(); });
}

// The thumb pictures: the eight scroll arrows in the skins folder. Horizontal thumbs (up,
// down) are 11 x 9, vertical ones (left, right) 9 x 11; each is the key colour with a
// solid block inside that leaves the key pixel free.
inline constexpr QRgb kArrowKey = 0xFFFF00FF;
inline constexpr QRgb kThumb = 0xFFFFFF00;
inline constexpr QRgb kThumbDisabled = 0xFF00FFFF;

inline void WriteArrowPictures(const std::string& folder, bool withDisabled = true) {
    for (int i = 0; i < 8; ++i) {
        if (i % 2 == 1 && !withDisabled) {
            std::remove((folder + kArrowPictureFiles[i]).c_str());
            continue;
        }
        const bool horizontalThumb = i < 4;
        QImage picture = Solid(horizontalThumb ? 11 : 9, horizontalThumb ? 9 : 11, kArrowKey);
        QPainter painter(&picture);
        painter.fillRect(QRect(2, 2, picture.width() - 4, picture.height() - 4),
                         i % 2 == 0 ? kThumb : kThumbDisabled);
        painter.end();
        ASSERT_TRUE(picture.save(QString::fromStdString(folder + kArrowPictureFiles[i]), "BMP"));
    }
}

}  // namespace z472::test
