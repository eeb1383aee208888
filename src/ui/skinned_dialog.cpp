/*
 * Shared set-up for skinned modal dialogs. DialogScope keeps EnterDialog and LeaveDialog paired on
 * every exit. PrepareSkinnedDialog gives the dialog a white window palette and a child TSkinImage
 * at the origin. PlaceSkinnedDialog hands a target rectangle to PlaceForm.
 */
#include "ui/skinned_dialog.h"

#include <QDialog>
#include <QGuiApplication>
#include <QPalette>
#include <QScreen>

#include "skin/skin.h"
#include "skin/skin_image.h"
#include "skin/ui_helpers.h"

namespace z472::ui {

DialogScope::DialogScope() { EnterDialog(); }
DialogScope::~DialogScope() { LeaveDialog(); }

TSkinImage* PrepareSkinnedDialog(QDialog* dialog) {
    dialog->setModal(true);
    QPalette palette = dialog->palette();
    palette.setColor(QPalette::Window, Qt::white);
    dialog->setPalette(palette);
    auto* image = new TSkinImage(dialog);
    image->move(0, 0);
    return image;
}

void PlaceSkinnedDialog(TSkin* skin, QRect over) {
    // An empty rectangle falls back to the primary screen's available area, or to 1024x768 when Qt
    // reports no screen.
    if (over.isEmpty()) {
        const QScreen* screen = QGuiApplication::primaryScreen();
        over = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    }
    PlaceForm(skin, over.left(), over.top(), over.left() + over.width(),
              over.top() + over.height(), true, 0xFFFFFF);
}

}  // namespace z472::ui
