// z472-shellart: paints the main window's pictures that are not part of a skin's state
// pictures, in the skins' theme, at build time:
//   --update-tool SKINS   the update tool button, without pending updates (a download
//                         arrow) and with them ("-1": a red disc the window writes the count
//                         on), each in the normal, over and down look, button-sized (24 x 24)
//   --icons FOLDER        the tray icons Icon.ico (plugged) and IconUnplug.ico (unplugged)
//   --app-icon SIZE FILE  the program's icon (the plugged tray icon) as a SIZE x SIZE PNG,
//                         for the desktop's icon theme
#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "theme.h"

namespace {

using namespace z472::skinbuild::theme;

constexpr int kToolSize = 24;

bool Save(const QImage& image, const QString& path, const char* format) {
    if (image.save(path, format)) return true;
    std::fprintf(stderr, "z472-shellart: cannot write %s\n", qPrintable(path));
    return false;
}

// One look of the update tool button on the title band.
QImage UpdateTool(bool pending, int look) {
    QImage image(kToolSize, kToolSize, QImage::Format_RGB32);
    image.fill(kTitleBand);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(0.5, 0.5, kToolSize - 1, kToolSize - 1);
    if (pending) {
        // A red disc; the window writes the number of pending updates on it in white.
        const QColor disc = look == 2 ? kAccentDark : look == 1 ? kAccentBright : kAccent;
        p.setPen(Qt::NoPen);
        p.setBrush(disc);
        p.drawEllipse(box.adjusted(2, 2, -2, -2));
        return image;
    }
    const QColor ink = look == 2 ? kGlyphDown : look == 1 ? kGlyphOver : kGlyphNormal;
    if (look > 0) {
        p.setPen(QPen(look == 2 ? kAccent : kFrameHi, 1));
        p.setBrush(look == 2 ? kWell : kRaised);
        p.drawRoundedRect(box, 4, 4);
    }
    // A download arrow over a tray line.
    p.setPen(QPen(ink, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawLine(QPointF(12, 5), QPointF(12, 14));
    p.drawLine(QPointF(8, 11), QPointF(12, 15));
    p.drawLine(QPointF(16, 11), QPointF(12, 15));
    p.drawLine(QPointF(6, 18.5), QPointF(18, 18.5));
    return image;
}

// The tray icon: a key cap seen from above with a lit top face (red when plugged, grey
// and crossed out when not).
QImage TrayIcon(bool plugged, int size) {
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 64.0, size / 64.0);
    p.setPen(QPen(kCapEdge, 2));
    p.setBrush(kCap);
    p.drawRoundedRect(QRectF(4, 6, 56, 54), 10, 10);
    const QColor light = plugged ? kAccent : kGlyphNormal;
    p.setPen(Qt::NoPen);
    p.setBrush(plugged ? light : kCapTop);
    p.drawRoundedRect(QRectF(12, 12, 40, 34), 6, 6);
    // The maker's mark: a slanted stroke on the cap.
    p.setPen(QPen(plugged ? QColor(Qt::white) : kGlyphNormal, 5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(26, 40), QPointF(38, 18));
    if (!plugged) {
        p.setPen(QPen(kAccent, 6, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(10, 56), QPointF(56, 10));
    }
    return image;
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc == 4 && std::strcmp(argv[1], "--app-icon") == 0) {
        const int size = std::atoi(argv[2]);
        if (size < 16 || size > 1024) {
            std::fprintf(stderr, "z472-shellart: icon size %s is not 16..1024\n", argv[2]);
            return 2;
        }
        return Save(TrayIcon(true, size), QString::fromLocal8Bit(argv[3]), "PNG") ? 0 : 1;
    }
    if (argc != 3) {
        std::fprintf(stderr,
                     "usage: z472-shellart --update-tool SKINS | --icons FOLDER | --app-icon SIZE "
                     "FILE\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[2]) + QLatin1Char('/');
    if (std::strcmp(argv[1], "--update-tool") == 0) {
        const char* looks[] = {"normal", "over", "down"};
        for (int pending = 0; pending < 2; ++pending)
            for (int look = 0; look < 3; ++look) {
                const QString name = QStringLiteral("Main_UpdateToolButton%1_%2.bmp")
                                         .arg(pending ? QStringLiteral("-1") : QString(),
                                              QString::fromLatin1(looks[look]));
                if (!Save(UpdateTool(pending != 0, look), folder + name, "BMP")) return 1;
            }
        return 0;
    }
    if (std::strcmp(argv[1], "--icons") == 0) {
        if (!Save(TrayIcon(true, 64), folder + QStringLiteral("Icon.ico"), "ICO")) return 1;
        if (!Save(TrayIcon(false, 64), folder + QStringLiteral("IconUnplug.ico"), "ICO")) return 1;
        return 0;
    }
    std::fprintf(stderr, "z472-shellart: unknown option %s\n", argv[1]);
    return 2;
}
