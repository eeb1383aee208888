#include "skin_painter.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include <QFont>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QPolygonF>
#include <QRegion>

#include "theme.h"

namespace z472::skinbuild {
namespace {

using namespace theme;

QRect ToQRect(const SkinRect& r) {
    return QRect(r.left, r.top, r.width(), r.height());
}

QColor WithAlpha(QColor c, int alpha) {
    c.setAlpha(alpha);
    return c;
}

// The outline of a button: its rectangle with rounded corners, or the slanted shape the
// engine copies row by row (the top edge shifted by the skews, the bottom edge not), inset
// by `inset` pixels.
QPainterPath Shape(const SkinButtonDefinition& b, qreal inset, qreal radius) {
    const QRectF r(b.rect.left, b.rect.top, b.rect.width(), b.rect.height());
    QPainterPath path;
    if (b.skewLeft == 0 && b.skewRight == 0) {
        path.addRoundedRect(r.adjusted(inset, inset, -inset, -inset), std::max(0.0, radius - inset),
                            std::max(0.0, radius - inset));
        return path;
    }
    QPolygonF polygon;
    polygon << QPointF(r.left() + b.skewLeft + inset, r.top() + inset)
            << QPointF(r.right() + b.skewRight - inset, r.top() + inset)
            << QPointF(r.right() - inset, r.bottom() - inset)
            << QPointF(r.left() + inset, r.bottom() - inset);
    path.addPolygon(polygon);
    path.closeSubpath();
    return path;
}

// A painter on one picture, antialiased, clipped to a rectangle when one is given.
class Canvas {
public:
    explicit Canvas(QImage& image, const SkinRect* clip = nullptr) : painter_(&image) {
        painter_.setRenderHint(QPainter::Antialiasing);
        painter_.setRenderHint(QPainter::TextAntialiasing);
        if (clip) painter_.setClipRect(ToQRect(*clip));
    }
    QPainter* operator->() { return &painter_; }
    QPainter& operator*() { return painter_; }

private:
    QPainter painter_;
};

void FillRoundedRect(QPainter& p, const QRectF& r, qreal radius, const QBrush& fill,
                     const QColor& frame) {
    p.setPen(frame.isValid() ? QPen(frame, 1.0) : QPen(Qt::NoPen));
    p.setBrush(fill);
    const QRectF inner = frame.isValid() ? r.adjusted(0.5, 0.5, -0.5, -0.5) : r;
    p.drawRoundedRect(inner, radius, radius);
}

QColor GlyphColour(Look look) {
    switch (look) {
        case kOver:
            return kGlyphOver;
        case kDown:
            return kGlyphDown;
        case kDisable:
            return kGlyphDisabled;
        default:
            return kGlyphNormal;
    }
}

// A small filled triangle pointing up or down, centred at c.
void Chevron(QPainter& p, QPointF c, bool up, const QColor& colour, qreal w = 7, qreal h = 4) {
    QPolygonF t;
    if (up)
        t << QPointF(c.x() - w / 2, c.y() + h / 2) << QPointF(c.x() + w / 2, c.y() + h / 2)
          << QPointF(c.x(), c.y() - h / 2);
    else
        t << QPointF(c.x() - w / 2, c.y() - h / 2) << QPointF(c.x() + w / 2, c.y() - h / 2)
          << QPointF(c.x(), c.y() + h / 2);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawPolygon(t);
}

// A small folder outline centred at c (the "browse" button of the file editors).
void FolderGlyph(QPainter& p, QPointF c, const QColor& colour) {
    QPainterPath folder;
    folder.moveTo(c + QPointF(-7.5, -4.5));
    folder.lineTo(c + QPointF(-3, -4.5));
    folder.lineTo(c + QPointF(-1.5, -3));
    folder.lineTo(c + QPointF(7.5, -3));
    folder.lineTo(c + QPointF(7.5, 5.5));
    folder.lineTo(c + QPointF(-7.5, 5.5));
    folder.closeSubpath();
    p.setPen(QPen(colour, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(folder);
    p.drawLine(c + QPointF(-7.5, -0.5), c + QPointF(7.5, -0.5));
}

// Two overlapping sheets centred at c (a button that copies what is selected).
void CopyGlyph(QPainter& p, QPointF c, const QColor& colour) {
    p.setPen(QPen(colour, 1.4, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    p.setBrush(Qt::NoBrush);
    // The back sheet shows only where the front one does not cover it.
    const QPointF back[] = {c + QPointF(-2.5, 3.5), c + QPointF(-6.5, 3.5), c + QPointF(-6.5, -6.5),
                            c + QPointF(2.5, -6.5), c + QPointF(2.5, -2.5)};
    p.drawPolyline(back, 5);
    p.drawRect(QRectF(c + QPointF(-2.5, -2.5), QSizeF(9, 10)));
}

// The pixels that stay when a box reaching `left`, `top`, `right` and `bottom` pixels from
// each of them still lies inside the region (a morphological erosion, exact for the
// rectangle unions of key caps).
QRegion Erode(const QRegion& region, int left, int top, int right, int bottom) {
    const QRegion across = region.translated(left, 0).intersected(region.translated(-right, 0));
    return across.translated(0, top).intersected(across.translated(0, -bottom));
}

// The outline of a region with its outer corners rounded by `radius` (inner corners of an
// L shape stay sharp): the region shrunk by the radius, grown back by a disc.
QPainterPath RoundedOutline(const QRegion& region, int radius) {
    QPainterPath core;
    core.addRegion(Erode(region, radius, radius, radius, radius));
    core = core.simplified();
    QPainterPathStroker grow;
    grow.setWidth(2.0 * radius);
    grow.setJoinStyle(Qt::RoundJoin);
    grow.setCapStyle(Qt::RoundCap);
    return grow.createStroke(core).united(core).simplified();
}

class SkinPainter {
public:
    explicit SkinPainter(const SkinSource& source) : source_(source) {
        const int w = source.recipe.width;
        const int h = source.recipe.height;
        for (QImage& look : out_.looks) {
            look = QImage(w, h, QImage::Format_RGB32);
            look.fill(kWindow);
        }
        out_.colorMask = QImage(w, h, QImage::Format_RGB32);
        out_.colorMask.fill(Qt::white);
        out_.mask = QImage(w, h, QImage::Format_RGB32);
        out_.mask.fill(Qt::black);
    }

    PaintedSkin run() {
        for (const PaintStep& step : source_.recipe.steps) paint(step);
        return std::move(out_);
    }

private:
    using LookPainter = std::function<void(QPainter&, Look)>;

    // Paints the same thing into every look (backgrounds: they show in all states, and the
    // Hide look is the window without its controls).
    void everyLook(const std::function<void(QPainter&)>& draw) {
        for (QImage& look : out_.looks) {
            Canvas c(look);
            draw(*c);
        }
    }

    // Paints a control into the four button looks, clipped to its rectangle; the Hide look
    // keeps the background.
    void controlLooks(const SkinButtonDefinition& b, const LookPainter& draw) {
        // A slanted button's top row reaches past its rectangle by its skews.
        const SkinRect footprint{b.rect.left + std::min(0, b.skewLeft), b.rect.top,
                                 b.rect.right + std::max(0, b.skewRight), b.rect.bottom};
        for (int look = kNormal; look < kHide; ++look) {
            Canvas c(out_.looks[look], &footprint);
            draw(*c, static_cast<Look>(look));
        }
    }

    void paint(const PaintStep& step) {
        switch (step.verb) {
            case PaintVerb::Window:
                return window(step);
            case PaintVerb::Panel:
                return panel(step);
            case PaintVerb::Line:
                return line(step);
            case PaintVerb::DevicePicture:
                return devicePicture(step);
            case PaintVerb::Key:
                if (step.flag("joined")) return joinedKey(step, step.flag("lit"));
                break;
            default:
                break;
        }
        for (std::size_t i = 0; i < step.args.size(); ++i) {
            const SkinButtonDefinition* b = source_.findButton(step.args[i]);
            if (!b) continue;  // ReadSkinSource refuses recipes with unknown names
            switch (step.verb) {
                case PaintVerb::Button:
                    face(*b, step.flag("primary"), false);
                    if (const std::string* glyph = step.option("glyph")) buttonGlyph(*b, *glyph);
                    break;
                case PaintVerb::Dropdown:
                    face(*b, false, true);
                    break;
                case PaintVerb::Flat:
                    flat(*b, step.option("glyph") ? *step.option("glyph") : std::string());
                    break;
                case PaintVerb::Tab:
                    tab(*b);
                    break;
                case PaintVerb::Check:
                    check(*b, false);
                    break;
                case PaintVerb::Radio:
                    check(*b, true);
                    break;
                case PaintVerb::Number:
                    number(*b);
                    break;
                case PaintVerb::Slider:
                    slider(*b);
                    break;
                case PaintVerb::Progress:
                    progress(*b);
                    break;
                case PaintVerb::Swatch:
                    swatch(*b, step.flag("recolour"));
                    break;
                case PaintVerb::Key:
                    key(*b, step.listItem("legend", i), step.flag("lit"));
                    break;
                case PaintVerb::LightBar:
                    if (step.flag("fixed"))
                        fixedLight(*b, step.listItem("legend", i));
                    else
                        lightBar(*b);
                    break;
                case PaintVerb::Well:
                    well(*b);
                    break;
                case PaintVerb::Frame:
                    frame(*b);
                    break;
                case PaintVerb::List:
                    list(*b);
                    break;
                case PaintVerb::Edit:
                    edit(*b);
                    break;
                default:  // labels and absent keys paint nothing
                    break;
            }
        }
    }

    void window(const PaintStep& step) {
        const int w = source_.recipe.width;
        const int h = source_.recipe.height;
        const qreal radius = step.intOption("radius", 10);
        const int title = step.intOption("title", 0);
        const QRectF outline(0, 0, w, h);
        everyLook([&](QPainter& p) {
            if (title > 0) {
                p.fillRect(QRectF(0, 0, w, title), kTitleBand);
                p.fillRect(QRectF(0, title - 1, w, 1), kPanelLine);
                // The maker's mark: a small slanted red bar before the title.
                const qreal y = title / 2.0;
                QPolygonF mark;
                mark << QPointF(16, y + 8) << QPointF(21, y - 8) << QPointF(25, y - 8)
                     << QPointF(20, y + 8);
                p.setPen(Qt::NoPen);
                p.setBrush(kAccent);
                p.drawPolygon(mark);
            }
            // A picture laid into another window (a page, the keyboard picture) takes its
            // frame from that window.
            if (step.flag("noframe")) return;
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(kHairline, 1.0));
            p.drawRoundedRect(outline.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5, radius - 0.5);
        });
        // The window's shape: a rounded rectangle, pixels inside black, outside white (the
        // key colour the windows pass), without half-covered pixels.
        QImage shape(w, h, QImage::Format_Grayscale8);
        shape.fill(Qt::white);
        {
            QPainter p(&shape);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(Qt::black);
            p.drawRoundedRect(outline, radius, radius);
        }
        for (int y = 0; y < h; ++y) {
            const uchar* src = shape.constScanLine(y);
            auto* dst = reinterpret_cast<QRgb*>(out_.mask.scanLine(y));
            for (int x = 0; x < w; ++x) dst[x] = src[x] < 128 ? qRgb(0, 0, 0) : qRgb(255, 255, 255);
        }
        // Outside the outline the pictures are never seen; keep them the window colour.
    }

    void panel(const PaintStep& step) {
        const QRectF r(step.number(0), step.number(1), step.number(2), step.number(3));
        const qreal radius = step.intOption("radius", 6);
        const QColor fill = step.flag("raised") ? kRaised : kPanel;
        everyLook([&](QPainter& p) { FillRoundedRect(p, r, radius, fill, kPanelLine); });
    }

    void line(const PaintStep& step) {
        const QPointF a(step.number(0) + 0.5, step.number(1) + 0.5);
        const QPointF b(step.number(2) + 0.5, step.number(3) + 0.5);
        everyLook([&](QPainter& p) {
            p.setRenderHint(QPainter::Antialiasing, false);
            p.setPen(QPen(kPanelLine, 1.0));
            p.drawLine(a, b);
        });
    }

    // A push-button face: raised, with a hover glow along the bottom and a red frame when
    // pressed or checked; a drop-down adds its chevron.
    void face(const SkinButtonDefinition& b, bool primary, bool chevron) {
        const qreal radius = 4;
        const SkinRect& r = b.rect;
        controlLooks(b, [&](QPainter& p, Look look) {
            QColor top, bottom, frame;
            switch (look) {
                case kOver:
                    top = QColor(0x2B, 0x30, 0x37);
                    bottom = QColor(0x23, 0x27, 0x2D);
                    frame = kFrameHi;
                    break;
                case kDown:  // the raised face darker by 15 %
                    top = QColor(0x1A, 0x1C, 0x20);
                    bottom = QColor(0x1D, 0x20, 0x25);
                    frame = kAccent;
                    break;
                case kDisable:
                    top = bottom = kPanel;
                    frame = kFrameDisabled;
                    break;
                default:
                    top = QColor(0x26, 0x2A, 0x30);
                    bottom = QColor(0x1F, 0x22, 0x27);
                    frame = primary ? kAccentDark : kHairline;
                    break;
            }
            const QPainterPath shape = Shape(b, 0, radius);
            QLinearGradient gradient(0, r.top, 0, r.bottom);
            gradient.setColorAt(0, top);
            gradient.setColorAt(1, bottom);
            p.setPen(Qt::NoPen);
            p.setBrush(gradient);
            p.drawPath(shape);
            p.save();
            p.setClipPath(shape, Qt::IntersectClip);
            if (look == kNormal || look == kOver) {
                // A faint bevel: the top row catches the light.
                p.fillRect(QRectF(r.left + radius, r.top + 1, r.width() - 2 * radius, 1),
                           look == kOver ? QColor(0x3A, 0x40, 0x48) : QColor(0x30, 0x35, 0x3C));
            }
            if (look == kOver) {
                QLinearGradient glow(0, r.bottom - 2, 0, r.bottom - 12);
                glow.setColorAt(0, WithAlpha(kAccent, 70));
                glow.setColorAt(1, WithAlpha(kAccent, 0));
                p.fillRect(QRectF(r.left, r.bottom - 12, r.width(), 10), glow);
                p.fillRect(QRectF(r.left + 3, r.bottom - 3, r.width() - 6, 2), kAccent);
            }
            if (look == kDown)
                p.fillRect(QRectF(r.left, r.top + 1, r.width(), 1), QColor(0x12, 0x14, 0x17));
            p.restore();
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(frame, 1.0));
            p.drawPath(Shape(b, 0.5, radius));
            if (chevron)
                Chevron(p, QPointF(r.right - 14, r.top + r.height() / 2.0), false,
                        GlyphColour(look), 8, 5);
        });
    }

    // Title-bar buttons: only a glyph until hovered.
    void flat(const SkinButtonDefinition& b, const std::string& glyph) {
        const SkinRect& r = b.rect;
        const bool close = glyph == "close";
        controlLooks(b, [&](QPainter& p, Look look) {
            QColor fill;
            if (look == kOver) fill = close ? kAccent : QColor(0x2A, 0x2E, 0x34);
            if (look == kDown) fill = close ? kAccentDark : QColor(0x1D, 0x20, 0x25);
            if (fill.isValid()) FillRoundedRect(p, QRectF(ToQRect(r)), 4, fill, QColor());
            const QColor ink = look == kNormal    ? kGlyphNormal
                               : look == kDisable ? kGlyphDisabled
                                                  : kGlyphDown;
            const QPointF c(r.left + r.width() / 2.0, r.top + r.height() / 2.0);
            p.setPen(QPen(ink, 1.6, Qt::SolidLine, Qt::RoundCap));
            if (close) {
                p.drawLine(c + QPointF(-5, -5), c + QPointF(5, 5));
                p.drawLine(c + QPointF(-5, 5), c + QPointF(5, -5));
            } else if (glyph == "minimise") {
                p.drawLine(c + QPointF(-5, 4), c + QPointF(5, 4));
            } else if (glyph == "left" || glyph == "right") {
                const qreal d = glyph == "left" ? -1 : 1;
                p.drawLine(c + QPointF(-3 * d, -6), c + QPointF(3 * d, 0));
                p.drawLine(c + QPointF(3 * d, 0), c + QPointF(-3 * d, 6));
            } else if (glyph == "folder") {
                FolderGlyph(p, c, ink);
            } else if (glyph == "help") {
                QFont f = p.font();
                f.setBold(true);
                f.setPixelSize(15);
                p.setFont(f);
                p.drawText(QRectF(r.left, r.top, r.width(), r.height()), Qt::AlignCenter,
                           QStringLiteral("?"));
            }
        });
    }

    // Text-only tabs: a grey line on hover, a red underline with a soft glow when checked.
    void tab(const SkinButtonDefinition& b) {
        const SkinRect& r = b.rect;
        controlLooks(b, [&](QPainter& p, Look look) {
            if (look == kOver) {
                p.fillRect(QRectF(r.left + 6, r.bottom - 2, r.width() - 12, 2), kFrameHi);
            } else if (look == kDown) {
                QLinearGradient glow(0, r.bottom - 3, 0, r.bottom - 16);
                glow.setColorAt(0, WithAlpha(kAccent, 55));
                glow.setColorAt(1, WithAlpha(kAccent, 0));
                p.fillRect(QRectF(r.left + 2, r.bottom - 16, r.width() - 4, 13), glow);
                p.fillRect(QRectF(r.left + 2, r.bottom - 3, r.width() - 4, 3), kAccent);
            }
        });
    }

    // Check boxes and radio buttons: a 16-pixel box or circle at the left of the rectangle,
    // filled red with a white mark when checked; the caption goes to its right.
    void check(const SkinButtonDefinition& b, bool radio) {
        const SkinRect& r = b.rect;
        const qreal size = 16;
        const QRectF box(r.left + 1, r.top + (r.height() - size) / 2.0, size, size);
        controlLooks(b, [&](QPainter& p, Look look) {
            QColor fill = kWell, frame = QColor(0x4A, 0x4F, 0x57);
            if (look == kOver) frame = kFrameBright;
            if (look == kDisable) fill = kPanel, frame = kFrameDisabled;
            if (look == kDown) fill = radio ? kWell : kAccent, frame = kAccent;
            if (look == kOver) {
                p.setPen(QPen(WithAlpha(kAccent, 60), 3.0));
                p.setBrush(Qt::NoBrush);
                if (radio)
                    p.drawEllipse(box.adjusted(-1, -1, 1, 1));
                else
                    p.drawRoundedRect(box.adjusted(-1, -1, 1, 1), 4, 4);
            }
            p.setPen(QPen(frame, 1.0));
            p.setBrush(fill);
            if (radio)
                p.drawEllipse(box.adjusted(0.5, 0.5, -0.5, -0.5));
            else
                p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
            if (look != kDown) return;
            if (radio) {
                p.setPen(Qt::NoPen);
                p.setBrush(kAccent);
                p.drawEllipse(box.center(), 4, 4);
            } else {
                p.setPen(QPen(Qt::white, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
                p.setBrush(Qt::NoBrush);
                const QPointF o = box.topLeft();
                p.drawPolyline(
                    QPolygonF{o + QPointF(4, 8.5), o + QPointF(7, 11.5), o + QPointF(12, 5)});
            }
        });
    }

    // A number box: a field, and up/down arrows in a column at its right. The engine draws
    // the field from the Normal look and each arrow from its own state, so the arrows'
    // rectangles here follow the engine's rule: the column starts at the text rectangle's
    // right edge, or 16 pixels before the right edge when the ini gives no text rectangle.
    void number(const SkinButtonDefinition& b) {
        const SkinRect& r = b.rect;
        const bool ownTextRect = b.textRect.width() != b.rect.width();
        const int column = ownTextRect ? b.textRect.right : r.right - 16;
        const int middle = r.bottom - (r.bottom - r.top) / 2;
        controlLooks(b, [&](QPainter& p, Look look) {
            FillRoundedRect(p, QRectF(ToQRect(r)), 4, kWell,
                            look == kDisable ? kFrameDisabled : kHairline);
            QColor columnFill = kRaised;
            if (look == kOver) columnFill = QColor(0x2B, 0x30, 0x37);
            if (look == kDown) columnFill = QColor(0x17, 0x19, 0x1D);
            if (look == kDisable) columnFill = kPanel;
            p.save();
            QPainterPath inside;
            inside.addRoundedRect(QRectF(ToQRect(r)).adjusted(1, 1, -1, -1), 3, 3);
            p.setClipPath(inside, Qt::IntersectClip);
            p.fillRect(QRectF(column, r.top, r.right - column, r.height()), columnFill);
            p.restore();
            p.fillRect(QRectF(column, r.top + 1, 1, r.height() - 2),
                       look == kDisable ? kFrameDisabled : kHairline);
            p.fillRect(QRectF(column + 1, middle, r.right - column - 2, 1),
                       look == kDisable ? kFrameDisabled : kPanelLine);
            const qreal cx = (column + 1 + r.right) / 2.0;
            Chevron(p, QPointF(cx, (r.top + middle) / 2.0 + 0.5), true, GlyphColour(look));
            Chevron(p, QPointF(cx, (middle + r.bottom) / 2.0), false, GlyphColour(look));
        });
    }

    // Slider tracks: a 4-pixel line along the middle. The engine draws the Normal look over
    // the track and then the Down look over the filled part: for a horizontal slider that
    // is the part left of the thumb, for a vertical one the part above it. A vertical
    // slider grows upward, so there the Normal look carries the red (filled) line and the
    // Down look the empty one.
    void slider(const SkinButtonDefinition& b) {
        const SkinRect& r = b.rect;
        const bool vertical = r.width() < r.height();
        controlLooks(b, [&](QPainter& p, Look look) {
            bool filled = look == kDown;
            if (vertical) filled = look != kDown && look != kDisable;
            const QColor colour = look == kDisable ? kTrackDisabled : filled ? kAccent : kTrack;
            QRectF line;
            if (vertical)
                line = QRectF(r.left + r.width() / 2.0 - 2, r.top + 2, 4, r.height() - 4);
            else
                line = QRectF(r.left + 2, r.top + r.height() / 2.0 - 2, r.width() - 4, 4);
            if (filled) {
                p.setPen(Qt::NoPen);
                p.setBrush(WithAlpha(kAccent, 45));
                p.drawRoundedRect(line.adjusted(-2, -2, 2, 2), 4, 4);
            }
            p.setPen(Qt::NoPen);
            p.setBrush(colour);
            p.drawRoundedRect(line, 2, 2);
        });
    }

    // Progress bars: an empty trough; the Down look is the bar, the Over look the bar above
    // the window's threshold.
    void progress(const SkinButtonDefinition& b) {
        const SkinRect& r = b.rect;
        const QRectF outer(ToQRect(r));
        controlLooks(b, [&](QPainter& p, Look look) {
            FillRoundedRect(p, outer, 3, kWell, kHairline);
            if (look != kDown && look != kOver) return;
            const QRectF bar = outer.adjusted(2, 2, -2, -2);
            QLinearGradient fill(0, bar.top(), 0, bar.bottom());
            fill.setColorAt(0, look == kOver ? QColor(0xFF, 0x6A, 0x4D) : kAccentBright);
            fill.setColorAt(1, look == kOver ? QColor(0xD9, 0x3A, 0x20) : kAccentDark);
            p.setPen(Qt::NoPen);
            p.setBrush(fill);
            p.drawRoundedRect(bar, 2, 2);
        });
    }

    // Colour swatches: the engine fills the text rectangle with the colour; around it a
    // one-pixel frame, and a white two-pixel ring when checked. A recolouring swatch has a
    // light dot there instead, which the engine paints in the colour.
    void swatch(const SkinButtonDefinition& b, bool recolour) {
        SkinRect inner = b.textRect;
        if (inner == b.rect)
            inner = {b.rect.left + 4, b.rect.top + 4, b.rect.right - 4, b.rect.bottom - 4};
        const QRectF colour(ToQRect(inner));
        controlLooks(b, [&](QPainter& p, Look look) {
            if (look == kDown) {
                p.setPen(QPen(Qt::white, 2.0));
                p.setBrush(Qt::NoBrush);
                p.drawRoundedRect(colour.adjusted(-3, -3, 3, 3), 3, 3);
            }
            QColor frame = kHairline;
            if (look == kOver) frame = kGlyphOver;
            if (look == kDisable) frame = kFrameDisabled;
            p.setPen(QPen(frame, 1.0));
            p.setBrush(kWell);
            p.drawRect(colour.adjusted(-0.5, -0.5, 0.5, 0.5));
            p.setRenderHint(QPainter::Antialiasing, false);
            if (recolour) {
                // Light pixels (all channels >= 230) take the colour: keep them crisp.
                const qreal d = std::min(colour.width(), colour.height()) - 6;
                p.setPen(Qt::NoPen);
                p.setBrush(look == kDisable ? QColor(0x60, 0x60, 0x60) : QColor(0xF0, 0xF0, 0xF0));
                p.drawEllipse(
                    QRectF(colour.center().x() - d / 2, colour.center().y() - d / 2, d, d));
            } else {
                // The look of "no colour": an empty field crossed by a thin line.
                p.setPen(QPen(kPanelLine, 1.0));
                p.drawLine(colour.bottomLeft() + QPointF(1, -1),
                           colour.topRight() + QPointF(-1, 1));
            }
        });
    }

    // Key caps: a dark skirt and a lighter top face with the legend; the ColorMask marks the
    // face (without the legend) so the key's light colour shines there.
    // With `lit` the legend is lighter and the ColorMask marks it with the face, as on a
    // backlit cap: the light shows through the legend, always brighter than the face.
    void key(const SkinButtonDefinition& b, const std::string& legend, bool lit) {
        const SkinRect& r = b.rect;
        const QRectF cap(ToQRect(r));
        const QRectF top = cap.adjusted(3, 2, -3, -5);
        QFont font("DejaVu Sans");
        font.setBold(true);
        font.setPixelSize(std::clamp(static_cast<int>(top.height() * 0.42), 7, 12));
        const QString text = QString::fromStdString(legend);
        // Long legends shrink to fit the face.
        while (font.pixelSize() > 7 &&
               QFontMetricsF(font).horizontalAdvance(text) > top.width() - 4)
            font.setPixelSize(font.pixelSize() - 1);
        controlLooks(b, [&](QPainter& p, Look look) {
            QColor edge = kCapEdge;
            if (look == kOver) edge = kFrameBright;
            p.setPen(QPen(edge, 1.0));
            p.setBrush(kCap);
            p.drawRoundedRect(cap.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
            p.setPen(Qt::NoPen);
            p.setBrush(look == kDisable ? QColor(0x25, 0x28, 0x2D) : kCapTop);
            p.drawRoundedRect(top, 3, 3);
            if (look == kDown) {
                p.setPen(QPen(kAccent, 2.0));
                p.setBrush(Qt::NoBrush);
                p.drawRoundedRect(cap.adjusted(1, 1, -1, -1), 4, 4);
            }
            if (!text.isEmpty()) {
                p.setFont(font);
                p.setPen(look == kDisable ? kLegendDisabled : lit ? kLegendLit : kLegend);
                p.drawText(top, Qt::AlignCenter, text);
            }
        });
        Canvas m(out_.colorMask, &r);
        m->setRenderHint(QPainter::Antialiasing, false);
        m->setPen(Qt::NoPen);
        m->setBrush(Qt::black);
        m->drawRoundedRect(top.adjusted(1, 1, -1, -1), 2, 2);
        if (!text.isEmpty() && !lit) {
            // Only the legend's solid core stays out of the tint; its soft edge is mostly
            // face and takes the light with it, so no dark ring shows round lit legends.
            m->setRenderHint(QPainter::TextAntialiasing, false);
            QFont crisp = font;
            crisp.setStyleStrategy(QFont::NoAntialias);
            m->setFont(crisp);
            m->setPen(Qt::white);
            m->drawText(top, Qt::AlignCenter, text);
        }
    }

    // A light strip: a frame around a strip the ColorMask marks.
    void lightBar(const SkinButtonDefinition& b) {
        const QRectF outer(ToQRect(b.rect));
        const QRectF strip = outer.adjusted(3, 3, -3, -3);
        controlLooks(b, [&](QPainter& p, Look look) {
            FillRoundedRect(p, outer, 4, kCap, look == kOver ? kFrameHi : kHairline);
            p.setPen(Qt::NoPen);
            p.setBrush(kCapTop);
            p.drawRoundedRect(strip, 2, 2);
        });
        Canvas m(out_.colorMask, &b.rect);
        m->setRenderHint(QPainter::Antialiasing, false);
        m->fillRect(strip.adjusted(1, 1, -1, -1), Qt::black);
    }

    // Image frames: a dark well with a frame just outside the rectangle, so the picture
    // shown inside never covers the frame.
    void frame(const SkinButtonDefinition& b) {
        const QRect r = ToQRect(b.rect);
        everyLook([&](QPainter& p) {
            p.setRenderHint(QPainter::Antialiasing, false);
            p.fillRect(r, kFrameWell);
            p.setPen(QPen(kHairline, 1.0));
            p.setBrush(Qt::NoBrush);
            p.drawRect(r.adjusted(-1, -1, 0, 0));
        });
    }

    // List boxes: a well whose colour (the pixel at the rectangle's centre) the window
    // gives the list box it lays over it.
    void list(const SkinButtonDefinition& b) {
        everyLook(
            [&](QPainter& p) { FillRoundedRect(p, QRectF(ToQRect(b.rect)), 4, kWell, kHairline); });
    }

    // One key cap over several touching rectangles (the large Enter key and its second
    // rectangle, which the window links so both act as one key): the skirt, top face and
    // ColorMask of key() follow the outline of their union, and the first legend is centred
    // on the part of the face level with the first rectangle. The engine copies each
    // rectangle from the same looks, so the cap shows whole in every state.
    void joinedKey(const PaintStep& step, bool lit) {
        QRegion cap;
        SkinRect bounds = source_.findButton(step.args[0])->rect;
        for (const std::string& name : step.args) {
            const SkinRect& r = source_.findButton(name)->rect;
            cap += ToQRect(r);
            bounds = {std::min(bounds.left, r.left), std::min(bounds.top, r.top),
                      std::max(bounds.right, r.right), std::max(bounds.bottom, r.bottom)};
        }
        const QRegion topFace = Erode(cap, 3, 2, 3, 5);
        const QPainterPath skirt = RoundedOutline(cap, 4);
        const QPainterPath inner = RoundedOutline(Erode(cap, 1, 1, 1, 1), 3);
        const QPainterPath top = RoundedOutline(topFace, 3);
        const QPainterPath mark = RoundedOutline(Erode(topFace, 1, 1, 1, 1), 2);
        const SkinRect& first = source_.findButton(step.args[0])->rect;
        const QRectF legendBox =
            topFace.intersected(QRect(bounds.left, first.top, bounds.width(), first.height()))
                .boundingRect();
        const QString text = QString::fromStdString(step.listItem("legend", 0));
        QFont font("DejaVu Sans");
        font.setBold(true);
        font.setPixelSize(std::clamp(static_cast<int>(legendBox.height() * 0.42), 7, 12));
        while (font.pixelSize() > 7 &&
               QFontMetricsF(font).horizontalAdvance(text) > legendBox.width() - 4)
            font.setPixelSize(font.pixelSize() - 1);

        for (int look = kNormal; look < kHide; ++look) {
            Canvas c(out_.looks[look], &bounds);
            QPainter& p = *c;
            p.setPen(Qt::NoPen);
            p.setBrush(look == kOver ? kFrameBright : kCapEdge);
            p.drawPath(skirt);
            p.setBrush(kCap);
            p.drawPath(inner);
            p.setBrush(look == kDisable ? QColor(0x25, 0x28, 0x2D) : kCapTop);
            p.drawPath(top);
            if (look == kDown) {
                p.setPen(QPen(kAccent, 2.0));
                p.setBrush(Qt::NoBrush);
                p.drawPath(inner);
            }
            if (!text.isEmpty()) {
                p.setFont(font);
                p.setPen(look == kDisable ? kLegendDisabled : lit ? kLegendLit : kLegend);
                p.drawText(legendBox, Qt::AlignCenter, text);
            }
        }
        Canvas m(out_.colorMask, &bounds);
        m->setRenderHint(QPainter::Antialiasing, false);
        m->setPen(Qt::NoPen);
        m->setBrush(Qt::black);
        m->drawPath(mark);
        if (!text.isEmpty() && !lit) {
            m->setRenderHint(QPainter::TextAntialiasing, false);
            QFont crisp = font;
            crisp.setStyleStrategy(QFont::NoAntialias);
            m->setFont(crisp);
            m->setPen(Qt::white);
            m->drawText(legendBox, Qt::AlignCenter, text);
        }
    }

    // A glyph on a push button's face, in the glyph colour of each look.
    void buttonGlyph(const SkinButtonDefinition& b, const std::string& glyph) {
        const SkinRect& r = b.rect;
        const QPointF c(r.left + r.width() / 2.0, r.top + r.height() / 2.0);
        controlLooks(b, [&](QPainter& p, Look look) {
            if (glyph == "folder")
                FolderGlyph(p, c, GlyphColour(look));
            else if (glyph == "copy")
                CopyGlyph(p, c, GlyphColour(look));
            else if (glyph == "up" || glyph == "down")
                Chevron(p, c, glyph == "up", GlyphColour(look), 12, 7);
        });
    }

    // A light set into the case (the state lights and side lights of the keyboard picture):
    // a dark bezel round a diffuser the ColorMask marks, with an optional legend kept out of
    // the tint like a key's. Painted alike into every look, the Hide look included: the
    // window hides these zones, and the engine still tints a hidden zone, so the light shows
    // on its diffuser whether or not the zone is shown.
    void fixedLight(const SkinButtonDefinition& b, const std::string& legend) {
        const QRectF outer(ToQRect(b.rect));
        const QRect diffuser = ToQRect(b.rect).adjusted(1, 1, -1, -1);
        const QString text = QString::fromStdString(legend);
        QFont font("DejaVu Sans");
        font.setBold(true);
        font.setPixelSize(std::clamp(diffuser.height() - 4, 6, 10));
        while (font.pixelSize() > 6 &&
               QFontMetricsF(font).horizontalAdvance(text) > diffuser.width() - 2)
            font.setPixelSize(font.pixelSize() - 1);
        for (QImage& look : out_.looks) {
            Canvas c(look, &b.rect);
            FillRoundedRect(*c, outer, 3, kWell, kPanelLine);
            c->setRenderHint(QPainter::Antialiasing, false);
            c->fillRect(diffuser, kCapTop);
            if (!text.isEmpty()) {
                c->setRenderHint(QPainter::Antialiasing, true);
                c->setFont(font);
                c->setPen(kLegend);
                c->drawText(QRectF(diffuser), Qt::AlignCenter, text);
            }
        }
        Canvas m(out_.colorMask, &b.rect);
        m->setRenderHint(QPainter::Antialiasing, false);
        m->fillRect(diffuser, Qt::black);
        if (!text.isEmpty()) {
            m->setRenderHint(QPainter::TextAntialiasing, false);
            QFont crisp = font;
            crisp.setStyleStrategy(QFont::NoAntialias);
            m->setFont(crisp);
            m->setPen(Qt::white);
            m->drawText(QRectF(diffuser), Qt::AlignCenter, text);
        }
    }

    // A sunken area the window lays a widget other than an edit over (the colour field and
    // its bar): its centre pixel (the button's FillColour) is the colour the window gives the
    // widget. Hover changes nothing (the widget takes the mouse); the Disable look dims the
    // frame, for the areas a window disables while their widget is hidden.
    void well(const SkinButtonDefinition& b) {
        const QRectF r(ToQRect(b.rect));
        controlLooks(b, [&](QPainter& p, Look look) {
            FillRoundedRect(p, r, 4, kWell, look == kDisable ? kFrameDisabled : kHairline);
        });
    }

    // Edit fields: a well like the number field's, without arrows. The window lays an edit
    // over it and disables the item (the edit takes the input), so the Disable look is the
    // field at rest; an edit that is itself disabled shows that with its grey text. The
    // centre pixel (the button's FillColour) is the background the window gives the edit.
    void edit(const SkinButtonDefinition& b) {
        controlLooks(b, [&](QPainter& p, Look look) {
            FillRoundedRect(p, QRectF(ToQRect(b.rect)), 4, kWell,
                            look == kOver ? kFrameHi : kHairline);
        });
    }

    // A picture of the keyboard for image frames: the board with rows of keys lit in a
    // sweep of colours.
    void devicePicture(const PaintStep& step) {
        const int w = step.number(1);
        const int h = step.number(2);
        QImage picture(w, h, QImage::Format_RGB32);
        picture.fill(kFrameWell);
        {
            QPainter p(&picture);
            p.setRenderHint(QPainter::Antialiasing);
            const QRectF board(w * 0.04, h * 0.12, w * 0.92, h * 0.76);
            FillRoundedRect(p, board, std::min(w, h) * 0.06, kPanel, kHairline);
            const int rows = 5;
            const int columns = 15;
            const qreal pad = board.height() * 0.08;
            const qreal pitchX = (board.width() - 2 * pad) / columns;
            const qreal pitchY = (board.height() - 2 * pad) / rows;
            for (int row = 0; row < rows; ++row) {
                for (int col = 0; col < columns; ++col) {
                    const QRectF k(board.left() + pad + col * pitchX + 1,
                                   board.top() + pad + row * pitchY + 1, pitchX - 2, pitchY - 2);
                    const QColor lit = QColor::fromHsvF(
                        std::fmod(0.0 + (col + row * 0.6) / (columns + 3.0), 1.0), 0.85, 0.95);
                    p.setPen(Qt::NoPen);
                    p.setBrush(kCap);
                    p.drawRoundedRect(k, 2, 2);
                    QColor face = lit;
                    face.setAlpha(200);
                    p.setBrush(face);
                    p.drawRoundedRect(k.adjusted(1, 1, -1, -2), 1.5, 1.5);
                }
            }
        }
        out_.devicePictures.emplace_back(step.args[0], picture);
    }

    const SkinSource& source_;
    PaintedSkin out_;
};

}  // namespace

PaintedSkin PaintSkin(const SkinSource& source) {
    return SkinPainter(source).run();
}

const QImage* PictureForScreenKey(const PaintedSkin& painted, std::string_view key) {
    if (key == "Normal") return &painted.looks[kNormal];
    if (key == "Over") return &painted.looks[kOver];
    if (key == "Down") return &painted.looks[kDown];
    if (key == "Disable") return &painted.looks[kDisable];
    if (key == "Hide") return &painted.looks[kHide];
    if (key == "ColorMask") return &painted.colorMask;
    if (key == "Mask") return &painted.mask;
    return nullptr;
}

}  // namespace z472::skinbuild
