// What forms set on skinned buttons. Every setter takes the skin and the button name first,
// does nothing for a name that no button has (or a null skin), and ends with drawing the
// button and presenting the skin unless its comment says otherwise.
#pragma once

#include <array>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include <QString>

#include "skin/skin.h"

namespace z472 {

using ButtonNames = std::span<const std::string_view>;

// Lays the caption out (hit area with FitHitArea, Truncated); redraws only when the caption
// changed.
void SetButtonText(TSkin* skin, std::string_view name, const QString& text);

// Replaces the hint when it differs; ShowHint = showHint; CaptionAsHint = captionAsHint and
// the new hint is empty. No redraw.
void SetButtonHint(TSkin* skin, std::string_view name, const QString& hint, bool showHint,
                   bool captionAsHint);

// Redraws when the state changes.
void SetButtonEnabled(TSkin* skin, std::string_view name, bool enabled);
void SetButtonsEnabled(TSkin* skin, ButtonNames names, bool enabled);
inline void SetButtonsEnabled(TSkin* skin, std::initializer_list<std::string_view> names,
                              bool enabled) {
    SetButtonsEnabled(skin, ButtonNames(names.begin(), names.size()), enabled);
}

// A button being hidden paints its Hide look once even without DrawWhenHidden; one being
// shown paints its normal look.
void SetButtonVisible(TSkin* skin, std::string_view name, bool visible);
void SetButtonsVisible(TSkin* skin, ButtonNames names, bool visible);
inline void SetButtonsVisible(TSkin* skin, std::initializer_list<std::string_view> names,
                              bool visible) {
    SetButtonsVisible(skin, ButtonNames(names.begin(), names.size()), visible);
}

// Hides an area that only marks where a form lays something over the skin, so it takes no
// clicks from the buttons that lie in it; those buttons, covered by the area's Hide look when
// it is hidden, are drawn again. One present.
void HidePlacementArea(TSkin* skin, std::string_view name);

// A hidden button still paints its Hide look. No redraw.
void SetDrawWhenHidden(TSkin* skin, std::string_view name, bool drawWhenHidden);

// Sets Checked (redraws when it changes); for a button of a toggle group (Group >= 0) every
// other checked button of the group is unchecked and redrawn, also when unchecking.
void SetButtonChecked(TSkin* skin, std::string_view name, bool checked);
void SetButtonChecked(TSkin* skin, TSkinButton* button, bool checked);
void SetButtonsChecked(TSkin* skin, ButtonNames names, bool checked);
inline void SetButtonsChecked(TSkin* skin, std::initializer_list<std::string_view> names,
                              bool checked) {
    SetButtonsChecked(skin, ButtonNames(names.begin(), names.size()), checked);
}

// Shows the chosen button of a toggle group checked and the others unchecked (none checked when
// chosen is outside names), one present. Setting each button in turn with SetButtonChecked would
// not do: unchecking one button of a group unchecks the whole group, the one just checked too.
void SetRadioChoice(TSkin* skin, ButtonNames names, int chosen);
inline void SetRadioChoice(TSkin* skin, std::initializer_list<std::string_view> names, int chosen) {
    SetRadioChoice(skin, ButtonNames(names.begin(), names.size()), chosen);
}

// TextColour and the colour of all four fonts; redraws only with redraw.
void SetTextColour(TSkin* skin, std::string_view name, SkinColour colour, bool redraw);
// FillColour (for controls a form lays over the button); redraws only with redraw.
void SetFillColour(TSkin* skin, std::string_view name, SkinColour colour, bool redraw);

// Labels: text, alignment (-1 left, 0 centre, 1 right), fonts, disabled, word wrap, hit area
// fitted to the text, and a text rectangle (one without positive width and height, such as
// SkinRect{}, keeps the present one). A font colour kNoColour keeps that look's colour.
// Nothing is drawn when nothing changed.
void SetLabelFull(TSkin* skin, std::string_view name, const QString& text, int align,
                  const std::array<FontSpec, 4>& fonts, bool disabled, bool wordWrap,
                  bool fitHitArea, const SkinRect& textRect = {});
// One font for all four looks.
void SetLabel(TSkin* skin, std::string_view name, const QString& text, int align, int size,
              SkinColour colour, std::uint8_t style, bool disabled, bool wordWrap, bool fitHitArea,
              const SkinRect& textRect = {});
// Normal, over and down fonts; the disabled font is the normal one.
void SetLabel3Fonts(TSkin* skin, std::string_view name, const QString& text, int align,
                    const FontSpec& normal, const FontSpec& over, const FontSpec& down,
                    bool disabled, bool wordWrap, bool fitHitArea, const SkinRect& textRect = {});
// Normal, over and down colours; the disabled colour is the normal one.
void SetLabel3Colours(TSkin* skin, std::string_view name, const QString& text, int align, int size,
                      SkinColour normal, SkinColour over, SkinColour down, std::uint8_t style,
                      bool disabled, bool wordWrap, bool fitHitArea, const SkinRect& textRect = {});
// Four colours (normal, over, down, disabled); by name or for a button object.
void SetLabel4Colours(TSkin* skin, std::string_view name, const QString& text, int align, int size,
                      const std::array<SkinColour, 4>& colours, std::uint8_t style, bool disabled,
                      bool wordWrap, bool fitHitArea, const SkinRect& textRect = {});
void SetLabel4Colours(TSkin* skin, TSkinButton* button, const QString& text, int align, int size,
                      const std::array<SkinColour, 4>& colours, std::uint8_t style, bool disabled,
                      bool wordWrap, bool fitHitArea, const SkinRect& textRect = {});

// Paints pictures into the state pictures at the button's hit area (Main.Rect): from the
// top-left of button-sized files, or from the same place of window-sized files with
// fullSizeImages. normalFile -> Normal, disableFile (empty: normalFile) -> Disable,
// overFile -> Over, downFile -> Down; a file is loaded only when folder + name differs from
// the one remembered for that look (a name that failed to load is remembered too). Redraws
// a visible button when anything was painted; returns whether anything was.
bool SetButtonImages(TSkin* skin, std::string_view name, const std::string& folder,
                     const std::string& normalFile, const std::string& overFile,
                     const std::string& downFile, const std::string& disableFile,
                     bool fullSizeImages);

// Links the partner button: its rectangle is drawn together with this button's state, and
// with shareHitArea a press on it counts as a press on this button (the two halves of an
// L-shaped key). Sets the partner's NoCheckedImage and Visible. Nothing when either name
// is unknown.
void LinkButtons(TSkin* skin, std::string_view name, std::string_view partnerName,
                 bool partnerVisible, bool shareHitArea, bool partnerNoCheckedImage);

// Makes a toggle of toggle group `group` (-1 = independent).
void MakeToggle(TSkin* skin, std::string_view name, int group, bool noHoverImage);
void MakeToggles(TSkin* skin, ButtonNames names, int group);
inline void MakeToggles(TSkin* skin, std::initializer_list<std::string_view> names, int group) {
    MakeToggles(skin, ButtonNames(names.begin(), names.size()), group);
}

}  // namespace z472
