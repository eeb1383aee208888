/*
 * Builds the language menu, one action per text list, each tagged with the list's index, and turns
 * a chosen action into a language change. Every action's triggered signal calls ChangeLanguage
 * with its index, which changes and saves the setting through UiTexts, chooses the UI font again
 * and then calls the hooks: texts first, the device page second, a failed save last.
 */
#include "ui/language_menu.h"

#include "ui/menu_caption.h"

#include <QAction>
#include <span>
#include <string>
#include <utility>

namespace z472::ui {

LanguageMenu::LanguageMenu(UiTexts& texts, UiFont& font, LanguageChangeHooks hooks, QWidget* parent)
    : QMenu(parent), texts_(texts), font_(font), hooks_(std::move(hooks)) {
    setObjectName(QStringLiteral("TntPopupMenuLanguage"));
    for (int language = 0; language < kLanguageCount; ++language) {
        // Each item is captioned in its own language, whatever language is shown now.
        std::span<const std::u16string_view> entries = TextListEntries(language);
        // A list too short to hold the language-name entry gives an empty caption instead of
        // reading past its end.
        const std::u16string_view name =
            entries.size() > static_cast<std::size_t>(kTextLanguageName)
                ? entries[kTextLanguageName]
                : std::u16string_view();
        QAction* item = addAction(MenuCaption(name));
        item->setData(language);
        texts_.SetTextListEnabled(language, true);
        connect(item, &QAction::triggered, this, [this, language] { ChangeLanguage(language); });
    }
}

QAction* LanguageMenu::ItemOf(int language) const {
    for (QAction* item : actions()) {
        if (item->data().toInt() == language) return item;
    }
    return nullptr;
}

bool LanguageMenu::ChangeLanguage(int index) {
    // Compared with the setting, so choosing the language already in use writes nothing and counts
    // as saved.
    if (index == texts_.languageSetting()) return true;
    std::string why;
    const bool saved = texts_.ChangeLanguage(index, &why);
    // The font and the texts follow even when the save failed, since the new language is in use
    // either way.
    font_.ChooseUiFont();
    if (hooks_.applyTexts) hooks_.applyTexts();
    // -1 shows the device's current page again with the new texts.
    if (hooks_.showDevicePage) hooks_.showDevicePage(-1);
    if (!saved && hooks_.reportFailure) {
        hooks_.reportFailure(QStringLiteral("The language setting could not be saved: ") +
                             QString::fromStdString(why));
    }
    return saved;
}

}  // namespace z472::ui
