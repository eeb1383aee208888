/*
 * Implements the button setters declared in skin_setters.h on top of FindButton, DrawButton,
 * LayoutCaption and Present. The helpers in the anonymous namespace change one button and draw it
 * but never present, so the setters that take a list of names apply the change to each button and
 * present once at the end, while the single-name setters present for themselves. Every path that
 * checks or unchecks a button goes through SetChecked, which also clears the other members of a
 * toggle group. The label setters all funnel into SetLabelOf, which records whether any property
 * changed and draws only then. SetButtonImages writes into the skin's shared state pictures and
 * raises LooksVersion.
 */
#include "skin/skin_setters.h"

#include "skin/skin_draw.h"
#include "skin/skin_picture.h"

namespace z472 {
namespace {

// Draws one button and presents the skin, for setters that change a single button and draw nothing
// else before the present.
void DrawAndPresent(TSkin* skin, TSkinButton* b) {
    DrawButton(skin, b);
    Present(skin, false);
}

// Stores the state and draws without presenting, so SetButtonsEnabled can change many buttons and
// present once. A null button (an unknown name) or an unchanged state does nothing.
void SetEnabled(TSkin* skin, TSkinButton* b, bool enabled) {
    if (!b || b->Enabled == enabled) return;
    b->Enabled = enabled;
    DrawButton(skin, b);
}

// Hides or shows without presenting. When hiding a button whose DrawWhenHidden is false, the flag
// is raised only for the one DrawButton call and then put back, so later draws of the hidden
// button see it false again.
void SetVisible(TSkin* skin, TSkinButton* b, bool visible) {
    if (!b || b->Visible == visible) return;
    b->Visible = visible;
    if (!visible && !b->DrawWhenHidden) {
        // Paint the Hide look once, so the button does not stay on screen.
        b->DrawWhenHidden = true;
        DrawButton(skin, b);
        b->DrawWhenHidden = false;
    } else {
        DrawButton(skin, b);
    }
}

// Reads skin->Buttons, so skin must be non-null; every caller checks it first. The group sweep
// below runs whether or not b's own state changed and whatever `checked` is, so unchecking one
// group member also unchecks the rest of the group.
void SetChecked(TSkin* skin, TSkinButton* b, bool checked) {
    if (!b) return;
    if (b->Checked != checked) {
        b->Checked = checked;
        DrawButton(skin, b);
    }
    // A negative Group marks an independent toggle, which has no group members to clear.
    if (b->Group < 0) return;
    for (const auto& other : skin->Buttons) {
        if (other.get() == b || other->Group != b->Group || !other->Checked) continue;
        other->Checked = false;
        DrawButton(skin, other.get());
    }
}

}  // namespace

void SetButtonText(TSkin* skin, std::string_view name, const QString& text) {
    LayoutCaption(skin, FindButton(skin, name), text);
}

void SetButtonHint(TSkin* skin, std::string_view name, const QString& hint, bool showHint,
                   bool captionAsHint) {
    TSkinButton* b = FindButton(skin, name);
    if (!b) return;
    if (b->Hint != hint) b->Hint = hint;
    b->ShowHint = showHint;
    // CaptionAsHint survives only without an explicit hint: hint "" with captionAsHint true gives
    // true, and any non-empty hint gives false. Nothing is drawn.
    b->CaptionAsHint = captionAsHint && hint.isEmpty();
}

void SetButtonEnabled(TSkin* skin, std::string_view name, bool enabled) {
    TSkinButton* b = FindButton(skin, name);
    // The state is also tested here, not only in SetEnabled, so an unchanged button causes no
    // present.
    if (!b || b->Enabled == enabled) return;
    SetEnabled(skin, b, enabled);
    Present(skin, false);
}

void SetButtonsEnabled(TSkin* skin, ButtonNames names, bool enabled) {
    if (!skin) return;
    // Presents once after all names, even when nothing changed or some names are unknown, since
    // SetEnabled ignores a null button.
    for (std::string_view name : names) SetEnabled(skin, FindButton(skin, name), enabled);
    Present(skin, false);
}

void SetButtonVisible(TSkin* skin, std::string_view name, bool visible) {
    TSkinButton* b = FindButton(skin, name);
    if (!b || b->Visible == visible) return;
    SetVisible(skin, b, visible);
    Present(skin, false);
}

void SetButtonsVisible(TSkin* skin, ButtonNames names, bool visible) {
    if (!skin) return;
    for (std::string_view name : names) SetVisible(skin, FindButton(skin, name), visible);
    Present(skin, false);
}

void SetDrawWhenHidden(TSkin* skin, std::string_view name, bool drawWhenHidden) {
    if (TSkinButton* b = FindButton(skin, name)) b->DrawWhenHidden = drawWhenHidden;
}

void SetButtonChecked(TSkin* skin, TSkinButton* button, bool checked) {
    if (!skin || !button) return;
    SetChecked(skin, button, checked);
    Present(skin, false);
}

void SetButtonChecked(TSkin* skin, std::string_view name, bool checked) {
    SetButtonChecked(skin, FindButton(skin, name), checked);
}

void SetButtonsChecked(TSkin* skin, ButtonNames names, bool checked) {
    if (!skin) return;
    for (std::string_view name : names) SetChecked(skin, FindButton(skin, name), checked);
    Present(skin, false);
}

// Unchecks every checked button that is not chosen first and checks the chosen one last, so its
// group sweep leaves it as the only checked member. Example: names {A, B, C}, chosen 1, A checked:
// A is unchecked, and its sweep clears the group, then B is checked.
void SetRadioChoice(TSkin* skin, ButtonNames names, int chosen) {
    if (!skin) return;
    for (std::size_t i = 0; i < names.size(); ++i) {
        TSkinButton* b = FindButton(skin, names[i]);
        if (b && b->Checked && static_cast<int>(i) != chosen) SetChecked(skin, b, false);
    }
    // The bounds test makes any out-of-range choice, negative included, mean that none is checked;
    // the loop above has already unchecked them all.
    if (chosen >= 0 && static_cast<std::size_t>(chosen) < names.size())
        SetChecked(skin, FindButton(skin, names[static_cast<std::size_t>(chosen)]), true);
    Present(skin, false);
}

void HidePlacementArea(TSkin* skin, std::string_view name) {
    TSkinButton* area = FindButton(skin, name);
    if (!area || !area->Visible) return;
    // The area is hidden first, so the overlapping buttons drawn afterwards land on top of its
    // Hide look.
    SetVisible(skin, area, false);
    const SkinRect& a = area->Main.Rect;
    for (const auto& b : skin->Buttons) {
        const SkinRect& r = b->Main.Rect;
        // The rectangles are half-open and overlap only when they share a pixel: for an area
        // spanning 10..20 and a button starting at 20, the test 20 < 20 fails, so the button is
        // not redrawn.
        const bool overlaps =
            r.left < a.right && a.left < r.right && r.top < a.bottom && a.top < r.bottom;
        // The area is excluded because SetVisible has already painted it; of the other overlapping
        // buttons, only visible ones or ones with DrawWhenHidden are redrawn.
        if (b.get() != area && overlaps && (b->Visible || b->DrawWhenHidden))
            DrawButton(skin, b.get());
    }
    Present(skin, false);
}

void SetTextColour(TSkin* skin, std::string_view name, SkinColour colour, bool redraw) {
    TSkinButton* b = FindButton(skin, name);
    if (!b) return;
    b->TextColour = colour;
    // Every font's colour is overwritten as well, so per-look colours set through SetLabel3Colours
    // or SetLabel4Colours are replaced by the single colour.
    for (FontSpec& font : b->Fonts) font.Colour = colour;
    if (redraw) DrawAndPresent(skin, b);
}

void SetFillColour(TSkin* skin, std::string_view name, SkinColour colour, bool redraw) {
    TSkinButton* b = FindButton(skin, name);
    if (!b) return;
    b->FillColour = colour;
    if (redraw) DrawAndPresent(skin, b);
}

namespace {

// The shared core of the label setters: it stores each property that differs, noting whether any
// did, and then lays out the caption.
void SetLabelOf(TSkin* skin, TSkinButton* b, const QString& text, int align,
                const std::array<FontSpec, 4>& fonts, bool disabled, bool wordWrap, bool fitHitArea,
                const SkinRect& textRect) {
    if (!skin || !b) return;
    bool changed = false;
    // A rectangle without positive width and height keeps the present TextRect, so the SkinRect{}
    // default of the public setters means unchanged.
    if (textRect.width() > 0 && textRect.height() > 0 && textRect != b->TextRect) {
        b->TextRect = textRect;
        changed = true;
    }
    if (b->WordWrap != wordWrap) {
        b->WordWrap = wordWrap;
        changed = true;
    }
    if (b->Align != align) {
        b->Align = align;
        changed = true;
    }
    for (std::size_t i = 0; i < fonts.size(); ++i) {
        FontSpec& font = b->Fonts[i];
        if (font.Size != fonts[i].Size) {
            font.Size = fonts[i].Size;
            changed = true;
        }
        if (font.Style != fonts[i].Style) {
            font.Style = fonts[i].Style;
            changed = true;
        }
        // A kNoColour font keeps that look's colour, while size and style are always taken from
        // the argument.
        if (fonts[i].Colour != kNoColour && font.Colour != fonts[i].Colour) {
            font.Colour = fonts[i].Colour;
            changed = true;
        }
    }
    // The test uses EffectivelyEnabled rather than Enabled; Enabled is written only when the
    // effective state differs from !disabled.
    if (EffectivelyEnabled(*b) == disabled) {
        b->Enabled = !disabled;
        changed = true;
    }
    if (b->FitHitArea != fitHitArea) {
        b->FitHitArea = fitHitArea;
        changed = true;
    }
    // LayoutCaption runs after every property is stored, whether or not any changed, so it works
    // with the new values. The explicit draw happens only when it returns false and something
    // changed, so an unchanged label draws nothing here.
    if (!LayoutCaption(skin, b, text) && changed) DrawAndPresent(skin, b);
}

}  // namespace

void SetLabelFull(TSkin* skin, std::string_view name, const QString& text, int align,
                  const std::array<FontSpec, 4>& fonts, bool disabled, bool wordWrap,
                  bool fitHitArea, const SkinRect& textRect) {
    SetLabelOf(skin, FindButton(skin, name), text, align, fonts, disabled, wordWrap, fitHitArea,
               textRect);
}

void SetLabel(TSkin* skin, std::string_view name, const QString& text, int align, int size,
              SkinColour colour, std::uint8_t style, bool disabled, bool wordWrap, bool fitHitArea,
              const SkinRect& textRect) {
    // One FontSpec fills all four looks: normal, over, down and disabled.
    const FontSpec font{size, style, colour};
    SetLabelFull(skin, name, text, align, {font, font, font, font}, disabled, wordWrap, fitHitArea,
                 textRect);
}

void SetLabel3Fonts(TSkin* skin, std::string_view name, const QString& text, int align,
                    const FontSpec& normal, const FontSpec& over, const FontSpec& down,
                    bool disabled, bool wordWrap, bool fitHitArea, const SkinRect& textRect) {
    // The fourth slot, the disabled look, reuses the normal font.
    SetLabelFull(skin, name, text, align, {normal, over, down, normal}, disabled, wordWrap,
                 fitHitArea, textRect);
}

void SetLabel3Colours(TSkin* skin, std::string_view name, const QString& text, int align, int size,
                      SkinColour normal, SkinColour over, SkinColour down, std::uint8_t style,
                      bool disabled, bool wordWrap, bool fitHitArea, const SkinRect& textRect) {
    SetLabel4Colours(skin, name, text, align, size, {normal, over, down, normal}, style, disabled,
                     wordWrap, fitHitArea, textRect);
}

void SetLabel4Colours(TSkin* skin, TSkinButton* button, const QString& text, int align, int size,
                      const std::array<SkinColour, 4>& colours, std::uint8_t style, bool disabled,
                      bool wordWrap, bool fitHitArea, const SkinRect& textRect) {
    std::array<FontSpec, 4> fonts;
    // Every look gets the same size and style; only the colour differs.
    for (std::size_t i = 0; i < fonts.size(); ++i) fonts[i] = FontSpec{size, style, colours[i]};
    SetLabelOf(skin, button, text, align, fonts, disabled, wordWrap, fitHitArea, textRect);
}

void SetLabel4Colours(TSkin* skin, std::string_view name, const QString& text, int align, int size,
                      const std::array<SkinColour, 4>& colours, std::uint8_t style, bool disabled,
                      bool wordWrap, bool fitHitArea, const SkinRect& textRect) {
    SetLabel4Colours(skin, FindButton(skin, name), text, align, size, colours, style, disabled,
                     wordWrap, fitHitArea, textRect);
}

// The looks are handled in the order Normal, Disable, Over, Down, while their ImageFiles slots run
// 0 normal, 1 over, 2 down, 3 disabled, so each entry carries its own slot. An empty disableFile
// paints Disable from normalFile.
bool SetButtonImages(TSkin* skin, std::string_view name, const std::string& folder,
                     const std::string& normalFile, const std::string& overFile,
                     const std::string& downFile, const std::string& disableFile,
                     bool fullSizeImages) {
    TSkinButton* b = FindButton(skin, name);
    if (!b) return false;
    const SkinRect target = b->Main.Rect;
    struct Look {
        const std::string& file;
        QImage* normal;  // the Normal picture, or
        SkinLook* look;  // a state look
        int slot;        // in ImageFiles: normal, over, down, disabled
    };
    const Look looks[] = {
        {normalFile, &skin->NormalImage, nullptr, 0},
        {disableFile.empty() ? normalFile : disableFile, nullptr, &skin->DisableImage, 3},
        {overFile, nullptr, &skin->OverImage, 1},
        {downFile, nullptr, &skin->DownImage, 2},
    };
    bool painted = false;
    for (const Look& look : looks) {
        if (look.file.empty()) continue;
        const std::string path = SkinPath(folder + look.file);
        // The path is remembered before loading, so a file that fails to load is not tried again
        // under the same name.
        if (path == b->ImageFiles[look.slot]) continue;
        b->ImageFiles[look.slot] = path;
        const QImage picture = LoadSkinPicture(path);
        // Nothing is written when the file did not load or when the skin's own target picture is
        // null, and such a look does not count as painted.
        if (picture.isNull() || (look.normal ? look.normal->isNull() : look.look->isNull()))
            continue;
        // Button-sized files hold the look at their top-left; window-sized ones at the
        // button's own place.
        const int sourceX = fullSizeImages ? target.left : 0;
        const int sourceY = fullSizeImages ? target.top : 0;
        // Normal is first in `looks`, so this branch runs before any state look is written in the
        // same call.
        if (look.normal) {
            // The state looks read the Normal picture where they equal it: they keep
            // their own pixels here before it changes.
            for (SkinLook* state :
                 {&skin->OverImage, &skin->DownImage, &skin->DisableImage, &skin->HideImage})
                state->keepOwn(target);
            CopyPictureBlock(*look.normal, target, picture, sourceX, sourceY);
        } else {
            look.look->writeBlock(target, picture, sourceX, sourceY);
        }
        painted = true;
    }
    // LooksVersion rises once per call that painted anything, however many looks were painted.
    if (painted) ++skin->LooksVersion;
    // A hidden button gets the new pictures but is neither drawn nor presented.
    if (painted && b->Visible) DrawAndPresent(skin, b);
    return painted;
}

void LinkButtons(TSkin* skin, std::string_view name, std::string_view partnerName,
                 bool partnerVisible, bool shareHitArea, bool partnerNoCheckedImage) {
    TSkinButton* b = FindButton(skin, name);
    TSkinButton* partner = FindButton(skin, partnerName);
    if (!b || !partner) return;
    // Copies the partner's IniRect, name and pointer; the pointer refers to the partner's entry in
    // skin->Buttons.
    b->PartnerRect = partner->IniRect;
    b->PartnerName = partner->Name;
    b->Partner = partner;
    b->ShareHitArea = shareHitArea;
    partner->NoCheckedImage = partnerNoCheckedImage;
    // The partner's Visible is written directly and the partner gets no draw of its own; only b is
    // drawn and presented.
    partner->Visible = partnerVisible;
    DrawAndPresent(skin, b);
}

void MakeToggle(TSkin* skin, std::string_view name, int group, bool noHoverImage) {
    TSkinButton* b = FindButton(skin, name);
    if (!b) return;
    // Kind, Group and NoHoverImage are set unconditionally, and the button is drawn and presented
    // even when nothing changed.
    b->Kind = bkToggle;
    b->Group = group;
    b->NoHoverImage = noHoverImage;
    DrawAndPresent(skin, b);
}

void MakeToggles(TSkin* skin, ButtonNames names, int group) {
    // Calls MakeToggle for each name, so each button is presented separately, and noHoverImage is
    // always false here.
    for (std::string_view name : names) MakeToggle(skin, name, group, false);
}

}  // namespace z472
