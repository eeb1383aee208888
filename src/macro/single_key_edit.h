// The single-key edit of the key-combination and key-fire editors: a read-only centred edit
// that shows the name of the key last pressed while it had the focus and keeps that key's
// press word. Its keys come from the keyboard hook (or from the window's own key events where
// the hook was refused), never from typing into it.
#pragma once

#include <cstdint>
#include <string>

class QLineEdit;
class QWidget;

namespace z472::ui {
class MainFormServices;
}

namespace z472::macro {

class SingleKeyEdit {
public:
    // The edit is a child of `window`, created through the services (hidden).
    SingleKeyEdit(ui::MainFormServices& services, QWidget* window);

    QLineEdit* edit() const { return edit_; }
    // Shows `name` and keeps `word` (0: no key).
    void Set(const std::u16string& name, std::uint16_t word);
    std::uint16_t word() const { return word_; }
    std::u16string name() const;
    // Shown and the window's focus widget (the window keeps its focus widget while a keyboard
    // grab makes the toolkit call the window inactive).
    bool WaitsForKey() const;

private:
    QWidget* window_;
    QLineEdit* edit_ = nullptr;
    std::uint16_t word_ = 0;
};

}  // namespace z472::macro
