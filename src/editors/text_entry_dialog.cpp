#include "editors/text_entry_dialog.h"

#include <array>

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QValidator>

#include "ui/main_form_services.h"
#include "ui/skinned_dialog.h"
#include "skin/names/text_editor_names.h"
#include "skin/skin_image.h"
#include "skin/skin_setters.h"
#include "skin/ui_helpers.h"

namespace z472::editors {
namespace {

namespace items = names::text_editor;

constexpr int kResultOk = 1;
constexpr int kResultCancel = 2;
constexpr int kTextOk = 80;
constexpr int kTextCancel = 82;

constexpr SkinColour kWhite = 0xFFFFFF;
constexpr SkinColour kNoteColour = 0xC0C0C0;

// The program files a key can launch. Linux programs rarely end in ".exe", so every file is
// offered too, and that is the choice the dialog opens with.
const QString kExeFilter = QStringLiteral("EXE (*.exe)");
const QString kAllFilesFilter = QStringLiteral("All files (*)");

// The open editor counts as an open dialog on every way out of RunTextEntry.
using ui::DialogScope;

// The edit's length limit counts UTF-16 units and cuts a character outside the Basic
// Multilingual Plane in half when the limit falls between its two units (a paste or an
// insertion in the middle of the text). Such a half is no character at all; it goes.
class WholeCharactersValidator : public QValidator {
public:
    using QValidator::QValidator;

