// A native Wayland program for the tests (Qt on its wayland platform): it opens one window
// titled by its first argument and prints "shown" when the window is exposed, and
// "char XXXX" (the code point in hexadecimal) for each character a key press gives it (Return
// prints "char 000a"). A second argument is the window's app_id (else Qt's default, the
// executable's name). Built twice
// under two names, so two programs' windows can be told apart by their executable's path.
#include <QGuiApplication>
#include <QKeyEvent>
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

    void keyPressEvent(QKeyEvent* event) override {
        QString text = event->text();
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
            text = QStringLiteral("\n");
        for (const char32_t c : text.toUcs4()) std::printf("char %04x\n", static_cast<unsigned>(c));
        std::fflush(stdout);
    }

private:
    bool told_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    // Qt's wayland platform sends the desktop file name as the xdg_toplevel's app_id.
    if (argc > 2) QGuiApplication::setDesktopFileName(QString::fromLocal8Bit(argv[2]));
    Window window;
    window.setTitle(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("z472 test"));
    window.resize(320, 200);
    window.show();
    return app.exec();
}
