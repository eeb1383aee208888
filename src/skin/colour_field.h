// The colour field and colour bar of a colour panel: the field is the hue/saturation plane,
// the bar the value axis at the field's hue and saturation. Together they pick one colour;
// the user presses or drags on either to move it.
//
// Axes. Both axes of the field run the other way than the plain plane (whose origin is the
// top-left pixel, both values growing away from it): hue grows from the right edge (0
// degrees) to the left edge (360 degrees, red again), saturation from the bottom row (grey)
// to the top row (full colour). The bar is arranged the same way: full value at its top
// (vertical) or left end (horizontal), black at the other end. The field shows its plane at
// full value; the bar shows the field's hue and saturation from full value to black.
//
// Greys and black. A grey has no hue, and black neither hue nor saturation: SetColour keeps
// the hue the field has for a grey (the point drops to the grey row in its own column), and
// keeps hue and saturation for black (the point stays, the bar goes to black), so that a
// grey or black chosen in between does not throw the point to the right edge.
//
//   auto* field = new ColourField(form);
//   auto* bar = new ColourBar(form);
//   bar->SetField(field);
//   field->SetColour(QColor(255, 85, 0));   // no colourChanged
//   connect(field, &ColourField::colourChanged, ...);  // user moves only
#pragma once

#include <QColor>
#include <QImage>
#include <QPointer>
#include <QWidget>

namespace z472 {

class ColourBar;

// A colour as hue (degrees, 0..360; 360 is red as 0 is), saturation and value (0..1).
struct HsvColour {
    double hue = 0;
    double saturation = 0;
    double value = 0;
};
// The hue, saturation and value of an RGB colour; a grey gets hue -1, black saturation -1
// too (neither is defined there).
HsvColour HsvFromRgb(const QColor& colour);
// The RGB colour (channels rounded to the nearest byte); the hue taken modulo 360.
QColor RgbFromHsv(double hue, double saturation, double value);

class ColourField : public QWidget {
    Q_OBJECT

public:
    // The cross that marks the point: arms of this many pixels from its centre.
    static constexpr int kCrossArm = 6;

    explicit ColourField(QWidget* parent = nullptr);
    ~ColourField() override;

    double Hue() const { return hue_; }
    double Saturation() const { return saturation_; }
    // Moves the point; never a colourChanged.
    void SetHueSaturation(double hue, double saturation);

    // The field's hue and saturation at the linked bar's value (full value without a bar).
    QColor Colour() const;
    // Moves the point and the linked bar's value to the colour (see above for greys and
    // black); never a colourChanged.
    void SetColour(const QColor& colour);

    ColourBar* Bar() const { return bar_; }
    QColor CrossColour() const { return Qt::white; }

    // The pixel of the point, and what a pixel stands for (clamped into the field).
    QPoint PointPixel() const;
    double HueAt(int x) const;
    double SaturationAt(int y) const;

signals:
    // The user moved the point: the combined colour of field and bar.
    void colourChanged(QColor colour);
    // The point moved, by the user or by code (the bar follows it).
    void hueSaturationChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    friend class ColourBar;

    void MoveTo(const QPoint& pixel);
    void MovePoint(double hue, double saturation, bool byUser);
    QRect CrossRect(const QPoint& pixel) const;
    const QImage& Plane();

    double hue_ = 0;
    double saturation_ = 1;
    bool dragging_ = false;
    QPointer<ColourBar> bar_;
    QImage plane_;  // the plane at full value, for the size (in device pixels) it was made for
};

class ColourBar : public QWidget {
    Q_OBJECT
    // Which way the value runs; the form's placement sets it from the bar's rectangle.
    Q_PROPERTY(Qt::Orientation orientation READ orientation WRITE setOrientation)

public:
    // The arrow beside the track: this many pixels across, 2 x kArrowWidth - 1 along it.
    static constexpr int kArrowWidth = 5;

    explicit ColourBar(QWidget* parent = nullptr);
    ~ColourBar() override;

    // Links the bar to a field (null unlinks): the bar then shows the field's hue and
    // saturation, and its colour is theirs at the bar's value.
    void SetField(ColourField* field);
    ColourField* Field() const { return field_; }

    double Value() const { return value_; }
    // Moves the arrow; never a colourChanged.
    void SetValue(double value);

    void SetHorizontal(bool horizontal);
    bool IsHorizontal() const { return horizontal_; }
    Qt::Orientation orientation() const { return horizontal_ ? Qt::Horizontal : Qt::Vertical; }
    void setOrientation(Qt::Orientation orientation) {
        SetHorizontal(orientation == Qt::Horizontal);
    }

    // The linked field's hue and saturation at the bar's value (a grey without a field).
    QColor Colour() const;
    // As ColourField::SetColour (it moves the linked field's point too).
    void SetColour(const QColor& colour);
    QColor ArrowColour() const;

    // The gradient's rectangle, and the value a pixel along it stands for (clamped).
    QRect TrackRect() const;
    double ValueAt(const QPoint& pixel) const;
    // Whether the arrow is on the right (vertical bar) or below the track (horizontal bar):
    // the side away from the linked field.
    bool ArrowAfterTrack() const;

signals:
    // The user moved the arrow: the combined colour of field and bar.
    void colourChanged(QColor colour);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    friend class ColourField;

    void MoveTo(const QPoint& pixel);
    void Unlink();
    // The lane beside the track that the arrow moves in.
    QRect ArrowLane() const;

    double value_ = 1;
    bool horizontal_ = false;
    bool dragging_ = false;
    QPointer<ColourField> field_;
    QMetaObject::Connection fieldConnection_;
};

}  // namespace z472
