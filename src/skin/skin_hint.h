// The balloon hint of skin buttons: one for the whole application, a tooltip whose header
// is the hint text in bold. It stays until the mouse handling hides it (the pointer leaves
// the button, presses it, or leaves the window); Qt also hides it on a click or a key.
#pragma once

#include <QPoint>
#include <QString>

class QWidget;

namespace z472 {

// Shows the balloon with `header` on `form`, its corner at `anchor` (form coordinates):
// opening to the right and down from it, or to the right and up (ending at it) when
// openDown is false. Replaces a balloon that is showing.
void ShowBalloonHint(QWidget* form, QPoint anchor, bool openDown, const QString& header);
void HideBalloonHint();
bool IsBalloonHintShowing();
// The header of the balloon that is showing, or empty text.
QString BalloonHintHeader();

}  // namespace z472
