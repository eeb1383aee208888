// TForm1: the update window's place in the main form: it is created with the form, counts
// the pending updates after every device change, opens from "Update Tool" and "Update
// Button", and checks for a newer program version at start (when the build has an update
// key and a server is set) and from the tray's "Check for online updates".
#include <QDateTime>

#include "core/ui_texts.h"
#include "core/update_manifest.h"
#include "shell/main_form.h"
#include "shell/tray_icon.h"
#include "ui/main_form_services.h"
#include "ui/message_box.h"
#include "ui/ui_font.h"
#include "update/update_form.h"
#include "update/update_settings.h"

namespace z472::shell {

void TForm1::CreateUpdateForm() {
    update::UpdateFormContext context;
    context.mainForm = this;
    context.services = services_.get();
    context.registry = registry_.get();
    context.formState = &formState_;
    context.skinFolder = skinFolder_;
    context.dataFolder = configFolder_;
    context.text = [this](int id) { return texts_->GetText(id); };
    context.languageCode = [this] { return texts_->LanguageCode(false); };
    context.setPendingUpdateCount = [this](int count) { SetPendingUpdateCount(count); };
    context.programWatch = [this](bool active) { SetProgramWatch(active, false); };
    context.uiFontFace = [this] { return UiFontName(); };
    context.messageBox = [this](const std::string& skin, const std::u16string& message,
                                const std::u16string& title, const std::u16string& line2) {
        return formHint_->ShowMessageBox(skin, message, title, line2);
    };
    context.online.publicKey = update::BuiltInUpdateKey();
    context.online.serverBase = update::UpdateServerSetting(configFolder_);
    context.online.beta = options_.switches.beta;
    context.online.current =
        ParseProgramVersion(ProgramVersion().toStdString()).value_or(z472::ProgramVersion{});
    context.online.now = [] { return QDateTime::currentSecsSinceEpoch(); };
    updateForm_ = new update::TFormUpdate(std::move(context));
}

update::TFormUpdate* TForm1::UpdateForm() const {
    return updateForm_.data();
}

void TForm1::CheckForUpdates() {
    if (updateForm_)
        updateForm_->CheckForUpdates();
    else
        SetPendingUpdateCount(0);
}

int TForm1::OpenUpdateDialog(bool autoInternal) {
    if (!updateForm_) return update::TFormUpdate::kResultCancel;
    updateForm_->setFont(font());
    return updateForm_->ShowUpdateDialog(false, autoInternal);
}

void TForm1::CheckUpdateClick() {
    if (!updateForm_) return;
    updateForm_->CheckNewVersion();
    updateForm_->CheckForUpdates();
}

}  // namespace z472::shell
