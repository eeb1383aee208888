#include "macro/single_key_edit.h"

#include <QLineEdit>
#include <QString>

#include "ui/main_form_services.h"

namespace z472::macro {

SingleKeyEdit::SingleKeyEdit(ui::MainFormServices& services, QWidget* window) : window_(window) {
    services.CreateCentredEdit(edit_, true, window, {}, {}, 0);
    // Read-only edits take no focus from a click by default in some styles; this one must,
    // since the focus is what makes it take keys.
    if (edit_) edit_->setFocusPolicy(Qt::StrongFocus);
}

void SingleKeyEdit::Set(const std::u16string& name, std::uint16_t word) {
    word_ = word;
    if (edit_) edit_->setText(QString::fromStdU16String(name));
}

std::u16string SingleKeyEdit::name() const {
    return edit_ ? edit_->text().toStdU16String() : std::u16string();
}

bool SingleKeyEdit::WaitsForKey() const {
    return edit_ && edit_->isVisible() && window_->focusWidget() == edit_;
}

}  // namespace z472::macro
