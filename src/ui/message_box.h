// The message and hint box: the one skinned modal box in which the program asks its
// questions and gives its notices after start-up. The caller picks the skin, which decides
// the look and the buttons ("skin_message.ini": OK and Cancel; "skin_message_hint.ini": OK
// only); the box shows a title, a message and a small second line, centred over the main
// window wherever that window is now, and answers which button closed it.
#pragma once

#include <functional>
#include <string>

#include <QDialog>
#include <QRect>
#include <QString>

#include "skin/skin.h"

class QKeyEvent;

namespace z472 {
class TSkinImage;
}

namespace z472::ui {

// The answers of the box.
inline constexpr int kMessageOk = 1;
inline constexpr int kMessageCancel = 2;

struct MessageBoxContext {
    std::string skinFolder;                      // with a trailing '/'
    std::function<std::u16string(int id)> text;  // the UI text by id
    std::function<QRect()> mainWindowRect;       // the main window's screen rectangle now
    std::function<QString()> uiFontFace;         // the UI font's face; empty: the skin's
};

// The box's form: borderless, shaped by its skin's mask (white is outside the window), one
// image control the skin draws into. Created once and reused; the skin exists only while a
// box is shown (and is freed with the form).
class TFormHint : public QDialog {
    Q_OBJECT

public:
    // UI text ids the box uses.
    static constexpr int kTextOk = 80;
    static constexpr int kTextCancel = 82;
    static constexpr int kTextWarning = 136;  // the title when the caller gives none

    explicit TFormHint(MessageBoxContext context, QWidget* parent = nullptr);
    ~TFormHint() override;
    TFormHint(const TFormHint&) = delete;
    TFormHint& operator=(const TFormHint&) = delete;

    // Shows the box modally and returns kMessageOk for "Ok", kMessageCancel for "Cancel",
    // "Exit", Escape or any other way of closing it. Enter answers as "Ok" does when the
    // skin offers it. An empty title shows UI text 136 ("Warning!"). A skin that cannot be
    // loaded returns kMessageCancel at once without showing anything, and so does a call
    // made while a box is already open (one box at a time).
    int ShowMessageBox(const std::string& skinIni, const std::u16string& message,
                       const std::u16string& title, const std::u16string& line2);

    TSkinImage* Image1() const { return image1_; }
    // The skin of the box being shown; null while no box is open.
    TSkin* Skin() const { return skin_.get(); }
    bool IsShowingBox() const { return showing_; }

public slots:
    void reject() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void SkinClick(TSkin* skin, TSkinButton* button);
    void ApplyStyles(const std::u16string& message, const std::u16string& title,
                     const std::u16string& line2);

    MessageBoxContext context_;
    TSkinImage* image1_ = nullptr;
    SkinPtr skin_;
    bool showing_ = false;
};

}  // namespace z472::ui
