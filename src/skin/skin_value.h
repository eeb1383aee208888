// The value and colour controls: buttons a form turns into a colour swatch, a tint zone
// (the keys of the keyboard picture, lit in their colours), a number box with arrows, a
// slider, a progress bar or an image frame by a Make operation after CreateSkin. The button
// keeps its name, rectangles, fonts, state pictures and mouse handling, and adds a value,
// extra parts and its own drawing (skin_value_draw.h). Every operation takes the skin and
// the button name first and does nothing for a name that no button has; setters draw and
// present unless their comment says otherwise. A click handler reads the new value from
// the button it receives (SliderValue, NumberValue, ...).
#pragma once

#include <string>
#include <string_view>

#include <QString>

#include "skin/skin.h"

namespace z472 {

// ---- Swatches and tint zones -------------------------------------------------------------

// Kind = bkSwatch; recolourLight paints the colour into the light pixels of the picture
// instead of filling the text rectangle. No drawing.
void MakeSwatch(TSkin* skin, std::string_view name, bool recolourLight);
// Kind = bkTintZone; alpha 0..255 is the blend weight of the colour. No drawing.
void MakeTintZone(TSkin* skin, std::string_view name, int alpha);
// Unless the button is a tint zone that already shows this colour and alpha without a
// gradient: SwatchColour = colour, Rainbow = false, TintAlpha = alpha as a byte, and the
// button is drawn; presented only with redraw (callers colour many keys, then present).
void SetButtonColour(TSkin* skin, std::string_view name, SkinColour colour, int alpha, bool redraw);
// SetButtonColour without a present for a tint zone nothing else draws over (the keys of the
// keyboard picture): when only its colour changed, only its tinted pixels are drawn again
// and marked changed (RetintZone), else it is drawn whole.
void SetZoneColour(TSkin* skin, TSkinButton* b, SkinColour colour, int alpha);
// Shows a hue gradient instead of the colour; draws and presents when it changes.
void SetButtonRainbow(TSkin* skin, std::string_view name, bool on);

// ---- Number boxes ------------------------------------------------------------------------

// An integer in min..max with up and down arrows at the right end. The caption shows the
// value with showNumber, else `text`. The number area ends at the text rectangle's right
// edge, or 16 pixels before the button's right edge when the ini gave no text rectangle.
void MakeNumberBox(TSkin* skin, std::string_view name, int min, int max, int value, bool showNumber,
                   const QString& text);
// Number box only: the value (clamped into the range) and caption.
void SetNumber(TSkin* skin, std::string_view name, int value, const QString& text);

// ---- Sliders -----------------------------------------------------------------------------

// A track with a thumb; vertical when the track is taller than wide (it then grows upward).
// The thumb is drawn from the scroll-arrow picture pair chosen by the orientation and
// thumbSide (horizontal: up, or down with thumbSide; vertical: left, or right with
// thumbSide) when useThumbImage and the picture fits the track; else the thumb is a point.
// indicator (relative to the thumb's top-left) is the filled area; an empty one fills the
// track up to the thumb's centre. alwaysFill draws fill and thumb also when disabled.
void MakeSlider(TSkin* skin, std::string_view name, int min, int max, int value, bool reversed,
                bool useThumbImage, bool thumbSide, const SkinRect& indicator, bool alwaysFill);
// Slider only: the value clamped into [min, max]; the thumb placed unless it is being
// dragged. Never a click.
void SetSliderValue(TSkin* skin, std::string_view name, int value);

// ---- Progress bars -----------------------------------------------------------------------

// A bar filled by percentage, growing from the left (from the right when reversed) or, when
// taller than wide, from the bottom (from the top when reversed); above `threshold` percent
// it shows the Over look instead of the Down look. showPercent puts "N%" in the caption.
void MakeProgress(TSkin* skin, std::string_view name, int min, int max, int value, int threshold,
                  bool showPercent, bool reversed);
// Progress bar only: the range and the value (always redrawn).
void SetProgressRange(TSkin* skin, std::string_view name, int min, int max, int value);
// Progress bar only: the value, redrawn when it changes.
void SetProgressValue(TSkin* skin, std::string_view name, int value);

// ---- Image frames ------------------------------------------------------------------------

// Kind = bkImageFrame, disabled (never clicked, never drawn by DrawButton). When areaName
// names a button, that button is hidden and its rectangle becomes the source window taken
// out of the pictures the frame shows.
void MakeImageFrame(TSkin* skin, std::string_view name, std::string_view areaName);
// Shows folder + file in the frame (no size limit), cut to the frame and to the source
// window; a picture that does not load restores the frame from the Normal picture. Nothing
// when the path is the one asked for last time, even if the file changed since.
void ShowFrameImage(TSkin* skin, std::string_view name, const std::string& folder,
                    const std::string& file);

// ---- The arithmetic, for the mouse handling and the drawing --------------------------------

// The number box's value: clamped, caption from it. No drawing.
void SetNumberValue(TSkinButton& b, int value, const QString& text);

// Sets the slider's value (clamped) and places the thumb unless it is captured. No drawing.
void SetSliderValueOf(TSkinButton& b, int value);
// Places the thumb for the present value (it becomes empty when min >= max or it has no
// size). No drawing.
void PlaceSliderThumb(TSkinButton& b);
// The value a point of the track stands for (the pointer's coordinate clamped into the
// usable range). With min >= max the present value.
int SliderValueAt(const TSkinButton& b, int x, int y);
// Takes the value from a point; returns whether it changed (then the value is set and the
// thumb placed unless captured).
bool SetSliderValueFromPoint(TSkinButton& b, int x, int y);
// While the thumb is dragged: the thumb's centre (with a picture) or ThumbPoint (without)
// follows the pointer, kept inside the track.
void MoveSliderThumbTo(TSkinButton& b, int x, int y);

// The progress bar's value and caption ("N%", "?" for a negative value, or empty).
void SetProgressValueOf(TSkinButton& b, int value);
// The caption percentage: rounded toward zero. The bar percentage: rounded up. Both 0..100.
int ProgressCaptionPercent(const TSkinButton& b);
int ProgressBarPercent(const TSkinButton& b);
// The part of the main rectangle the bar covers now.
SkinRect ProgressBarRect(const TSkinButton& b);

}  // namespace z472
