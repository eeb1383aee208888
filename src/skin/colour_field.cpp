/*
 * A hue–saturation plane (ColourField) and a value strip (ColourBar) that together pick one HSV
 * colour, plus free conversions between QColor and hue, saturation and value. A bar linked with
 * SetField becomes the field's bar_: the field reads its value from it, and the bar repaints its
 * track whenever the field emits hueSaturationChanged. Both widgets use reversed axes, with the
 * largest hue, saturation or value at the top or left. Mouse presses and drags emit colourChanged,
 * while the setters move the point or arrow silently. Either widget may be destroyed first, since
 * each destructor clears the other's pointer.
 */
#include "skin/colour_field.h"

#include <algorithm>
#include <cmath>

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

namespace z472 {
namespace {

int ToByte(double unit) {
    return std::clamp(static_cast<int>(std::lround(unit * 255.0)), 0, 255);
}

// The pure colour of a hue (full saturation and value) as unit channels.
void PureHue(double hue, double* r, double* g, double* b) {
    // fmod keeps the sign of its argument, so the next line folds negatives: -30 becomes 330,
    // while 360 becomes 0.
    double h = std::fmod(hue, 360.0);
    if (h < 0) h += 360.0;
    const double sector = h / 60.0;
    const double rising = sector - std::floor(sector);  // 0..1 within the sector
    // Each 60-degree sector holds one channel at 1 and one at 0, and moves the third. Hue 90 is
    // sector 1 with rising 0.5, giving (0.5, 1, 0).
    switch (static_cast<int>(sector)) {
        case 0:
            *r = 1, *g = rising, *b = 0;
            break;
        case 1:
            *r = 1 - rising, *g = 1, *b = 0;
            break;
        case 2:
            *r = 0, *g = 1, *b = rising;
            break;
        case 3:
            *r = 0, *g = 1 - rising, *b = 1;
            break;
        case 4:
            *r = rising, *g = 0, *b = 1;
            break;
        default:
            *r = 1, *g = 0, *b = 1 - rising;
            break;
    }
}

// Where along a span of `count` pixels a fraction 0..1 lies, counted from the far end (the
// reversed axes put the largest value at the first pixel).
int ReversedPixel(double fraction, int count) {
    // With fewer than two pixels, last is 0 and every fraction maps to pixel 0. Example: fraction
    // 0.25 on 101 pixels gives 100 - 25 = 75.
    const int last = std::max(0, count - 1);
    return last - static_cast<int>(std::lround(std::clamp(fraction, 0.0, 1.0) * last));
}

// The fraction a pixel stands for on such a span (clamped into it).
double ReversedFraction(int pixel, int count) {
    const int last = count - 1;
    // The inverse of ReversedPixel: pixel 75 of 101 gives (100 - 75) / 100 = 0.25. Pixels outside
    // the span clamp to its ends, and a span of one pixel or none reads as 1.0.
    if (last <= 0) return 1.0;
    return static_cast<double>(last - std::clamp(pixel, 0, last)) / last;
}

}  // namespace

HsvColour HsvFromRgb(const QColor& colour) {
    const QColor rgb = colour.toRgb();
    const int r = rgb.red(), g = rgb.green(), b = rgb.blue();
    const int max = std::max({r, g, b});
    const int min = std::min({r, g, b});
    HsvColour hsv;
    hsv.value = max / 255.0;
    // Black (max 0) returns here, before the saturation division by max.
    if (max == 0) return {-1, -1, 0};
    const double delta = max - min;
    hsv.saturation = delta / max;
    // A grey (max == min) gets saturation 0 and hue -1, meaning no hue. SetColour then keeps the
    // field's current hue.
    if (max == min) {
        hsv.hue = -1;
    } else if (max == r) {
        // Example (255, 128, 0): delta 255, so hue = 60 * 128 / 255 ≈ 30.1. (255, 0, 128) gives
        // about -30.1, which wraps to 329.9.
        hsv.hue = 60.0 * (g - b) / delta;
        if (hsv.hue < 0) hsv.hue += 360.0;
    } else if (max == g) {
        hsv.hue = 60.0 * ((b - r) / delta + 2.0);
    } else {
        hsv.hue = 60.0 * ((r - g) / delta + 4.0);
    }
    return hsv;
}

QColor RgbFromHsv(double hue, double saturation, double value) {
    double r, g, b;
    PureHue(hue, &r, &g, &b);
    const double s = std::clamp(saturation, 0.0, 1.0);
    const double v = std::clamp(value, 0.0, 1.0);
    // Saturation mixes the pure hue with white, value scales the result towards black.
    auto channel = [&](double pure) { return ToByte(v * (1.0 - s + s * pure)); };
    // Example: hue 90, saturation 0.5, value 1 turns the pure (0.5, 1, 0) into (0.75, 1, 0.5),
    // which is bytes (191, 255, 128).
    return QColor(channel(r), channel(g), channel(b));
}

// ---- Field -------------------------------------------------------------------------------

ColourField::ColourField(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::black);
    setPalette(p);
    setAutoFillBackground(false);
    // The plane covers every pixel.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

// Clears the linked bar's field_ and its connection, so a bar that outlives this field holds no
// dangling pointer.
ColourField::~ColourField() {
    if (bar_) bar_->Unlink();
}

// A programmatic move: it repaints and emits hueSaturationChanged, but never colourChanged.
void ColourField::SetHueSaturation(double hue, double saturation) {
    MovePoint(hue, saturation, false);
}

// Without a linked bar the value is taken as 1, the full brightness the plane itself shows.
QColor ColourField::Colour() const {
    return RgbFromHsv(hue_, saturation_, bar_ ? bar_->Value() : 1.0);
}

void ColourField::SetColour(const QColor& colour) {
    const HsvColour hsv = HsvFromRgb(colour);
    // A grey keeps the current hue, so the point only drops to the bottom row. A result with
    // negative saturation leaves the point alone and sets only the value. Without a bar, the value
    // is dropped.
    if (hsv.saturation >= 0) MovePoint(hsv.hue >= 0 ? hsv.hue : hue_, hsv.saturation, false);
    if (bar_) bar_->SetValue(hsv.value);
}

// Hue 360 maps to the left edge and hue 0 to the right; saturation 1 is the top row.
QPoint ColourField::PointPixel() const {
    return QPoint(ReversedPixel(hue_ / 360.0, width()), ReversedPixel(saturation_, height()));
}

double ColourField::HueAt(int x) const {
    return 360.0 * ReversedFraction(x, width());
}

double ColourField::SaturationAt(int y) const {
    return ReversedFraction(y, height());
}

QRect ColourField::CrossRect(const QPoint& pixel) const {
    // The arms and their one-pixel dark outline.
    const int reach = kCrossArm + 2;
    // The square reaches kCrossArm + 2 from the point on each side: the arm, its outline pixel and
    // one spare.
    return QRect(pixel.x() - reach, pixel.y() - reach, 2 * reach + 1, 2 * reach + 1);
}

void ColourField::MovePoint(double hue, double saturation, bool byUser) {
    hue = std::clamp(hue, 0.0, 360.0);
    saturation = std::clamp(saturation, 0.0, 1.0);
    // Clamping pins drags outside the widget to an edge. An exact repeat of the current point
    // returns before any signal.
    if (hue == hue_ && saturation == saturation_) return;
    const QPoint before = PointPixel();
    hue_ = hue;
    saturation_ = saturation;
    const QPoint after = PointPixel();
    // On a narrow field several hues share one pixel. Then nothing is repainted, but the signals
    // still go out, because the colour changed.
    if (after != before) {
        // Only the two cross regions change.
        update(CrossRect(before));
        update(CrossRect(after));
    }
    emit hueSaturationChanged();
    // Only mouse moves report colourChanged, so a form that sets the colour in code does not get
    // its own change echoed back.
    if (byUser) emit colourChanged(Colour());
}

void ColourField::MoveTo(const QPoint& pixel) {
    MovePoint(HueAt(pixel.x()), SaturationAt(pixel.y()), true);
}

const QImage& ColourField::Plane() {
    const qreal ratio = devicePixelRatioF();
    const QSize size(std::max(1, static_cast<int>(std::lround(width() * ratio))),
                     std::max(1, static_cast<int>(std::lround(height() * ratio))));
    // Cached at device-pixel size, at least 1 x 1, and rebuilt only when the size or ratio
    // changes. For example, a 100 x 50 widget at ratio 2 gets a 200 x 100 image.
    if (plane_.size() == size && plane_.devicePixelRatio() == ratio) return plane_;
    plane_ = QImage(size, QImage::Format_RGB32);
    plane_.setDevicePixelRatio(ratio);
    // One row of pure hues; each row below mixes it with white by its saturation.
    std::vector<double> pure(3 * size.width());
    for (int x = 0; x < size.width(); ++x)
        PureHue(360.0 * ReversedFraction(x, size.width()), &pure[3 * x], &pure[3 * x + 1],
                &pure[3 * x + 2]);
    for (int y = 0; y < size.height(); ++y) {
        // Row 0 is saturation 1, the pure hues. The bottom row is saturation 0 and white, since 1
        // - 0 + 0 gives 255 in each channel. Value is always 1 here; the bar carries brightness.
        const double s = ReversedFraction(y, size.height());
        auto* line = reinterpret_cast<QRgb*>(plane_.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            const double* p = &pure[3 * x];
            line[x] = qRgb(ToByte(1.0 - s + s * p[0]), ToByte(1.0 - s + s * p[1]),
                           ToByte(1.0 - s + s * p[2]));
        }
    }
    return plane_;
}

void ColourField::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    const QRect dirty = event->rect();
    const QImage& plane = Plane();
    const qreal ratio = plane.devicePixelRatio();
    // The dirty rectangle is in widget units and the plane in device pixels, so the source is the
    // same rectangle scaled by the ratio.
    const QRectF source(dirty.x() * ratio, dirty.y() * ratio, dirty.width() * ratio,
                        dirty.height() * ratio);
    painter.drawImage(QRectF(dirty), plane, source);

