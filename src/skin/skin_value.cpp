/*
 * Turns named skin buttons into value controls and keeps each control's value, caption and part
 * rectangles consistent. Each Make operation finds the button, sets its Kind and range, and lays
 * out any extra parts with PartAt. It then calls the matching value setter and DrawAndPresent; the
 * Set operations check Kind first, so a button of another kind is left alone. Slider geometry runs
 * both ways: PlaceSliderThumb maps a value to a thumb position, SliderValueAt maps a pointer
 * position back to a value, and both scale through ScaledRounded. Progress percentages and the bar
 * rectangle are computed on demand from ProgressMin, ProgressMax and ProgressValue and are not
 * stored.
 */
#include "skin/skin_value.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "skin/skin_draw.h"
#include "skin/skin_picture.h"
#include "skin/skin_value_draw.h"

namespace z472 {
namespace {

// value < min gives min, value > max gives max (in that order, so a range with min > max
// still gives one answer).
std::int64_t ClampInto(std::int64_t value, std::int64_t min, std::int64_t max) {
    // Example: ClampInto(5, 10, 0) returns 10, because the min test runs first.
    if (value < min) return min;
    if (value > max) return max;
    return value;
}

// Every caller in this file passes int bounds, so the clamped value already fits in int before the
// cast.
int ClampInt(std::int64_t value, std::int64_t min, std::int64_t max) {
    return static_cast<int>(ClampInto(value, min, max));
}

// d x ratio + 0.5 truncated toward zero, with the ratio rounded to single precision first
// (as the skins' arithmetic always did), kept inside int.
int ScaledRounded(std::int64_t d, std::int64_t numerator, std::int64_t denominator) {
    // Example: d = 30, numerator 200, denominator 100 gives ratio 2.0f, x = 60.5 and result 60.
    // Callers keep the denominator above zero: PlaceSliderThumb returns early when min >= max, and
    // SliderValueAt forces length to at least 1.
    const float ratio = static_cast<float>(numerator) / static_cast<float>(denominator);
    const double x = static_cast<double>(d) * static_cast<double>(ratio) + 0.5;
    // The clamp keeps the double inside int before truncation, so very large tracks or ranges
    // saturate at the int limits.
    return static_cast<int>(std::trunc(std::clamp(x, -2147483648.0, 2147483647.0)));
}

// Draws into the composed image and presents at once; SetButtonColour and SetZoneColour call
// DrawButton without this so callers can batch.
void DrawAndPresent(TSkin* skin, TSkinButton* b) {
    DrawButton(skin, b);
    Present(skin, false);
}

// A new part over a rectangle: no mouse state.
ButtonPart PartAt(const SkinRect& rect) {
    ButtonPart part;
    part.Rect = rect;
    return part;
}

}  // namespace

// ---- Swatches and tint zones -------------------------------------------------------------

void MakeSwatch(TSkin* skin, std::string_view name, bool recolourLight) {
    // Sets only the kind and flag; the swatch appears the next time the button is drawn.
    TSkinButton* b = FindButton(skin, name);
    if (!b) return;
    b->Kind = bkSwatch;
    b->RecolourLight = recolourLight;
}

void MakeTintZone(TSkin* skin, std::string_view name, int alpha) {
    TSkinButton* b = FindButton(skin, name);
    if (!b) return;
    b->Kind = bkTintZone;
    // Stored as given; the tint code falls back to 100 for values outside 0..255.
    b->TintAlpha = alpha;
}

void SetButtonColour(TSkin* skin, std::string_view name, SkinColour colour, int alpha,
                     bool redraw) {
    TSkinButton* b = FindButton(skin, name);
    if (!b) return;
    // The early return skips the redraw only when kind, colour, alpha and rainbow all already
    // match; a swatch always redraws.
    if (b->Kind == bkTintZone && b->SwatchColour == colour && b->TintAlpha == alpha && !b->Rainbow)
        return;
    b->SwatchColour = colour;
    b->Rainbow = false;
    // Only the low byte is kept, so 300 is stored as 44.
    b->TintAlpha = alpha & 0xFF;
    DrawButton(skin, b);
    if (redraw) Present(skin, false);
}

void SetZoneColour(TSkin* skin, TSkinButton* b, SkinColour colour, int alpha) {
    if (!skin || !b) return;
    if (b->Kind == bkTintZone && b->SwatchColour == colour && b->TintAlpha == alpha && !b->Rainbow)
        return;
    b->SwatchColour = colour;
    b->Rainbow = false;
    b->TintAlpha = alpha & 0xFF;
    // RetintZone returns false whenever its fast path cannot apply (no covering mask, a caption,
    // skew, a partner, or a look that differs from the last full draw); the whole button is then
    // drawn instead.
    if (!RetintZone(*skin, *b)) DrawButton(skin, b);
}

void SetButtonRainbow(TSkin* skin, std::string_view name, bool on) {
    TSkinButton* b = FindButton(skin, name);
    // Asking for the state it already has costs nothing: no draw, no present.
    if (!b || b->Rainbow == on) return;
    b->Rainbow = on;
    DrawAndPresent(skin, b);
}

// ---- Number boxes ------------------------------------------------------------------------

void SetNumberValue(TSkinButton& b, int value, const QString& text) {
    // The clamp reads the stored range, so MakeNumberBox sets NumberMin and NumberMax before
    // calling this.
    b.NumberValue = ClampInt(value, b.NumberMin, b.NumberMax);
    // The caption follows the clamped value: range 0..10 with value 15 shows "10".
    b.Caption = b.ShowNumber ? QString::number(b.NumberValue) : text;
}

void MakeNumberBox(TSkin* skin, std::string_view name, int min, int max, int value, bool showNumber,
                   const QString& text) {
    TSkinButton* b = FindButton(skin, name);
    if (!b) return;
    b->Kind = bkNumberBox;
    b->NumberMin = min;
    b->NumberMax = max;
    b->Align = 0;
    b->ShowNumber = showNumber;
    // Drops any mouse capture before the parts are replaced by fresh ones that have no mouse
    // state.
    b->CapturedPart = nullptr;

    const SkinRect main = b->Main.Rect;
    SkinRect area = main;
    if (b->TextRect.width() == b->IniRect.width()) {
        // No text rectangle in the ini: the arrows take the last 16 pixels.
        area.right = main.right - 16;
        b->TextRect = area;
    } else {
        // With a text rectangle, the number area stops at its right edge and the arrows take the
        // rest of the main rectangle.
        area.right = b->TextRect.right;
    }
    SkinRect arrows = main;
    arrows.left = area.right;
    // The up arrow gets the odd row: top 0 and bottom 21 give 21 - 10 = 11, so the up arrow covers
    // rows 0..11 and the down arrow 11..21.
    const int middle = arrows.bottom - (arrows.bottom - arrows.top) / 2;
    SkinRect up = arrows;
    up.bottom = middle;
    SkinRect down = arrows;
    down.top = middle;
    b->NumberArea = PartAt(area);
    b->UpArrow = PartAt(up);
    b->DownArrow = PartAt(down);

    // The value is set only after the range and parts exist; then the whole box is drawn and
    // presented.
    SetNumberValue(*b, value, text);
    DrawAndPresent(skin, b);
}

void SetNumber(TSkin* skin, std::string_view name, int value, const QString& text) {
    TSkinButton* b = FindButton(skin, name);
    if (!b || b->Kind != bkNumberBox) return;
    SetNumberValue(*b, value, text);
    DrawAndPresent(skin, b);
}

// ---- Sliders -----------------------------------------------------------------------------

void PlaceSliderThumb(TSkinButton& b) {
    // With min >= max or a thumb with no size there is no position to compute, so the thumb
    // becomes an empty rectangle, which DrawSlider skips.
    if (b.SliderMin >= b.SliderMax || b.Thumb.Rect.isEmpty()) {
        b.Thumb.Rect = SkinRect{};
        return;
    }
    const SkinRect& track = b.Track.Rect;
    const int thumbWidth = b.Thumb.Rect.width();
    const int thumbHeight = b.Thumb.Rect.height();
    // Reversed mirrors the value inside the range: range 0..100 with value 30 is placed as 70. The
    // 64-bit sum keeps min + max from overflowing int.
    const std::int64_t v = b.Reversed ? std::int64_t{b.SliderMin} + b.SliderMax - b.SliderValue
                                      : std::int64_t{b.SliderValue};
    const std::int64_t range = std::int64_t{b.SliderMax} - b.SliderMin;
    if (b.Vertical) {
        // With a thumb picture, the thumb's length is taken off the travel so the thumb stays
        // inside the track at both ends.
        const int m = b.UseThumbImage ? thumbHeight : 0;
        const int r = ScaledRounded(v - b.SliderMin, std::int64_t{track.height()} - m, range);
        // Vertical sliders grow upward. Example: track top 0 and bottom 100, thumb height 20,
        // range 0..100, value 50: r = ScaledRounded(50, 80, 100) = 40, so the thumb covers rows
        // 40..60.
        b.ThumbPoint = QPoint(track.left, track.bottom - m - r);
        if (b.UseThumbImage) {
            b.Thumb.Rect.top = track.bottom - m - r;
            b.Thumb.Rect.bottom = track.bottom - r;
        }
    } else {
        const int m = b.UseThumbImage ? thumbWidth : 0;
        const int r = ScaledRounded(v - b.SliderMin, std::int64_t{track.width()} - m, range);
        // Only x moves; y stays where MakeSlider put it. Example: track left 10 and width 110,
        // thumb width 10, range 0..100, value 100: r = 100 and the thumb covers 110..120, ending
        // at the track's right edge.
        b.ThumbPoint.setX(track.left + r);
        if (b.UseThumbImage) {
            b.Thumb.Rect.left = track.left + r;
            b.Thumb.Rect.right = b.Thumb.Rect.left + thumbWidth;
        }
    }
}

void SetSliderValueOf(TSkinButton& b, int value) {
    b.SliderValue = ClampInt(value, b.SliderMin, b.SliderMax);
    // While the thumb is captured, MoveSliderThumbTo owns its position; only the value changes
    // here.
    if (!b.Thumb.Captured) PlaceSliderThumb(b);
}

int SliderValueAt(const TSkinButton& b, int x, int y) {
    // There is no span to scale over, so the pointer changes nothing.
    if (b.SliderMin >= b.SliderMax) return b.SliderValue;
    // The usable range: the track, less half the thumb at each end.
    SkinRect range = b.Track.Rect;
    if (b.UseThumbImage) {
        const int halfWidth = b.Thumb.Rect.width() / 2;
        const int halfHeight = b.Thumb.Rect.height() / 2;
        if (b.Vertical) {
            range.top += halfHeight;
            range.bottom -= halfHeight;
        } else {
            range.left += halfWidth;
            range.right -= halfWidth;
        }
    }
    std::int64_t d = 0;
    std::int64_t length = 0;
    if (b.Vertical) {
        // The pointer is clamped first, so points past either end give min or max.
        const std::int64_t clamped = ClampInto(y, range.top, range.bottom);
        // The distance is measured up from the bottom, matching the upward growth in
        // PlaceSliderThumb.
        d = range.bottom - clamped;
        length = std::int64_t{range.bottom} - range.top;
    } else {
        const std::int64_t clamped = ClampInto(x, range.left, range.right);
        d = clamped - range.left;
        length = std::int64_t{range.right} - range.left;
    }
    // A thumb as long as the track leaves zero usable length; 1 avoids a division by zero.
    if (length <= 0) length = 1;
    const std::int64_t span = std::int64_t{b.SliderMax} - b.SliderMin;
    // Example: track 0..100, thumb 20 wide, so the usable range is 10..90 and length is 80; x = 50
    // gives d = 40, and with range 0..100 the value is ScaledRounded(40, 100, 80) = 50.
    const std::int64_t value = ScaledRounded(d, span, length);
    // Reversed counts down from max; the final clamp catches rounding past either end.
    return ClampInt(b.Reversed ? b.SliderMax - value : b.SliderMin + value, b.SliderMin,
                    b.SliderMax);
}

bool SetSliderValueFromPoint(TSkinButton& b, int x, int y) {
    if (b.SliderMin >= b.SliderMax) return false;
    const int value = SliderValueAt(b, x, y);
    // Reports no change, so nothing is set and the caller has nothing to redraw.
    if (value == b.SliderValue) return false;
    SetSliderValueOf(b, value);
    return true;
}

void MoveSliderThumbTo(TSkinButton& b, int x, int y) {
    const SkinRect& track = b.Track.Rect;
    // Without a picture the thumb is only ThumbPoint, clamped on both axes.
    if (!b.UseThumbImage) {
        b.ThumbPoint =
            QPoint(ClampInt(x, track.left, track.right), ClampInt(y, track.top, track.bottom));
        return;
    }
    // An empty thumb, as PlaceSliderThumb leaves it for an empty range, is not moved.
    if (b.Thumb.Rect.isEmpty()) return;
    // Centred on the pointer along the axis, then pushed back inside the track.
    if (b.Vertical) {
        const int h = b.Thumb.Rect.height();
        std::int64_t top = std::int64_t{y} - h / 2;
        // Example: track 0..100, thumb height 20, y = 95: top is 85, and since 85 + 20 > 100 it
        // becomes 80. The far end is checked before the near end, so a track shorter than the
        // thumb pins the thumb to the track's start.
        if (top + h > track.bottom) top = std::int64_t{track.bottom} - h;
        if (top < track.top) top = track.top;
        b.Thumb.Rect.top = static_cast<int>(top);
        b.Thumb.Rect.bottom = static_cast<int>(top + h);
    } else {
        const int w = b.Thumb.Rect.width();
        std::int64_t left = std::int64_t{x} - w / 2;
        if (left + w > track.right) left = std::int64_t{track.right} - w;
        if (left < track.left) left = track.left;
        b.Thumb.Rect.left = static_cast<int>(left);
        b.Thumb.Rect.right = static_cast<int>(left + w);
    }
}

void MakeSlider(TSkin* skin, std::string_view name, int min, int max, int value, bool reversed,
                bool useThumbImage, bool thumbSide, const SkinRect& indicator, bool alwaysFill) {
    TSkinButton* b = FindButton(skin, name);
    if (!b) return;
    const SkinRect main = b->Main.Rect;

    // The thumb's size from the picture pair the main part's shape asks for.
    const bool wide = main.width() >= main.height();
    // Pairs 0 and 1 serve a wide track and 2 and 3 a tall one, with thumbSide choosing the second
    // of each. ArrowImages holds two pictures per pair, so sizeIndex * 2 is the first picture, the
    // one DrawSlider uses when the slider is enabled.
    const int sizeIndex = wide ? (thumbSide ? 1 : 0) : (thumbSide ? 3 : 2);
    const QImage& sizePicture = skin->ArrowImages[sizeIndex * 2];
    // A missing picture gives size 0, which turns UseThumbImage off below.
    const int thumbWidth = sizePicture.isNull() ? 0 : sizePicture.width();
    const int thumbHeight = sizePicture.isNull() ? 0 : sizePicture.height();

    b->Kind = bkSlider;
    b->AlwaysFill = alwaysFill;
    b->SliderMin = min;
    b->SliderMax = max;
    b->Reversed = reversed;
    b->Indicator = indicator;
    // The orientation of the track held so far: the main part's rectangle when the button
    // was created (its IniRect) or last made a slider.
    const SkinRect held = b->Track.Rect.isEmpty() ? b->IniRect : b->Track.Rect;
    // The picture size above comes from main, but the orientation comes from the held rectangle;
    // Track.Rect is set to main below, so a later MakeSlider reads this call's main.
    b->Vertical = held.width() < held.height();
    b->ThumbPicture = b->Vertical ? (thumbSide ? 3 : 2) : (thumbSide ? 1 : 0);
    // The picture is used only if it was asked for, loaded, and is no larger than the main
    // rectangle in either direction.
    b->UseThumbImage = useThumbImage && thumbWidth > 0 && thumbHeight > 0 &&
                       thumbWidth <= main.width() && thumbHeight <= main.height();

    b->CapturedPart = nullptr;
    b->Track = PartAt(main);
    SkinRect thumb = main;
    if (b->UseThumbImage) {
        if (b->Vertical) {
            // Only the size and the cross-axis position matter here; the position along the axis
            // is set by PlaceSliderThumb through SetSliderValueOf below.
            thumb = SkinRect{main.left, 0, main.left + thumbWidth, thumbHeight};
        } else {
            thumb = SkinRect{0, main.top, thumbWidth, main.top + thumbHeight};
        }
    }
    b->Thumb = PartAt(thumb);
    // Without a picture the thumb is all of main, so ThumbPoint starts at its top-left and
    // PlaceSliderThumb then moves it along the axis.
    b->ThumbPoint = QPoint(thumb.left, thumb.top);

    SetSliderValueOf(*b, value);
    DrawAndPresent(skin, b);
}

void SetSliderValue(TSkin* skin, std::string_view name, int value) {
    TSkinButton* b = FindButton(skin, name);
    if (!b || b->Kind != bkSlider) return;
    SetSliderValueOf(*b, value);
    DrawAndPresent(skin, b);
}

// ---- Progress bars -----------------------------------------------------------------------

namespace {

std::int64_t ProgressRange(const TSkinButton& b) {
    // At least 1, so min >= max never divides by zero; with min == max every value counts as zero
    // done.
    return std::max<std::int64_t>(std::int64_t{b.ProgressMax} - b.ProgressMin, 1);
}

std::int64_t ProgressDone(const TSkinButton& b) {
    // The value is clamped into the range before min is subtracted, so a value past max counts as
    // the whole range.
    return ClampInto(b.ProgressValue, b.ProgressMin, b.ProgressMax) - b.ProgressMin;
}

}  // namespace

int ProgressCaptionPercent(const TSkinButton& b) {
    // Example: range 0..3 with value 1 gives 100 / 3 = 33.
    return ClampInt(ProgressDone(b) * 100 / ProgressRange(b), 0, 100);
}

int ProgressBarPercent(const TSkinButton& b) {
    const std::int64_t range = ProgressRange(b);
    // Adding range - 1 rounds up: the same range 0..3 with value 1 gives 102 / 3 = 34, so any
    // progress above zero shows at least one percent of bar.
    return ClampInt((ProgressDone(b) * 100 + range - 1) / range, 0, 100);
}

SkinRect ProgressBarRect(const TSkinButton& b) {
    SkinRect bar = b.Main.Rect;
    const int q = ProgressBarPercent(b);
    // Ties count as horizontal, so a square bar shrinks along its width.
    const bool vertical = bar.height() > bar.width();
    const std::int64_t length = vertical ? bar.height() : bar.width();
    // cut is the unfilled share: width 200 at 34 percent gives 66 * 200 / 100 = 132, leaving a bar
    // 68 pixels wide.
    const int cut = static_cast<int>((100 - q) * length / 100);
    if (vertical) {
        if (b.Reversed)
            bar.bottom -= cut;
        else
            bar.top += cut;
    } else {
        if (b.Reversed)
            bar.left += cut;
        else
            bar.right -= cut;
    }
    return bar;
}

void SetProgressValueOf(TSkinButton& b, int value) {
    b.ProgressValue = value;
    // The value is stored unclamped; clamping happens only where percentages are computed.
    if (!b.ShowPercent)
        b.Caption.clear();
    else if (value < 0)
        b.Caption = QStringLiteral("?");
    else
        b.Caption = QString::number(ProgressCaptionPercent(b)) + QLatin1Char('%');
}

void MakeProgress(TSkin* skin, std::string_view name, int min, int max, int value, int threshold,
                  bool showPercent, bool reversed) {
    TSkinButton* b = FindButton(skin, name);
    if (!b) return;
    b->Kind = bkProgress;
    b->Reversed = reversed;
    b->ShowPercent = showPercent;
    b->Threshold = threshold;
    b->ProgressMin = min;
    b->ProgressMax = max;
    // Range and flags are set first because the caption computed here reads them.
    SetProgressValueOf(*b, value);
    DrawAndPresent(skin, b);
}

void SetProgressRange(TSkin* skin, std::string_view name, int min, int max, int value) {
    TSkinButton* b = FindButton(skin, name);
    if (!b || b->Kind != bkProgress) return;
    b->ProgressMin = min;
    b->ProgressMax = max;
    SetProgressValueOf(*b, value);
    DrawAndPresent(skin, b);
}

void SetProgressValue(TSkin* skin, std::string_view name, int value) {
    TSkinButton* b = FindButton(skin, name);
    // An unchanged value returns before any drawing; SetProgressRange always redraws.
    if (!b || b->Kind != bkProgress || b->ProgressValue == value) return;
    SetProgressValueOf(*b, value);
    DrawAndPresent(skin, b);
}

// ---- Image frames ------------------------------------------------------------------------

void MakeImageFrame(TSkin* skin, std::string_view name, std::string_view areaName) {
    TSkinButton* b = FindButton(skin, name);
    if (!b) return;
    // An empty areaName skips the lookup, and a name no button has leaves the source window empty
    // as well.
    TSkinButton* area = areaName.empty() ? nullptr : FindButton(skin, areaName);
    if (area) {
        area->Visible = false;
        b->FrameSource = area->Main.Rect;
    } else {
        b->FrameSource = SkinRect{};
    }
    b->Kind = bkImageFrame;
    b->Enabled = false;
}

void ShowFrameImage(TSkin* skin, std::string_view name, const std::string& folder,
                    const std::string& file) {
    TSkinButton* b = FindButton(skin, name);
    if (!b || b->Kind != bkImageFrame) return;
    // Both pictures are needed: Normal repaints the frame before the new picture goes on top.
    if (skin->NormalImage.isNull() || skin->ComposedImage.isNull()) return;
    const std::string path = SkinPath(folder + file);
    // The path is stored before loading, so a path whose picture fails to load is not tried again
    // until another path is shown.
    if (path == b->FrameFile) return;
    b->FrameFile = path;

    const QImage picture = LoadSkinPicture(path);
    SkinRect target = b->Main.Rect;
    // The whole frame first shows the Normal look, so a smaller picture does not leave the
    // edges of the one shown before.
    CopyPictureRect(skin->ComposedImage, skin->NormalImage, target);
    if (!picture.isNull() && !target.isEmpty()) {
        const int targetWidth = target.width();
        const int targetHeight = target.height();
        SkinRect source = b->FrameSource;
        // An empty source window, or one starting outside the frame's size, is replaced by a
        // window of the frame's size at the picture's origin.
        const bool startsInside = source.left >= 0 && source.left < targetWidth &&
                                  source.top >= 0 && source.top < targetHeight;
        if (source.isEmpty() || !startsInside) source = SkinRect{0, 0, targetWidth, targetHeight};
        // Example: frame 100 x 80, picture 300 x 200, source (50, 40)-(250, 190): the copy is 100
        // x 80, taken from (50, 40). A source starting at x = 250 would fail startsInside, and the
        // copy would start at (0, 0).
        const int width = std::min({targetWidth, picture.width(), source.width()});
        const int height = std::min({targetHeight, picture.height(), source.height()});
        target.right = target.left + width;
        target.bottom = target.top + height;
        // A window reaching past the picture is moved back inside it.
        const int sourceX = std::max(0, std::min(source.left, picture.width() - width));
        const int sourceY = std::max(0, std::min(source.top, picture.height() - height));
        CopyPictureBlock(skin->ComposedImage, target, picture, sourceX, sourceY);
    }
    // The whole frame is marked because the Normal copy above may have changed pixels outside the
    // new picture.
    MarkDirty(*skin, b->Main.Rect);
    Present(skin, false);
}

}  // namespace z472
