// Centred edit controls: single-line edits whose text is centred, for forms that lay them
// over a painted field of a skin picture (without a frame) so that a number or a name shows
// in the middle of the field. They behave as any single-line edit otherwise: a text longer
// than the control scrolls, the caret follows typing, and input filtering, range clamping
// and reactions to changes are the forms' own (through the usual signals).
//
// TCenterEdit and TTntCenterEdit are the two names the forms use; on this platform every
// edit holds Unicode text, so they differ in name only.
#pragma once

#include <QLineEdit>

#include "skin/skin_colour.h"

namespace z472 {

class TTntCenterEdit : public QLineEdit {
    Q_OBJECT

public:
    // Starts as any single-line edit does (a frame, selecting all of its text when entered
    // with the keyboard), with its text centred; the forms then set what they use.
    explicit TTntCenterEdit(QWidget* owner = nullptr);

    // Select all of the text when the edit is entered with the keyboard (Tab, Backtab, a
    // shortcut). The forms turn it off.
    void setAutoSelect(bool on) { autoSelect_ = on; }
    bool autoSelect() const { return autoSelect_; }

protected:
    void focusInEvent(QFocusEvent* event) override;

private:
    bool autoSelect_ = true;
};

class TCenterEdit : public TTntCenterEdit {
    Q_OBJECT

public:
    explicit TCenterEdit(QWidget* owner = nullptr) : TTntCenterEdit(owner) {}
};

// The text colour and the background of an edit laid over a skin field (the field's fill
// colour, so the edit blends into the picture); kNoColour leaves that colour as it is.
void SetEditColours(QLineEdit* edit, SkinColour text, SkinColour background);

}  // namespace z472