    const QPoint point = PointPixel();
    if (!dirty.intersects(CrossRect(point))) return;
    // A white cross with a gap at its centre, so the colour under the point stays visible,
    // edged in translucent black so it shows on the pale rows too.
    const int gap = 2;
    const int x = point.x(), y = point.y();
    // With gap 2, the left arm ends at x - 2 and the right one starts at x + 2, leaving x - 1, x
    // and x + 1 bare; the vertical arms do the same.
    const int arm = kCrossArm - gap + 1;  // pixels in one arm
    const QRect arms[] = {
        QRect(x - kCrossArm, y, arm, 1),
        QRect(x + gap, y, arm, 1),
        QRect(x, y - kCrossArm, 1, arm),
        QRect(x, y + gap, 1, arm),
    };
    // Every outline is drawn before any arm, so where the outlines of crossing arms overlap, the
    // white arms still end up on top.
    for (const QRect& r : arms) painter.fillRect(r.adjusted(-1, -1, 1, 1), QColor(0, 0, 0, 140));
    for (const QRect& r : arms) painter.fillRect(r, CrossColour());
}

void ColourField::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    dragging_ = true;
    MoveTo(event->position().toPoint());
}

void ColourField::mouseMoveEvent(QMouseEvent* event) {
    // Moves count only while a drag begun by a left press here lasts and the left button is still
    // held.
    if (!dragging_ || !(event->buttons() & Qt::LeftButton)) return QWidget::mouseMoveEvent(event);
    MoveTo(event->position().toPoint());
}

