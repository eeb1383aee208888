// TFormEdit: the small skinned editor that asks for the program a key launches or the text
// it types ("skin_lanuch_program.ini", "skin_send_string.ini"). Modal over the main window;
// the skin is created at each opening and freed when the editor closes.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QDialog>
#include <QPointer>
#include <QString>

#include "skin/skin.h"

class QEvent;
class QFileDialog;
class QKeyEvent;
class QLineEdit;

namespace z472::ui {
class MainFormServices;
}

namespace z472::editors {

// Longest text a launch path or send string holds (UTF-16 units).
inline constexpr int kTextEntryMaxChars = 520;

class TFormEdit : public QDialog {
    Q_OBJECT
public:
    // `skinFolder` ends with '/'; `text` gives UI texts by id.
    TFormEdit(QWidget* mainForm, ui::MainFormServices& services, std::string skinFolder,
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
    bool IsRunning() const { return running_; }

public slots:
    void reject() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SkinClick(TSkin* skin, TSkinButton* button);
    bool EditKeyPress(const QKeyEvent& key);
    void ApplyStyles(const std::u16string& title, const std::u16string& prompt,
                     const std::u16string& note);
    void Browse();

    QWidget* mainForm_;
    ui::MainFormServices& services_;
    std::string skinFolder_;
    std::function<std::u16string(int)> text_;
    SkinPtr skin_;
    TSkinImage* image_ = nullptr;
    QLineEdit* edit_ = nullptr;
    // The text the editor opened with: Escape in the edit brings it back.
    QString openingText_;
    bool running_ = false;
    // While the file dialog is open the editor does not close under it; a close asked for
    // meanwhile closes the file dialog and then the editor.
    QPointer<QFileDialog> fileDialog_;
    bool closeAfterBrowse_ = false;
};

}  // namespace z472::editors
