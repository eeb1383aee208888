// The colours of the dark theme every skin is painted in. The windows set their text
// colours themselves (normal 0x808080, hover 0xC0C0C0, pressed or checked white, disabled
// 0x4B4B4B); the faces here are dark enough for all four to read on them.
#pragma once

#include <QColor>

namespace z472::skinbuild::theme {

inline const QColor kWindow{0x12, 0x14, 0x17};
inline const QColor kTitleBand{0x17, 0x1A, 0x1E};
inline const QColor kPanel{0x1B, 0x1E, 0x23};
inline const QColor kRaised{0x22, 0x26, 0x2C};
inline const QColor kWell{0x14, 0x16, 0x1A};         // fields, lists, check boxes
inline const QColor kFrameWell{0x0E, 0x10, 0x13};    // behind a picture frame
inline const QColor kHairline{0x3A, 0x3F, 0x47};     // frames and separators
inline const QColor kPanelLine{0x2A, 0x2E, 0x34};    // quieter frames of panels
inline const QColor kFrameHi{0x5A, 0x61, 0x6B};      // hovered frames
inline const QColor kFrameBright{0x8A, 0x90, 0x99};  // hovered small controls
inline const QColor kFrameDisabled{0x2A, 0x2E, 0x34};
inline const QColor kAccent{0xE0, 0x28, 0x2E};
inline const QColor kAccentBright{0xF2, 0x45, 0x4B};
inline const QColor kAccentDark{0x9E, 0x1C, 0x21};
inline const QColor kTrack{0x2C, 0x30, 0x36};
inline const QColor kTrackDisabled{0x23, 0x26, 0x2B};

// The keyboard picture.
inline const QColor kCap{0x20, 0x23, 0x28};
inline const QColor kCapEdge{0x15, 0x17, 0x1A};
inline const QColor kCapTop{0x2C, 0x30, 0x36};
inline const QColor kLegend{0x6B, 0x71, 0x7A};
inline const QColor kLegendLit{0xA4, 0xAA, 0xB2};  // legends the light shines through
inline const QColor kLegendDisabled{0x3A, 0x3F, 0x47};

// Glyphs (arrows, chevrons, ticks) follow the text colours of the four looks.
inline const QColor kGlyphNormal{0x80, 0x80, 0x80};
inline const QColor kGlyphOver{0xC0, 0xC0, 0xC0};
inline const QColor kGlyphDown{0xFF, 0xFF, 0xFF};
inline const QColor kGlyphDisabled{0x4B, 0x4B, 0x4B};

// Slider thumbs.
inline const QColor kThumb{0xD5, 0xD9, 0xDF};
inline const QColor kThumbEdge{0x6E, 0x75, 0x7F};
inline const QColor kThumbDisabled{0x4A, 0x4F, 0x57};
inline const QColor kThumbDisabledEdge{0x33, 0x37, 0x3E};

// The key colour of pictures drawn with a transparent colour (slider thumbs): a colour the
// theme never uses.
inline const QColor kKeyColour{0xFF, 0x00, 0xFF};

}  // namespace z472::skinbuild::theme
