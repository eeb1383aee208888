// TForm1: the end of the program. The tray's "Exit", a second start's "Destroy" and the
// signals of a logout (SIGTERM) or of Ctrl+C (SIGINT) all end it the same way.
//
// The keyboard's sequences wait for its acknowledgements on the event loop, so a request to
// end can arrive in the middle of one (a SAVE, a live preview, a re-read, an attach) or
// while a dialog or menu runs its own loop. Freeing the devices and pages there would return
// the waiting code into freed objects. So the request is remembered, the dialogs and menus
// are closed, and the end is carried out from the program's own event loop once every
// device is idle: each step of a sequence ends within the keyboard's acknowledgement time,
// so the wait is bounded by the transfer timeouts. Live editing then ends with its resync,
// leaving the keyboard showing its stored profile.
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QThread>
#include <QTimer>
#include <cstdio>
#include <unistd.h>

#include "core/desktop_options.h"
#include "core/file_io.h"
#include "core/light_sync.h"
#include "core/macro_store.h"
#include "core/ui_texts.h"
#include "device/firmware_update.h"
#include "editors/text_entry_dialog.h"
#include "macro/form_setup.h"
#include "emulator/keyboard_emulator.h"
#include "emulator/keyboard_memory.h"
#include "pages/keyboard_pages.h"
#include "platform/single_instance.h"
#include "shell/main_form.h"
#include "shell/tray_icon.h"
#include "skin/skin_popup_menu.h"
#include "ui/message_box.h"
#include "ui/ui_font.h"

namespace z472::shell {

namespace {

// How often a pending end looks again whether the devices have become idle.
constexpr int kEndRetryMs = 20;

// Closes every dialog and popup menu, so their event loops unwind: a message box answers
// Cancel, an editor or a file dialog is cancelled, a menu chooses nothing.
void CloseModalLoops() {
    while (QWidget* popup = QApplication::activePopupWidget()) {
        if (!popup->close()) break;
    }
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<QDialog*>(w); dialog && dialog->isVisible())
            dialog->reject();
    }
}

}  // namespace

void TForm1::ExitClick() {
    CloseKind = 1;
    close();
}

void TForm1::CloseFromInstance(bool deleteUserData) {
    DeleteUserDataOnExit = deleteUserData;
    CloseKind = 1;
    close();
}

void TForm1::EndFromSignal() {
    CloseKind = 1;
    EndProgram();
}

void TForm1::closeEvent(QCloseEvent* event) {
    // FormClose: the keyboard capture never outlives a closed window, and the other windows
    // close with the main one.
    SetKeyboardHook(false);
    if (formHint_ && formHint_->isVisible()) formHint_->reject();
    if (textEditor_ && textEditor_->isVisible()) textEditor_->reject();
    // Without a tray nothing could bring a hidden window back but a second start: the user's
    // close ends the program ("Exit"). The keyboard going away still only hides it.
    if (CloseKind == 0 && !closingForDevice_ && !SystemTrayAvailable()) CloseKind = 1;
    if (CloseKind == 0) {
        hide();
        event->ignore();
        // The devices hear of it once this event has been handled: they re-read the keyboard,
        // which runs the event loop, and a close that came meanwhile (after a show request
        // had shown the window again) would find Qt still counting the window as closing
        // and destroy its native window for good.
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (!registry_ || isVisible() || endRequested_) return;  // shown again, or ending
                for (int i = 0; i < registry_->GetDeviceCount(); ++i)
                    if (auto* d = registry_->GetDevice(i)) d->OnWindowHidden(false);
            },
            Qt::QueuedConnection);
        return;
    }
    // The window stays until the program really ends (EndProgram hides it then).
    event->ignore();
    EndProgram();
}

bool TForm1::CanEndNow() const {
    // A dialog, a menu or a device wait still runs an event loop of its own above the
    // program's: the code it returns into must find everything in place.
    if (QThread::currentThread()->loopLevel() > 1) return false;
    // A flash further down the stack (its restart step clears flashInProgress early).
    if (ShowingWindow || formState_.flashInProgress || device::IsFlashRunning()) return false;
    if (registry_) {
        for (int i = 0; i < registry_->GetDeviceCount(); ++i)
            if (auto* d = registry_->GetDevice(i); d && !d->IsIdle()) return false;
    }
    return true;
}

void TForm1::EndProgram() {
    if (endingNow_ || destroyed_) return;
    endRequested_ = true;
    // A flash that only waits for the keyboard's return stops waiting (it is flashed and
    // verified by then); a flash still writing finishes first (CanEndNow waits for it).
    formState_.RequestEnd();
    SetKeyboardHook(false);
    CloseModalLoops();
    if (!CanEndNow()) {
        if (!endRetry_) {
            endRetry_ = std::make_unique<QTimer>();
            endRetry_->setSingleShot(true);
            endRetry_->setInterval(kEndRetryMs);
            connect(endRetry_.get(), &QTimer::timeout, this, [this] { EndProgram(); });
        }
        if (!endRetry_->isActive()) endRetry_->start();
        return;
    }
    endingNow_ = true;
    if (endRetry_) endRetry_->stop();
    // Each device ends live editing (a preview ends with its resync). This waits on the
    // event loop again; requests to end that come meanwhile find the end under way.
    if (registry_) {
        for (int i = 0; i < registry_->GetDeviceCount(); ++i)
            if (auto* d = registry_->GetDevice(i)) d->OnWindowHidden(true);
    }
    CloseModalLoops();
    hide();
    FormDestroy();
    QApplication::quit();
}

void TForm1::FormDestroy() {
    if (destroyed_) return;
    destroyed_ = true;
    if (uiFont_) uiFont_->ChooseUiFont(true);  // unloads the private font
    formState_.RequestTerminate();
    if (registry_) registry_->StopKeepAliveTimer();
    SetProgramWatch(false, true);
    SetKeyboardHook(false);
    FreeSkin(mainSkin_);
    std::fill(pageTabs_.begin(), pageTabs_.end(), nullptr);
    if (registry_) {
        for (int i = 0; i < registry_->GetDeviceCount(); ++i)
            if (auto* d = registry_->GetDevice(i))
                for (auto& page : d->PageSkins) page.reset();
    }
    // The pages go before the devices they serve (they detach themselves).
    keyboardPages_.reset();
    // The menu look this form installed goes with it.
    ShutdownSkinPopupMenus();
    if (DeleteUserDataOnExit) DeleteUserData();
    if (registry_) registry_->FreeClassDevices();
    if (emulator_) {
        std::string why;
        if (!emulator_->saveMemory(&why))
            std::fprintf(stderr, "brimvale-z472: warning: the emulated keyboard's memory was not kept: %s\n",
                         why.c_str());
    }
    tray_->Hide();
    instance_.reset();
}

void TForm1::DeleteUserData() {
    for (const char* name : {UiTexts::kSettingsFileName, LightSyncState::kFileName,
                             "customDefineColor.txt", MacroStore::kFileName,
                             kDesktopOptionsFileName}) {
        DeleteFile(configFolder_ + name);
        DeleteFile(configFolder_ + name + ".bad");
    }
    if (registry_) {
        for (int i = 0; i < registry_->GetDeviceCount(); ++i)
            if (auto* d = registry_->GetDevice(i)) d->DeleteSettingsFiles();
    }
    if (emulator_) DeleteFile(configFolder_ + emulator::kMemoryImageFileName);
    // Succeeds only when the folder is empty; anything else stays, without a message.
    ::rmdir(configFolder_.c_str());
}



}  // namespace z472::shell