    State validate(QString& input, int& pos) const override {
        for (qsizetype i = 0; i < input.size();) {
            if (input[i].isHighSurrogate() && i + 1 < input.size() &&
                input[i + 1].isLowSurrogate()) {
                i += 2;
            } else if (input[i].isSurrogate()) {
                input.remove(i, 1);
                if (pos > i) --pos;
            } else {
                ++i;
            }
        }
        return Acceptable;
    }
};

// At most kTextEntryMaxChars units, never ending in the first half of a pair.
QString CutToLimit(QString text) {
    if (text.size() <= kTextEntryMaxChars) return text;
    qsizetype keep = kTextEntryMaxChars;
    if (text[keep - 1].isHighSurrogate()) --keep;
    text.truncate(keep);
    return text;
}

QString Wide(const std::u16string& text) {
    return QString::fromStdU16String(text);
}

}  // namespace

TFormEdit::TFormEdit(QWidget* mainForm, ui::MainFormServices& services, std::string skinFolder,
                     std::function<std::u16string(int id)> text)
    : QDialog(mainForm, Qt::Dialog | Qt::FramelessWindowHint),
      mainForm_(mainForm),
      services_(services),
      skinFolder_(std::move(skinFolder)),
      text_(std::move(text)) {
    image_ = ui::PrepareSkinnedDialog(this);
    image_->installEventFilter(this);
    services_.CreateTextEdit(edit_, false, this, {}, {}, kTextEntryMaxChars);
    if (edit_) {
        edit_->setValidator(new WholeCharactersValidator(edit_));
        edit_->installEventFilter(this);
    }
    ui::HideEditControls(this);
    SetDoubleBuffered(this, true);
}

TFormEdit::~TFormEdit() {
    FreeSkin(skin_);
}

int TFormEdit::RunTextEntry(const std::string& skinFile, const std::u16string& text,
                            const std::u16string& title, const std::u16string& prompt,
                            const std::u16string& note) {
    // One editor at a time: a second call (from a timer or a device event handled while the
    // editor waits) must not take the open editor's skin and text away.
    if (running_ || !edit_) return kResultCancel;
    const DialogScope dialog;

    ui::HideEditControls(this);
    FreeSkin(skin_);
    skin_ = CreateSkin(
        skinFolder_, skinFile, this, image_,
        [this](TSkin* skin, TSkinButton* button) { SkinClick(skin, button); }, 0, 0);
    if (!skin_) return kResultCancel;

    // Centred over the main window where it is now; over the screen when that is hidden.
    QRect over = mainForm_ && mainForm_->isVisible() ? mainForm_->geometry() : QRect();
    ui::PlaceSkinnedDialog(skin_.get(), over);
    if (mainForm_) SetFontFace(skin_.get(), mainForm_->font().family(), skin_->FontCharset, false);
    ApplyStyles(title, prompt, note);

    openingText_ = CutToLimit(Wide(text));
    edit_->setText(openingText_);
    services_.PlaceControlOnItem(skin_.get(), items::kEdit, edit_, true, kNoColour, kNoColour);
    // The editor is not shown yet, so it cannot take the focus now; the edit is its focus
    // when it comes up.
    edit_->setFocus(Qt::OtherFocusReason);
    Repaint(skin_.get(), "", false);

    running_ = true;
    closeAfterBrowse_ = false;
    const QPointer<TFormEdit> self(this);
    const int result = exec();
    if (!self) return kResultCancel;  // the editor went away with the main form
    running_ = false;
    FreeSkin(skin_);
    return result == kResultOk ? kResultOk : kResultCancel;
}

std::u16string TFormEdit::EnteredText() const {
    return edit_ ? CutToLimit(edit_->text()).toStdU16String() : std::u16string();
}

void TFormEdit::ApplyStyles(const std::u16string& title, const std::u16string& prompt,
                            const std::u16string& note) {
    auto text = [this](int id) { return text_ ? Wide(text_(id)) : QString(); };
    TSkin* skin = skin_.get();
    SetLabel(skin, items::kCaptionTitle, Wide(title), 0, 16, kWhite, fsBold, true, false, true);
    SetLabel(skin, items::kHintCaption, Wide(prompt), -1, 12, kWhite, fsBold, true, false, true);
    SetLabel(skin, items::kHint1Caption, Wide(note), -1, 8, kNoteColour, 0, true, true, true);
    SetLabel4Colours(skin, items::kOk, text(kTextOk), 0, 10, ui::kDialogButtonColours, fsBold, false, false,
                     false);
    SetLabel4Colours(skin, items::kCancel, text(kTextCancel), 0, 10, ui::kDialogButtonColours, fsBold, false,
                     false, false);
}

void TFormEdit::SkinClick(TSkin* /*skin*/, TSkinButton* button) {
    if (!button || !running_) return;
    if (button->Name == items::kOk) {
        done(kResultOk);
    } else if (button->Name == items::kCancel || button->Name == items::kExit) {
        done(kResultCancel);
    } else if (button->Name == items::kBrowser) {
        Browse();
    }
}

bool TFormEdit::EditKeyPress(const QKeyEvent& key) {
    switch (key.key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Enter keeps what was typed; it neither closes the editor nor answers for OK.
            return true;
        case Qt::Key_Escape:
            // Escape takes back what was typed since the editor opened, and stays open.
            edit_->setText(openingText_);
            return true;
        default:
            return false;
    }
}

void TFormEdit::Browse() {
    if (fileDialog_) return;
    QFileDialog dialog(this);
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters({kExeFilter, kAllFilesFilter});
    dialog.selectNameFilter(kAllFilesFilter);
    // Where the edit's path points: the file itself, or its folder when the file is not
    // there (any more); the home folder when the edit holds nothing usable.
    const QString current = edit_->text().trimmed();
    const QFileInfo info(current);
    if (!current.isEmpty() && info.isDir()) {
        dialog.setDirectory(info.absoluteFilePath());
    } else if (!current.isEmpty() && info.absoluteDir().exists()) {
        dialog.setDirectory(info.absolutePath());
        if (info.isFile()) dialog.selectFile(info.absoluteFilePath());
    } else {
        dialog.setDirectory(QDir::homePath());
    }

    fileDialog_ = &dialog;
    const QPointer<TFormEdit> self(this);
    EnterDialog();
    const bool accepted = dialog.exec() == QDialog::Accepted;
    LeaveDialog();
    if (!self) return;
    fileDialog_ = nullptr;
    if (closeAfterBrowse_) {
        closeAfterBrowse_ = false;
        done(kResultCancel);
        return;
    }
    // Not every window manager gives the keyboard back to the editor when the file dialog
    // goes; the edit is where the user continues.
    activateWindow();
    edit_->setFocus(Qt::OtherFocusReason);
    if (!accepted || dialog.selectedFiles().isEmpty()) return;
    const QString chosen = QFileInfo(dialog.selectedFiles().first()).absoluteFilePath();
    // A path longer than the key can hold would launch something else once cut: the edit
    // keeps what it had.
    if (chosen.size() > kTextEntryMaxChars) {
        QApplication::beep();
        return;
    }
    edit_->setText(chosen);
}

void TFormEdit::reject() {
    // Escape outside the edit, the window manager's close, or a close from outside.
    if (fileDialog_) {
        closeAfterBrowse_ = true;
        fileDialog_->reject();
        return;
    }
    done(kResultCancel);
}

bool TFormEdit::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edit_ && event->type() == QEvent::KeyPress && running_)
        return EditKeyPress(*static_cast<QKeyEvent*>(event));
    // A right click beside the edit acts as Escape in it; a left click keeps the typed text,
    // which is what it does anyway.
    if (watched == image_ && running_ && event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::RightButton && edit_->isVisible())
        edit_->setText(openingText_);
    return QDialog::eventFilter(watched, event);
}

}  // namespace z472::editors
