// A native Wayland program for the tests (Qt on its wayland platform): it opens one window
// titled by its first argument and prints "shown" when the window is exposed. Built twice
// under two names, so two programs' windows can be told apart by their executable's path.
#include <QGuiApplication>
#include <QPainter>
#include <QRasterWindow>
#include <cstdio>

namespace {

class Window final : public QRasterWindow {
protected:
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(QRect(QPoint(), size()), QColor(40, 90, 160));
        if (!told_) {
            told_ = true;
            std::printf("shown\n");
            std::fflush(stdout);
        }
    }

private:
    bool told_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    Window window;
    window.setTitle(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("z472 test"));
    window.resize(320, 200);
    window.show();
    return app.exec();
}
