// TFormEdit: the small skinned editor that asks for the program a key launches or the text
// it types ("skin_lanuch_program.ini", "skin_send_string.ini"). Modal over the main window;
// the skin is created at each opening and freed when the editor closes.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QDialog>
#include <QString>

#include "skin/skin.h"

class QLineEdit;

namespace z472::shell {
class MainFormServices;
}

namespace z472::editors {

// Longest text a launch path or send string holds (UTF-16 units).
inline constexpr int kTextEntryMaxChars = 520;

class TFormEdit : public QDialog {
    Q_OBJECT
public:
    // `skinFolder` ends with '/'; `text` gives UI texts by id.
    TFormEdit(QWidget* mainForm, shell::MainFormServices& services, std::string skinFolder,
              std::function<std::u16string(int id)> text);
    ~TFormEdit() override;

    // Shows the editor with `skinFile` over the main window: the title, the prompt and the
    // note as its captions, the edit holding `text`. Returns 1 (OK) or 2 (Cancel, Exit,
    // Escape, or a skin that cannot be loaded); the caller then reads EnteredText().
    int RunTextEntry(const std::string& skinFile, const std::u16string& text,
                     const std::u16string& title, const std::u16string& prompt,
                     const std::u16string& note);
    // The edit's text after the editor closed.
    std::u16string EnteredText() const;

    // For tests: the editor's edit and skin while it runs.
    QLineEdit* Edit() const { return edit_; }
    TSkin* Skin() const { return skin_.get(); }

private:
    QWidget* mainForm_;
    shell::MainFormServices& services_;
    std::string skinFolder_;
    std::function<std::u16string(int)> text_;
    SkinPtr skin_;
    QLineEdit* edit_ = nullptr;
};

}  // namespace z472::editors
