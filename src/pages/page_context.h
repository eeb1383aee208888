// What the keyboard's pages need of the main window: the form they are built on, its
// services (edits, menus, timers, the colour picker, placement over skin items), the texts,
// the key action menu, the launch/text editor, and the window facts the live colour poll
// depends on. The main window fills it in; tests fill it in with a real form of their own.
#pragma once

#include <functional>
#include <string>

#include <QString>

class QWidget;

namespace z472::ui {
class KeyActionPopupMenu;
class MainFormServices;
}  // namespace z472::ui

namespace z472::editors {
class TFormEdit;
}

namespace z472::macro {
class TFormSetup;
}

namespace z472::pages {

struct PageContext {
    // The main window: parent of the page skins, the keyboard picture and the edits.
    QWidget* form = nullptr;
    ui::MainFormServices* services = nullptr;
    // The UI text by id in the current language.
    std::function<std::u16string(int id)> text;
    // The face of the UI font (the pages' captions and edits use it).
    std::function<QString()> fontFace;
    // The key action menu of the assignment page (owned by the main window).
    ui::KeyActionPopupMenu* keyActionMenu = nullptr;
    // The launch-program and send-string editor.
    editors::TFormEdit* textEditor = nullptr;
    // The macro window (key combinations, fire buttons, macros).
    macro::TFormSetup* macroWindow = nullptr;
    // The keyboard is the device the window shows.
    std::function<bool()> keyboardShown;
    // The main window is visible, not minimised and the foreground window.
    std::function<bool()> windowInFront;

    QString Text(int id) const { return text ? QString::fromStdU16String(text(id)) : QString(); }
};

}  // namespace z472::pages
