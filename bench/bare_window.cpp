// The floor of the configurator's start-up and idle measurements: a bare Qt 6 widget
// program that shows a tray icon and opens one 1000 x 700 window, and says on stderr when
// the tray icon is up ("z472-timing tray-ready") and when the window was first painted
// ("z472-timing first-paint"), as the configurator does with $Z472_TIMING.
//   bare_window [--hidden]     --hidden: the window is never shown (the idle floor hidden)
#include <QApplication>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstring>

namespace {

void Mark(const char* what) {
    std::fprintf(stderr, "z472-timing %s\n", what);
    std::fflush(stderr);
}

class Window : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(rect(), QColor(0x12, 0x14, 0x17));
        if (!painted_) {
            painted_ = true;
            QTimer::singleShot(0, [] { Mark("first-paint"); });
        }
    }

private:
    bool painted_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    const bool hidden = argc > 1 && std::strcmp(argv[1], "--hidden") == 0;
    QPixmap picture(64, 64);
    picture.fill(QColor(0xE0, 0x28, 0x2E));
    QSystemTrayIcon tray{QIcon(picture)};
    tray.show();
    Mark("tray-ready");
    Window window;
    window.setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    window.resize(1000, 700);
    if (!hidden) window.show();
    return QApplication::exec();
}
