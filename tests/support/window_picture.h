// The README's pictures of windows that only a test can bring up: with $Z472_SCREENSHOT_DIR
// set (by the scripts that take the pictures), a window as it is now is saved there as
// NAME.png, cut to the window's shape; without it nothing is saved. Header only: the support
// library itself has no Qt.
#pragma once

#include <QImage>
#include <QPoint>
#include <QRegion>
#include <QString>
#include <QWidget>

namespace z472::test {

inline QString ScreenshotFolder() {
    return qEnvironmentVariable("Z472_SCREENSHOT_DIR");
}

// True when the picture was saved (or none was asked for).
inline bool SaveWindowPicture(QWidget* window, const char* name) {
    const QString folder = ScreenshotFolder();
    if (folder.isEmpty()) return true;
    QImage picture = window->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    const QRegion shape = window->mask();
    if (!shape.isEmpty()) {
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                if (!shape.contains(QPoint(x, y))) picture.setPixel(x, y, 0);
    }
    return picture.save(folder + "/" + name + ".png");
}

}  // namespace z472::test
