// The language menu: one item per text list (English, Simplified Chinese, Traditional
// Chinese), each captioned with its own list's language name and tagged with the list's
// index. Choosing an item changes the language: the texts, the UI font, every window's
// texts and the device's page follow at once, and the choice is saved in "config_main.ini".
#pragma once

#include <QMenu>
#include <QString>
#include <functional>

#include "core/ui_texts.h"
#include "ui/ui_font.h"

namespace z472::ui {

// What a change of language asks of the main form.
struct LanguageChangeHooks {
    // ApplyTexts: the tray menu, the key action menu, the profile selector, the main
    // window's items and every device's texts.
    std::function<void()> applyTexts;
    // ShowDevicePage(page) of the main window; called with -1 (the device's current page).
    std::function<void(int page)> showDevicePage;
    // Tells the user that the setting could not be saved (the status caption); the message
    // carries the reason.
    std::function<void(const QString& message)> reportFailure;
};

class LanguageMenu : public QMenu {
    Q_OBJECT
public:
    // Builds the three items and enables the three text lists. `texts` and `font` belong to
    // the main form and outlive the menu.
    LanguageMenu(UiTexts& texts, UiFont& font, LanguageChangeHooks hooks,
                 QWidget* parent = nullptr);

    // The item tagged with `language`, or none.
    QAction* ItemOf(int language) const;

    // The menu's choice. The index already set changes nothing and writes nothing.
    // Otherwise: the setting and the text lists (UiTexts::ChangeLanguage, which also saves
    // the setting), the UI font, ApplyTexts, the device's current page shown again; a
    // failed save is reported through the hooks. False only when the save failed (the new
    // language is in use all the same).
    bool ChangeLanguage(int index);

private:
    UiTexts& texts_;
    UiFont& font_;
    LanguageChangeHooks hooks_;
};

}  // namespace z472::ui
