#include "ui/message_box.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QPointer>

#include "ui/main_form_services.h"
#include "ui/skinned_dialog.h"
#include "skin/names/message_names.h"
#include "skin/skin_image.h"
#include "skin/skin_setters.h"
#include "skin/ui_helpers.h"

namespace z472::ui {
namespace {

namespace items = names::message_box;

constexpr SkinColour kWhite = 0xFFFFFF;

// The open box counts as an open dialog for the skins and the keep-alive timer, on every
// way out of ShowMessageBox.

QString Wide(const std::u16string& text) {
    return QString::fromStdU16String(text);
}

}  // namespace

TFormHint::TFormHint(MessageBoxContext context, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), context_(std::move(context)) {
    image1_ = PrepareSkinnedDialog(this);
    HideEditControls(this);
    SetDoubleBuffered(this, true);
}

TFormHint::~TFormHint() {
    FreeSkin(skin_);
}

int TFormHint::ShowMessageBox(const std::string& skinIni, const std::u16string& message,
                              const std::u16string& title, const std::u16string& line2) {
    // One box at a time: a box asked for while one is open (from a timer or a device event
    // handled meanwhile) must not take the open box's skin away.
    if (showing_) return kMessageCancel;
    const DialogScope dialog;

    HideEditControls(this);
    FreeSkin(skin_);
    skin_ = CreateSkin(
        context_.skinFolder, skinIni, this, image1_,
        [this](TSkin* skin, TSkinButton* button) { SkinClick(skin, button); }, 0, 0, 0, 0);
    if (!skin_) return kMessageCancel;

    // Centred over the main window where it is now; over the screen when there is none.
    QRect over = context_.mainWindowRect ? context_.mainWindowRect() : QRect();
    PlaceSkinnedDialog(skin_.get(), over);

    if (context_.uiFontFace)
        SetFontFace(skin_.get(), context_.uiFontFace(), skin_->FontCharset, false);
    ApplyStyles(message, title, line2);
    Repaint(skin_.get(), "", false);

    showing_ = true;
    const QPointer<TFormHint> self(this);
    const int answer = exec();
    if (!self) return kMessageCancel;  // the form went away with the box
    showing_ = false;
    FreeSkin(skin_);
    return answer == kMessageOk ? kMessageOk : kMessageCancel;
}

void TFormHint::ApplyStyles(const std::u16string& message, const std::u16string& title,
                            const std::u16string& line2) {
    auto text = [this](int id) { return context_.text ? Wide(context_.text(id)) : QString(); };
    TSkin* skin = skin_.get();
    const QString shownTitle = title.empty() ? text(kTextWarning) : Wide(title);
    SetLabel(skin, items::kCaptionTitle, shownTitle, 0, 16, kWhite, fsBold, true, false, true);
    SetLabel(skin, items::kCaptionMessage, Wide(message), -1, 12, kWhite, fsBold, true, true, true);
    SetLabel(skin, items::kCaptionMessage1, Wide(line2), 0, 8, kWhite, 0, true, true, true);
    SetLabel4Colours(skin, items::kOk, text(kTextOk), 0, 10, kDialogButtonColours, fsBold, false, false,
                     false);
    SetLabel4Colours(skin, items::kCancel, text(kTextCancel), 0, 10, kDialogButtonColours, fsBold, false,
                     false, false);
}

void TFormHint::SkinClick(TSkin* /*skin*/, TSkinButton* button) {
    if (!button || !showing_) return;
    if (button->Name == items::kOk) {
        done(kMessageOk);
    } else if (button->Name == items::kCancel || button->Name == items::kExit) {
        done(kMessageCancel);
    }
}

void TFormHint::reject() {
    // Escape, a close request of the window system, or closing the form from outside.
    done(kMessageCancel);
}

void TFormHint::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        const TSkinButton* ok = FindButton(skin_.get(), items::kOk);
        if (ok && ok->Visible && EffectivelyEnabled(*ok)) {
            done(kMessageOk);
            return;
        }
    }
    QDialog::keyPressEvent(event);
}

}  // namespace z472::ui
