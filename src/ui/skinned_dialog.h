// What every skinned modal dialog (message box, text editor, profile manager, light sync
// editor) does the same way: its window set-up, the count of open dialogs while it runs, where
// it appears, and the colours of its command buttons.
#pragma once

#include <QRect>
#include <array>

#include "skin/skin_colour.h"

class QDialog;

namespace z472 {
struct TSkin;
class TSkinImage;
}  // namespace z472

namespace z472::ui {

// Normal, hover, pressed and disabled text of a dialog's command buttons (OK, Cancel, ...).
inline constexpr std::array<SkinColour, 4> kDialogButtonColours = {0x808080, 0xC0C0C0, 0xFFFFFF,
                                                                   0x4B4B4B};

// Counts a dialog as open (EnterDialog) for as long as the scope lasts.
class DialogScope {
public:
    DialogScope();
    ~DialogScope();
    DialogScope(const DialogScope&) = delete;
    DialogScope& operator=(const DialogScope&) = delete;
};

// Makes `dialog` modal with white around its picture (white is what the skin treats as
// outside the window's mask) and gives it the picture control its skin draws into, at (0, 0).
TSkinImage* PrepareSkinnedDialog(QDialog* dialog);

// Centres the dialog's skinned window over `over` (the main window where it is now), over the
// screen when `over` is empty (the main window hidden).
void PlaceSkinnedDialog(TSkin* skin, QRect over);

}  // namespace z472::ui