void ColourField::mouseReleaseEvent(QMouseEvent* event) {
    // Only the left button ends a drag; releasing another button leaves it going.
    if (event->button() == Qt::LeftButton) dragging_ = false;
    QWidget::mouseReleaseEvent(event);
}

// ---- Bar ---------------------------------------------------------------------------------

ColourBar::ColourBar(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::black);
    setPalette(p);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

ColourBar::~ColourBar() {
    Unlink();
}

void ColourBar::Unlink() {
    QObject::disconnect(fieldConnection_);
    // The field's pointer is cleared only if it still names this bar, since another bar may have
    // taken the field over. After the first call, field_ is null and a repeat does nothing
    // further.
    if (field_ && field_->bar_ == this) field_->bar_ = nullptr;
    field_ = nullptr;
}

// A field has at most one bar. Linking first drops this bar's old field, then unlinks the field's
// previous bar.
void ColourBar::SetField(ColourField* field) {
    if (field == field_) return;
    Unlink();
    field_ = field;
    if (field) {
        if (field->bar_) field->bar_->Unlink();
        field->bar_ = this;
        // The track's bright end depends on the field's hue and saturation, so each change
        // repaints the track only.
        fieldConnection_ = connect(field, &ColourField::hueSaturationChanged, this,
                                   [this] { update(TrackRect()); });
    }
    // A full repaint, because the new field can move the arrow to the other side.
    update();
}

void ColourBar::SetValue(double value) {
    value = std::clamp(value, 0.0, 1.0);
    // No signal here: only MoveTo reports a change made with the mouse.
    if (value == value_) return;
    value_ = value;
    update(ArrowLane());  // the track stays as it is
}

QRect ColourBar::ArrowLane() const {
    const QRect track = TrackRect();
    // The strip beside the track that holds the arrow. For a horizontal bar with the arrow after
    // the track, that is everything below the track.
    if (horizontal_)
        return ArrowAfterTrack() ? QRect(0, track.bottom() + 1, width(), height())
                                 : QRect(0, 0, width(), track.top());
    return ArrowAfterTrack() ? QRect(track.right() + 1, 0, width(), height())
                             : QRect(0, 0, track.left(), height());
}

void ColourBar::SetHorizontal(bool horizontal) {
    if (horizontal == horizontal_) return;
    horizontal_ = horizontal;
    update();
}

QColor ColourBar::Colour() const {
    if (field_) return RgbFromHsv(field_->Hue(), field_->Saturation(), value_);
    // Without a field, hue and saturation are 0, so the result is a grey: value 0.5 gives (128,
    // 128, 128).
    return RgbFromHsv(0, 0, value_);
}

