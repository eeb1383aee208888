// A skinned button: one named rectangle of a skin. It has no window of its own; it is drawn
// by copying its rectangle out of one of the skin's state pictures into the composed
// picture and drawing its caption on top.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include <QPoint>
#include <QString>

#include "core/skin_button_line.h"
#include "skin/skin_colour.h"

namespace z472 {
class SkinLook;
}

namespace z472 {

// Set by code, never by the skin file. Kinds 2 to 7 are the value and colour controls.
enum ButtonKind : int {
    bkPush = 0,
    bkToggle = 1,
    bkSwatch = 2,
    bkTintZone = 3,
    bkNumberBox = 4,
    bkSlider = 5,
    bkProgress = 6,
    bkImageFrame = 7,
};

// A rectangle of a button plus its mouse state. Every button has a main part; number
// boxes and sliders have more.
struct ButtonPart {
    SkinRect Rect;
    bool Pressed = false;       // the left button went down here and is still down over it
    bool Hover = false;         // the pointer is over it
    bool Captured = false;      // took the mouse at the press; stays while the button is held
    bool ClickPending = false;  // pressed and released inside, not yet dispatched
};

// Font styles, as a set of bits.
enum FontStyle : std::uint8_t {
    fsBold = 1,
    fsItalic = 2,
    fsUnderline = 4,
    fsStrikeOut = 8,
};

struct FontSpec {
    int Size = 8;            // points
    std::uint8_t Style = 0;  // FontStyle bits
    SkinColour Colour = 0;

    bool operator==(const FontSpec&) const = default;
};

// The four looks a caption is drawn in.
enum FontLook : int { flNormal = 0, flOver = 1, flDown = 2, flDisabled = 3 };

struct TSkinButton {
    std::string Name;
    QString Caption;
    ButtonKind Kind = bkPush;
    bool Enabled = true;
    bool Visible = true;
    bool Checked = false;
    int Group = -1;  // toggle group; -1 = an independent toggle
    QString Hint;
    bool ShowHint = false;
    bool CaptionAsHint = false;
    bool HintWhenTruncated = true;
    bool Truncated = false;  // the caption does not fit (set by caption layout)
    SkinRect IniRect;        // the picture rectangle; state pictures are copied from here
    ButtonPart Main;         // the clickable area
    SkinRect TextRect;       // where the caption is drawn
    int SkewLeft = 0;        // slant of the left and right edge at the top row
    int SkewRight = 0;
    int Align = -1;  // caption alignment: -1 left, 0 centre, 1 right
    bool WordWrap = false;
    bool FitHitArea = false;  // Main.Rect follows the caption's extent
    std::array<FontSpec, 4> Fonts{};
    SkinColour TextColour = 0;
    SkinColour FillColour = 0;  // for platform controls that a form lays over the button
    bool Once = false;          // drawn disabled while its click is handled
    bool OnceEnabled = true;
    bool DrawWhenHidden = false;
    bool NoHoverImage = false;    // a toggle shows no Over look
    bool NoCheckedImage = false;  // a checked button keeps its normal/hover looks
    std::string PartnerName;
    TSkinButton* Partner = nullptr;
    SkinRect PartnerRect;
    bool ShareHitArea = false;
    ButtonPart* CapturedPart = nullptr;  // the non-main part that holds the mouse
    bool Changed = false;                // state changed in the last mouse update
    std::array<std::string, 4>
        ImageFiles;  // last painted by SetButtonImages: normal, over, down, disabled

    // The value and colour kinds (skin/skin_value.h); the Make operations set them.
    SkinColour SwatchColour = 0;  // swatch, tint zone; kNoColour = no colour
    bool RecolourLight = false;   // swatch: paint the colour into the light pixels
    bool Rainbow = false;         // swatch: a hue gradient instead of the colour
    int TintAlpha = -1;           // tint zone: blend weight; outside 0..255 counts as 100
    // Tint zone: the look its last drawing copied, and the skin's LooksVersion then
    // (SetZoneColour redraws only the tint while both still hold).
    const SkinLook* TintDrawnLook = nullptr;
    std::uint64_t TintDrawnVersion = 0;
    int NumberMin = -1, NumberMax = -1, NumberValue = -1;
    bool ShowNumber = true;  // the number box's caption shows its value
    ButtonPart NumberArea, UpArrow, DownArrow;
    int SliderMin = -1, SliderMax = -1, SliderValue = -1;
    bool Reversed = false;  // slider, progress bar: the value grows the other way
    bool Vertical = false;  // slider: taller than wide
    bool UseThumbImage = true;
    int ThumbPicture = 0;  // pair of ArrowImages: 0 up, 1 down, 2 left, 3 right
    QPoint ThumbPoint;     // where the thumb is when it has no picture
    ButtonPart Thumb, Track;
    SkinRect Indicator;       // the filled area, relative to the thumb's top-left
    bool AlwaysFill = false;  // fill and thumb drawn also when disabled
    int ProgressMin = 0, ProgressMax = 100, ProgressValue = -1;
    int Threshold = 0;  // percentage above which the bar shows the Over look
    bool ShowPercent = false;
    SkinRect FrameSource;   // image frame: source window inside shown pictures
    std::string FrameFile;  // image frame: the last picture path asked for

    // A drag moved the slider's value: the thumb's click-pending bit serves as the mark.
    bool& ThumbMoved() { return Thumb.ClickPending; }
    bool ThumbMoved() const { return Thumb.ClickPending; }
};

// Enabled, and not blocked while its own click is handled.
inline bool EffectivelyEnabled(const TSkinButton& b) {
    return b.Enabled && (!b.Once || b.OnceEnabled);
}

inline bool HasSlant(const TSkinButton& b) {
    return b.SkewLeft != 0 || b.SkewRight != 0;
}

// Visible, effectively enabled, and its main part pressed, hovered, captured or clicked.
inline bool IsHot(const TSkinButton& b) {
    return b.Visible && EffectivelyEnabled(b) &&
           (b.Main.Pressed || b.Main.Hover || b.Main.Captured || b.Main.ClickPending);
}

// Whether (x, y) hits the part rectangle r of button b: the slanted shape for a slanted
// button (the rows of the slanted copy), else the rectangle, or a shared partner area.
bool HitTest(const TSkinButton& b, const SkinRect& r, int x, int y);

// The look of a button's caption in its present state: disabled when not effectively
// enabled, down when checked, else normal, over or down by hover and press.
FontLook StateLook(const TSkinButton& b);
inline const FontSpec& StateFont(const TSkinButton& b) {
    return b.Fonts[StateLook(b)];
}

}  // namespace z472
