// The colour picker of the editor dialog: one current colour set with three channel sliders,
// three number boxes, three numeric edits, the colour field with its bar, or by choosing one
// of nine user colours; shown as a swatch and as six hexadecimal digits. The user colour
// table (16 entries, the first nine on the swatches) is the core's UserColourTable.
//
// The part lives with its dialog and is attached to the dialog's skin at each opening. Every
// change of the current colour goes to the owner's `changed` handler with whether it is to be
// previewed now; typing in the channel edits and moving the colour field restart a 100 ms
// one-shot timer instead, so a burst of typing or a drag previews once, 100 ms after the last
// change.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include <QColor>

#include "core/user_colours.h"
#include "skin/skin.h"

class QLineEdit;
class QTimer;
class QWidget;

namespace z472::ui {
class MainFormServices;
struct ColourPicker;
}  // namespace z472::ui

namespace z472::editors {

// A colour value: red in bits 0..7, green 8..15, blue 16..23.
using ColourValue = std::uint32_t;

class ColourPickerPart {
public:
    static constexpr int kPreviewDelayMs = 100;

    // `changed(preview)`: the current colour changed; preview it when `preview`.
    ColourPickerPart(ui::MainFormServices& services, QWidget* owner,
                     std::function<void(bool preview)> changed);
    // Creates the colour field set and the timer (once); false when they cannot be made.
    bool Create();

    // Makes the picker's controls of `skin` (sliders, number boxes, swatches, captions) and
    // lays the field, the bar and the edits over their places. Items the skin lacks stay
    // without a control.
    void Attach(TSkin* skin);
    // Hides the widgets and forgets the skin (before the skin is freed).
    void Detach();

    // A click on one of the picker's items; false when the item is not the picker's.
    bool HandleClick(TSkinButton* button);

    // ShowColour: every control shows the current colour; with updateField the colour field
    // moves to it too.
    void ShowColour(bool updateField);
    // Enables or disables every colour control; disabled swatches show no colour and the
    // laid widgets hide.
    void SetEnabled(bool enabled);
    bool Enabled() const { return enabled_; }

    ColourValue current() const { return current_; }
    void setCurrent(ColourValue colour) { current_ = colour & 0xFFFFFF; }
    UserColourTable& table() { return table_; }
    const UserColourTable& table() const { return table_; }
    // Whether the sliders, number boxes and the field change the colour (the light sync
    // editor turns this on).
    bool customMode = true;

    // For tests.
    ui::ColourPicker* Widgets() const { return picker_; }
    QTimer* PreviewTimer() const { return timer_; }

private:
    void SetChannel(int channel, int value);
    void EditChanged(QLineEdit* edit);
    void FieldColour(const QColor& colour);
    void TimerFired();
    void ChooseSwatch(int index);
    void AppendToUser();
    ColourValue ColourFromEdits() const;
    void ShowWidgets();
    QLineEdit* Edit(int channel) const;

    ui::MainFormServices& services_;
    QWidget* owner_;
    std::function<void(bool)> changed_;
    TSkin* skin_ = nullptr;
    ui::ColourPicker* picker_ = nullptr;
    QTimer* timer_ = nullptr;
    ColourValue current_ = 0;
    UserColourTable table_;
    bool enabled_ = true;
    // Set while the part writes the edits itself: their change handlers do nothing then.
    bool updating_ = false;
    // Which laid widgets found their place in the skin (field, bar, red, green, blue).
    bool placed_[5] = {};
};

}  // namespace z472::editors