void ColourBar::SetColour(const QColor& colour) {
    // Through ColourField::SetColour, which sets this bar's value via the field's bar_ pointer.
    if (field_)
        field_->SetColour(colour);
    else
        SetValue(HsvFromRgb(colour).value);
}

QColor ColourBar::ArrowColour() const {
    return field_ ? field_->CrossColour() : QColor(Qt::white);
}

bool ColourBar::ArrowAfterTrack() const {
    // Compared only for siblings, whose geometries share coordinates. The arrow goes on the side
    // away from the field: if the field's centre is above or level with a horizontal bar's centre,
    // the arrow goes below.
    if (!field_ || field_->parentWidget() != parentWidget()) return true;
    const QPoint fieldCentre = field_->geometry().center();
    const QPoint barCentre = geometry().center();
    return horizontal_ ? fieldCentre.y() <= barCentre.y() : fieldCentre.x() <= barCentre.x();
}

QRect ColourBar::TrackRect() const {
    // Across: the arrow and a one-pixel gap on one side. Along: room for half an arrow at
    // both ends, so the arrow stays whole at either end of the scale.
    const int side = kArrowWidth + 1;
    // The inset is half the arrow's base (2 x kArrowWidth - 1) without its centre pixel; side adds
    // the one-pixel gap to the arrow's depth.
    const int inset = kArrowWidth - 1;
    const bool after = ArrowAfterTrack();
    if (horizontal_) {
        const int top = after ? 0 : side;
        return QRect(inset, top, std::max(1, width() - 2 * inset), std::max(1, height() - side));
    }
    const int left = after ? 0 : side;
    return QRect(left, inset, std::max(1, width() - side), std::max(1, height() - 2 * inset));
}

double ColourBar::ValueAt(const QPoint& pixel) const {
    const QRect track = TrackRect();
    // Measured from the track's start: its first pixel is value 1, its last pixel is 0, and points
    // beyond either end clamp.
    return horizontal_ ? ReversedFraction(pixel.x() - track.left(), track.width())
                       : ReversedFraction(pixel.y() - track.top(), track.height());
}

void ColourBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window));

    const QRect track = TrackRect();
    const QColor full =
        field_ ? RgbFromHsv(field_->Hue(), field_->Saturation(), 1.0) : QColor(Qt::white);
    // Value scales every channel alike, so a straight gradient to black is exact.
    const QPointF start =
        horizontal_ ? QPointF(track.left() + 0.5, 0) : QPointF(0, track.top() + 0.5);
    const QPointF end =
        horizontal_ ? QPointF(track.right() + 0.5, 0) : QPointF(0, track.bottom() + 0.5);
    QLinearGradient gradient(start, end);
    gradient.setColorAt(0, full);
    gradient.setColorAt(1, Qt::black);
    painter.fillRect(track, gradient);

    // The arrow points at the value across the lane beside the track.
    const int along = horizontal_ ? track.left() + ReversedPixel(value_, track.width())
                                  : track.top() + ReversedPixel(value_, track.height());
    // Filled column by column from the tip (one pixel) to the base (2 x kArrowWidth - 1),
    // so that it is crisp at any position.
    const bool after = ArrowAfterTrack();
    // The tip sits two pixels off the track: one gap pixel, then the tip.
    const int tip = horizontal_ ? (after ? track.bottom() + 2 : track.top() - 2)
                                : (after ? track.right() + 2 : track.left() - 2);
    const QColor arrow = ArrowColour();
    // Row i is 2i + 1 pixels wide and centred on along, so the last row is the full base.
    for (int i = 0; i < kArrowWidth; ++i) {
        const int across = after ? tip + i : tip - i;
        if (horizontal_)
            painter.fillRect(QRect(along - i, across, 2 * i + 1, 1), arrow);
        else
            painter.fillRect(QRect(across, along - i, 1, 2 * i + 1), arrow);
    }
}

void ColourBar::MoveTo(const QPoint& pixel) {
    const double before = value_;
    SetValue(ValueAt(pixel));
    // Emits only when the clamped value moved, so further drags beyond the track's end emit
    // nothing.
    if (value_ != before) emit colourChanged(Colour());
}

void ColourBar::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    dragging_ = true;
    MoveTo(event->position().toPoint());
}

void ColourBar::mouseMoveEvent(QMouseEvent* event) {
    if (!dragging_ || !(event->buttons() & Qt::LeftButton)) return QWidget::mouseMoveEvent(event);
    MoveTo(event->position().toPoint());
}

void ColourBar::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) dragging_ = false;
    QWidget::mouseReleaseEvent(event);
}

}  // namespace z472
