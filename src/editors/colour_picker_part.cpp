/*
 * Drives the colour picker: one 24-bit current colour kept in step with sliders, number boxes,
 * three line edits, a colour field and nine user swatches. HandleClick, EditChanged and
 * FieldColour change current_, and ShowColour pushes it back to every control. changed_ tells the
 * owner whether to preview now. Edits and the field instead restart the single-shot timer, and its
 * TimerFired re-reads the edits and asks for the preview.
 */
#include "editors/colour_picker_part.h"

#include <QLineEdit>
#include <QTimer>

#include "skin/colour_field.h"
#include "skin/names/light_sync_names.h"
#include "skin/skin_button.h"
#include "skin/skin_setters.h"
#include "skin/skin_value.h"
#include "skin/ui_helpers.h"
#include "ui/main_form_services.h"

namespace z472::editors {
namespace {

namespace items = names::colour_picker;

constexpr int kSwatchGroup = 1;
constexpr SkinColour kWhite = 0xFFFFFF;
constexpr SkinColour kGrey = 0x808080;

// Reads one 8-bit channel (0 red, 1 green, 2 blue): Channel(0x123456, 1) is 0x34.
int Channel(ColourValue colour, int channel) {
    return static_cast<int>((colour >> (8 * channel)) & 0xFF);
}

// Replaces one channel and keeps the other two. The value is cut to its low 8 bits, so callers
// clamp first: WithChannel(0x123456, 0, 0xAB) gives 0x1234AB.
ColourValue WithChannel(ColourValue colour, int channel, int value) {
    const int shift = 8 * channel;
    return (colour & ~(0xFFu << shift)) | (static_cast<ColourValue>(value & 0xFF) << shift);
}

ColourValue FromQColor(const QColor& c) {
    return static_cast<ColourValue>(c.red()) | (static_cast<ColourValue>(c.green()) << 8) |
           (static_cast<ColourValue>(c.blue()) << 16);
}

QColor ToQColor(ColourValue v) {
    return QColor(Channel(v, 0), Channel(v, 1), Channel(v, 2));
}

// Index of a user swatch by item name, or -1 for any other item; HandleClick uses it to tell
// swatch clicks apart.
int SwatchIndex(std::string_view name) {
    for (std::size_t j = 0; j < items::kUserSwatches.size(); ++j)
        if (name == items::kUserSwatches[j]) return static_cast<int>(j);
    return -1;
}

// The edit's number: -1 when it is not one (an empty edit counts as 0 for the colour).
int EditNumber(const QLineEdit* edit) {
    // Text "300" gives 300, which the caller clamps to 255; "abc" gives -1, which clamps to 0.
    bool ok = false;
    const int v = edit ? edit->text().toInt(&ok) : 0;
    return ok ? v : -1;
}

}  // namespace

// Every table entry starts at its default, so each entry has a colour even if nothing is loaded
// into the table later.
ColourPickerPart::ColourPickerPart(ui::MainFormServices& services, QWidget* owner,
                                   std::function<void(bool preview)> changed)
    : services_(services), owner_(owner), changed_(std::move(changed)) {
    for (int j = 0; j < UserColourTable::kEntries; ++j)
        table_.SetUserColour(j, DefaultUserColour(j));
}

// The field reports picked colours to FieldColour and edit changes to EditChanged. The timer is
// set single-shot, so each restart fires TimerFired once. Returns true only when both are made.
bool ColourPickerPart::Create() {
    const bool picker = services_.CreateColourPicker(
        picker_, [this](QColor c) { FieldColour(c); }, owner_,
        [this](QLineEdit* edit) { EditChanged(edit); });
    const bool timer = services_.CreateTimer(
        timer_, kPreviewDelayMs, owner_, [this](QTimer*) { TimerFired(); }, false);
    if (timer_) timer_->setSingleShot(true);
    return picker && timer;
}

QLineEdit* ColourPickerPart::Edit(int channel) const {
    if (!picker_) return nullptr;
    QLineEdit* edits[3] = {picker_->red, picker_->green, picker_->blue};
    return channel >= 0 && channel < 3 ? edits[channel] : nullptr;
}

// Re-enables the part and rebuilds the picker controls for this skin. placed_ records which of the
// five widgets found an item, for ShowWidgets.
void ColourPickerPart::Attach(TSkin* skin) {
    skin_ = skin;
    enabled_ = true;
    for (std::size_t i = 0; i < 3; ++i) {
        MakeSlider(skin, items::kSliders[i], 0, 255, 0, false, true, false, SkinRect{}, false);
        MakeNumberBox(skin, items::kNumberBoxes[i], 0, 255, 0, true, QString());
        SetTextColour(skin, items::kNumberBoxes[i], kWhite, false);
        SetButtonEnabled(skin, items::kEditPlaces[i], false);
    }
    for (std::string_view swatch : items::kUserSwatches) {
        MakeSwatch(skin, swatch, false);
        // One of the nine is chosen: a radio group that keeps the swatch's colour drawing.
        if (TSkinButton* b = FindButton(skin, swatch)) {
            b->Group = kSwatchGroup;
            b->Checked = false;
        }
    }
    MakeSwatch(skin, items::kCurrentColour, false);
    SetButtonEnabled(skin, items::kCurrentColour, false);
    SetButtonEnabled(skin, items::kField, false);
    SetButtonEnabled(skin, items::kFieldBar, false);
    SetLabel(skin, items::kHexText, QString(), 0, 10, kWhite, fsBold, true, false, false);
    SetLabel4Colours(skin, items::kAppendToUser, QStringLiteral("+"), 0, 14,
                     {0x808080, 0xC0C0C0, 0xFFFFFF, 0x4B4B4B}, fsBold, false, false, false);
    const char* channelNames[3] = {"R:", "G:", "B:"};
    for (std::size_t i = 0; i < 3; ++i)
        SetLabel(skin, items::kChannelCaptions[i], QString::fromLatin1(channelNames[i]), 1, 10,
                 kGrey, 0, true, false, false);

    QWidget* widgets[5] = {picker_ ? picker_->field : nullptr, picker_ ? picker_->bar : nullptr,
                           Edit(0), Edit(1), Edit(2)};
    const std::string_view places[5] = {items::kField, items::kFieldBar, items::kEditPlaces[0],
                                        items::kEditPlaces[1], items::kEditPlaces[2]};
    for (int i = 0; i < 5; ++i)
        placed_[i] = widgets[i] && services_.PlaceControlOnItem(skin, places[i], widgets[i], false,
                                                                kNoColour, kNoColour);
}

// The timer stops first, so no pending preview fires after the skin is gone; the widgets are only
// hidden.
void ColourPickerPart::Detach() {
    if (timer_) timer_->stop();
    if (picker_)
        for (QWidget* w : {static_cast<QWidget*>(picker_->field),
                           static_cast<QWidget*>(picker_->bar), static_cast<QWidget*>(Edit(0)),
                           static_cast<QWidget*>(Edit(1)), static_cast<QWidget*>(Edit(2))})
            if (w) w->hide();
    skin_ = nullptr;
}

// A widget shows only when it was placed on an item and the part is enabled.
void ColourPickerPart::ShowWidgets() {
    if (!picker_) return;
    QWidget* widgets[5] = {picker_->field, picker_->bar, Edit(0), Edit(1), Edit(2)};
    for (int i = 0; i < 5; ++i)
        if (widgets[i]) widgets[i]->setVisible(placed_[i] && enabled_);
}

void ColourPickerPart::ShowColour(bool updateField) {
    TSkin* s = skin_;
    if (!s) return;
    updating_ = true;
    for (int i = 0; i < 3; ++i) {
        const auto k = static_cast<std::size_t>(i);
        const int v = Channel(current_, i);
        SetSliderValue(s, items::kSliders[k], v);
        SetNumber(s, items::kNumberBoxes[k], v, QString());
        // Only a differing text is written, so an edit already showing the value is left
        // untouched.
        if (QLineEdit* edit = Edit(i); edit && edit->text() != QString::number(v))
            edit->setText(QString::number(v));
    }
    updating_ = false;
    // The hex text puts red first, the reverse of ColourValue: current_ 0x0000FF (red 255) gives
    // rgb 0xFF0000 and the text FF0000.
    const unsigned rgb = static_cast<unsigned>(Channel(current_, 0) << 16 |
                                               Channel(current_, 1) << 8 | Channel(current_, 2));
    SetButtonText(s, items::kHexText,
                  QStringLiteral("%1").arg(rgb, 6, 16, QLatin1Char('0')).toUpper());
    SetButtonColour(s, items::kCurrentColour, enabled_ ? current_ : kNoColour, 255, true);
    for (int j = 0; j < 9; ++j) {
        const std::string_view name = items::kUserSwatches[static_cast<std::size_t>(j)];
        SetButtonColour(s, name,
                        enabled_ ? static_cast<SkinColour>(table_.GetUserColour(j)) : kNoColour, 0,
                        true);
    }
    // FieldColour and AppendToUser pass false: either the field already shows the colour or the
    // colour did not change.
    if (updateField && picker_) picker_->SetColour(ToQColor(current_));
}

// Sliders and number boxes also need customMode, while the swatches and the append button follow
// enabled alone. Disabling stops the timer so a pending preview cannot fire.
void ColourPickerPart::SetEnabled(bool enabled) {
    enabled_ = enabled;
    TSkin* s = skin_;
    if (!s) return;
    for (std::size_t i = 0; i < 3; ++i) {
        SetButtonEnabled(s, items::kSliders[i], enabled && customMode);
        SetButtonEnabled(s, items::kNumberBoxes[i], enabled && customMode);
    }
    for (std::string_view swatch : items::kUserSwatches) SetButtonEnabled(s, swatch, enabled);
    SetButtonEnabled(s, items::kAppendToUser, enabled);
    ShowWidgets();
    if (!enabled && timer_) timer_->stop();
}

// A slider or number box click is claimed even with customMode off, so the owner does not handle
// it elsewhere; its value is then ignored.
bool ColourPickerPart::HandleClick(TSkinButton* button) {
    if (!button || !skin_) return false;
    const std::string_view name = button->Name;
    for (int i = 0; i < 3; ++i) {
        const auto k = static_cast<std::size_t>(i);
        if (name == items::kSliders[k]) {
            if (customMode) SetChannel(i, button->SliderValue);
            return true;
        }
        if (name == items::kNumberBoxes[k]) {
            if (customMode) SetChannel(i, button->NumberValue);
            return true;
        }
    }
    if (const int j = SwatchIndex(name); j >= 0) {
        ChooseSwatch(j);
        return true;
    }
    if (name == items::kAppendToUser) {
        AppendToUser();
        return true;
    }
    return false;
}

// A slider or box change is clamped to 0..255 and previewed at once.
void ColourPickerPart::SetChannel(int channel, int value) {
    current_ = WithChannel(current_, channel, std::clamp(value, 0, 255));
    ShowColour(true);
    if (changed_) changed_(true);
}

void ColourPickerPart::ChooseSwatch(int index) {
    // Ctrl+click stores the current colour in the swatch first; that is no change to preview.
    const bool store = IsKeyDown(Qt::Key_Control);
    if (store) table_.SetUserColour(index, static_cast<std::int32_t>(current_));
    // Choosing a swatch makes the append button usable again after AppendToUser found no free
    // entry.
    SetButtonEnabled(skin_, items::kAppendToUser, true);
    current_ = static_cast<ColourValue>(table_.GetUserColour(index)) & 0xFFFFFF;
    ShowColour(true);
    if (changed_) changed_(!store);
}

// Stores current_ in the checked swatch. With none checked, it takes the first empty entry among
// the nine and checks it. With no empty entry, it disables the append button and stores nothing. A
// stored colour is not previewed.
void ColourPickerPart::AppendToUser() {
    int target = -1;
    for (int j = 0; j < 9; ++j)
        if (IsButtonChecked(skin_, items::kUserSwatches[static_cast<std::size_t>(j)])) target = j;
    if (target < 0) {
        for (int j = 0; j < 9 && target < 0; ++j)
            if (table_.entry(j) == UserColourTable::kEmpty) target = j;
        if (target < 0) {
            SetButtonEnabled(skin_, items::kAppendToUser, false);
            return;
        }
        SetButtonChecked(skin_, items::kUserSwatches[static_cast<std::size_t>(target)], true);
    }
    table_.SetUserColour(target, static_cast<std::int32_t>(current_));
    ShowColour(false);
    if (changed_) changed_(false);
}

// Each edit is clamped on its own: edits 300, empty and 12 give red 255, green 0 and blue 12.
ColourValue ColourPickerPart::ColourFromEdits() const {
    ColourValue colour = 0;
    for (int i = 0; i < 3; ++i)
        colour = WithChannel(colour, i, std::clamp(EditNumber(Edit(i)), 0, 255));
    return colour;
}

void ColourPickerPart::EditChanged(QLineEdit* edit) {
    // Only typing in a focused edit counts. The part's own writes arrive with updating_ set, and
    // with customMode off the edits change nothing.
    if (updating_ || !skin_ || !edit || !edit->hasFocus() || !customMode) return;
    int channel = -1;
    for (int i = 0; i < 3; ++i)
        if (Edit(i) == edit) channel = i;
    if (channel < 0) return;
    // The slider and the box follow at once; the devices get the colour once the typing
    // pauses (the preview timer), not once per key.
    current_ = ColourFromEdits();
    const auto k = static_cast<std::size_t>(channel);
    SetSliderValue(skin_, items::kSliders[k], Channel(current_, channel));
    ShowColour(true);
    if (changed_) changed_(false);
    RestartTimer(timer_, true);
}

// Ignored unless customMode and the part are both on, and ignored for the colour already current.
// ShowColour(false) still writes the edits, so TimerFired's re-read yields this same colour.
void ColourPickerPart::FieldColour(const QColor& colour) {
    if (!customMode || !skin_ || !enabled_) return;
    const ColourValue picked = FromQColor(colour);
    if (picked == current_) return;
    current_ = picked;
    ShowColour(false);
    if (changed_) changed_(false);
    RestartTimer(timer_, true);
}

// Ends a burst of typing or dragging: the colour is re-read from the edits and previewed once.
void ColourPickerPart::TimerFired() {
    if (timer_) timer_->stop();
    if (!skin_) return;
    current_ = ColourFromEdits();
    if (changed_) changed_(true);
}

}  // namespace z472::editors
