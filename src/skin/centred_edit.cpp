#include "skin/centred_edit.h"

#include <QFocusEvent>
#include <QPalette>

namespace z472 {

TTntCenterEdit::TTntCenterEdit(QWidget* owner) : QLineEdit(owner) {
    // Centred both ways: horizontally as the edit style asks, vertically so the text sits in
    // the middle of whatever field height the form gives the edit.
    setAlignment(Qt::AlignCenter);
}

void TTntCenterEdit::focusInEvent(QFocusEvent* event) {
    if (autoSelect_) {
        QLineEdit::focusInEvent(event);
        return;
    }
    // A keyboard entry selects everything in a line edit; without auto-select it is handled
    // as any other entry (caret placed, nothing selected).
    QFocusEvent plain(event->type(), Qt::OtherFocusReason);
    QLineEdit::focusInEvent(&plain);
}

void SetEditColours(QLineEdit* edit, SkinColour text, SkinColour background) {
    if (!edit) return;
    QPalette palette = edit->palette();
    if (text != kNoColour) palette.setColor(QPalette::Text, SkinColourToQColor(text));
    if (background != kNoColour) {
        palette.setColor(QPalette::Base, SkinColourToQColor(background));
        palette.setColor(QPalette::Window, SkinColourToQColor(background));
    }
    edit->setPalette(palette);
}

}  // namespace z472
