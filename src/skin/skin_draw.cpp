/*
 * Draws skin buttons into the skin's ComposedImage and keeps their caption layout in step.
 * StatePicture picks the look for a button's state. DrawButton copies that picture, slanted when
 * skewed, then draws the caption, the value parts and a linked partner's rectangle and caption,
 * and adds ButtonFootprint to the dirty region for the next Present. LayoutCaption sets the hit
 * area and the Truncated flag from the measured caption; only when the text changes does it store
 * the text, redraw and present.
 */
#include "skin/skin_draw.h"

#include <algorithm>

#include <QPainter>

#include "skin/skin_caption.h"
#include "skin/skin_picture.h"
#include "skin/skin_value_draw.h"

namespace z472 {
namespace {

const SkinLook* Picture(const SkinLook& look) {
    return look.isNull() ? nullptr : &look;
}

QRect ToQRect(const SkinRect& r) {
    return QRect(r.left, r.top, r.width(), r.height());
}

const SkinLook* PictureOr(const SkinLook& look, const SkinLook& fallback) {
    return Picture(look.isNull() ? fallback : look);
}

// The kinds drawn as a state picture plus caption.
bool DrawnAsPicture(ButtonKind kind) {
    return kind == bkPush || kind == bkToggle || kind == bkSwatch || kind == bkTintZone;
}

// A linked partner's rectangle follows this button's state.
const SkinLook* PartnerPicture(const TSkin& skin, const TSkinButton& b,
                               const TSkinButton* partner) {
    // Checked wins unless the partner opts out, and a checked button whose partner is not found
    // shows Down. Hover and press are read from this button's Main part, not from the partner.
    if (b.Checked && !(partner && partner->NoCheckedImage)) return Picture(skin.DownImage);
    if (!EffectivelyEnabled(b) || !b.Main.Hover) return Picture(skin.NormalLook);
    return Picture(b.Main.Pressed ? skin.DownImage : skin.OverImage);
}

}  // namespace

// Priority order is hidden, then checked, then the enabled hover and press looks, then disabled. A
// toggle with NoHoverImage stays Normal under the pointer.
const SkinLook* StatePicture(const TSkin& skin, const TSkinButton& b, const ButtonPart& part) {
    if (!b.Visible) return PictureOr(skin.HideImage, skin.NormalLook);
    if (b.Checked && !b.NoCheckedImage) return Picture(skin.DownImage);
    if (EffectivelyEnabled(b)) {
        if (part.Hover && part.Pressed) return Picture(skin.DownImage);
        if (part.Hover && (b.Kind != bkToggle || !b.NoHoverImage)) return Picture(skin.OverImage);
        return Picture(skin.NormalLook);
    }
    return PictureOr(skin.DisableImage, skin.NormalLook);
}

void DrawCaption(TSkin& skin, const TSkinButton& b, const FontSpec* font) {
    // With an explicit font, as when a partner's caption is drawn for another button's state, the
    // caption is drawn even for a hidden button.
    if (b.Caption.isEmpty() || (!b.Visible && font == nullptr)) return;
    if (skin.ComposedImage.isNull() || !DrawnAsPicture(b.Kind)) return;
    const FontSpec& look = font ? *font : StateFont(b);
    SkinRect r = b.TextRect;
    // The text is inset 4 pixels on the aligned side, while the clip set below stays the full
    // TextRect.
    if (b.Align < 0) r.left += 4;
    if (b.Align > 0) r.right -= 4;
    QPainter painter(&skin.ComposedImage);
    painter.setClipRect(
        QRect(b.TextRect.left, b.TextRect.top, b.TextRect.width(), b.TextRect.height()));
    painter.setPen(SkinColourToQColor(look.Colour));
    painter.setBackgroundMode(Qt::TransparentMode);
    PaintCaption(painter, SkinFont(skin.FontFace, look), b.Caption, r, b.Align, b.WordWrap);
}

void DrawButton(TSkin* skin, TSkinButton* b) {
    if (!skin || !b || skin->ComposedImage.isNull()) return;
    if (b->Kind == bkImageFrame) return;
    if (!b->Visible && !b->DrawWhenHidden && b->Kind != bkTintZone) return;

    if (DrawnAsPicture(b->Kind)) {
        if (const SkinLook* picture = StatePicture(*skin, *b, b->Main))
            CopySlantedRect(skin->ComposedImage, *picture, b->IniRect, b->SkewLeft, b->SkewRight);
        DrawCaption(*skin, *b, nullptr);
    }
    DrawValueKind(*skin, *b);  // swatch colour, tint, number box, slider, progress bar
    if (b->Kind == bkTintZone) {
        // DrawValueKind copies the Normal look where the state has no picture.
        const SkinLook* look = StatePicture(*skin, *b, b->Main);
        // Records the look drawn under the tint and the LooksVersion at that moment. A state with
        // no picture records Normal, matching what DrawValueKind copied.
        b->TintDrawnLook = look ? look : &skin->NormalLook;
        b->TintDrawnVersion = skin->LooksVersion;
    }

    if (!b->PartnerName.empty()) {
        const TSkinButton* partner = FindButton(skin, b->PartnerName);
        if (const SkinLook* picture = PartnerPicture(*skin, *b, partner))
            CopyPictureRect(skin->ComposedImage, *picture, b->PartnerRect);
        if (b->Kind == bkTintZone) TintPartnerRect(*skin, *b, PartnerPicture(*skin, *b, partner));
        // The partner's caption in the look of this button's state.
        if (partner) DrawCaption(*skin, *partner, &partner->Fonts[StateLook(*b)]);
    }
    skin->Dirty = true;
    // The whole footprint is added, so Present copies everything this call may have drawn, not
    // only what changed.
    skin->DirtyRegion += ButtonFootprint(*skin, *b);
}

void MarkDirty(TSkin& skin, const SkinRect& r) {
    skin.Dirty = true;
    if (!r.isEmpty()) skin.DirtyRegion += ToQRect(r);
}

QRegion ButtonFootprint(TSkin& skin, const TSkinButton& b) {
    QRegion region;
    auto add = [&](const SkinRect& r) {
        if (!r.isEmpty()) region += ToQRect(r);
    };
    // Example: left 10, right 50, SkewLeft -3 and SkewRight 5 give 7..55. A positive left skew or
    // a negative right skew never shrinks the rectangle.
    const SkinRect& ini = b.IniRect;
    // A slanted button's top row reaches past its rectangle by its skews.
    add({ini.left + std::min(0, b.SkewLeft), ini.top, ini.right + std::max(0, b.SkewRight),
         ini.bottom});
    add(b.TextRect);
    for (const ButtonPart* part :
         {&b.Main, &b.NumberArea, &b.UpArrow, &b.DownArrow, &b.Thumb, &b.Track})
        add(part->Rect);
    if (!b.PartnerName.empty()) {
        add(b.PartnerRect);
        if (const TSkinButton* partner = FindButton(&skin, b.PartnerName)) add(partner->TextRect);
    }
    return region;
}

bool LayoutCaption(TSkin* skin, TSkinButton* b, const QString& text) {
    if (!skin || !b) return false;
    const QFont font = SkinFont(skin->FontFace, StateFont(*b));
    const SkinRect& ini = b->IniRect;
    const SkinRect& tr = b->TextRect;

    if (!b->FitHitArea) {
        b->Main.Rect = ini;
    } else if (!text.isEmpty()) {
        // The hit area is the caption's own extent, placed as it is drawn.
        const CaptionExtent e =
            MeasureCaption(font, text, tr.width(),
                           b->WordWrap ? CaptionLines::EditControl : CaptionLines::SingleEllipsis);
        SkinRect m;
        // Centred example: TextRect left 20 and width 100 with a caption 60 wide give 40..100. The
        // top is centred the same way by height.
        m.top = tr.top + (tr.height() - e.height) / 2;
        m.bottom = m.top + e.height;
        if (b->Align == 0) {
            m.left = tr.left + (tr.width() - e.width) / 2;
            m.right = m.left + e.width;
        } else if (b->Align < 0) {
            m.left = ini.left;
            m.right = tr.left + 4 + e.width;
        } else {
            m.left = tr.right - 4 - e.width;
            m.right = ini.right;
        }
        // Clamped into IniRect, and right and bottom never fall below left and top, so an oversize
        // caption yields a rectangle that may be empty but is never inverted.
        m.left = std::max(m.left, ini.left);
        m.top = std::max(m.top, ini.top);
        m.right = std::max(std::min(m.right, ini.right), m.left);
        m.bottom = std::max(std::min(m.bottom, ini.bottom), m.top);
        b->Main.Rect = m;
    } else if (b->Align == 0 || tr == ini) {
        b->Main.Rect = SkinRect{};  // nothing to click
    } else if (b->Align < 0) {
        b->Main.Rect = {ini.left, tr.top, tr.left, tr.bottom};
    } else {
        b->Main.Rect = {tr.right, tr.top, ini.right, tr.bottom};
    }

    b->Truncated = false;
    // Measured without an ellipsis and with the drawing inset, so a caption that would be cut, or
    // would wrap past the bottom, sets Truncated.
    if (b->HintWhenTruncated && !text.isEmpty()) {
        SkinRect r = tr;
        if (b->Align < 0) r.left += 4;
        if (b->Align > 0) r.right -= 4;
        const CaptionExtent e = MeasureCaption(
            font, text, r.width(), b->WordWrap ? CaptionLines::WordBreak : CaptionLines::Single);
        b->Truncated = r.left + e.width > r.right || (b->WordWrap && e.height > r.height());
    }

    // Hit area and Truncated are updated even when the text is unchanged; only a new caption
    // redraws and presents.
    if (b->Caption == text) return false;
    b->Caption = text;
    DrawButton(skin, b);
    Present(skin, false);
    return true;
}

}  // namespace z472
