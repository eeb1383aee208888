// TForm1: the program's own messages. The keyboard's host actions (launch a program, type a
// text), the profile switch the program watch asks for, the restart of the devices' polling
// while the window is dragged, and the language of the window.
#include <QGuiApplication>

#include "core/utf16.h"
#include "device/class_device.h"
#include "platform/program_launcher.h"
#include "platform/program_watch.h"
#include "platform/text_typer.h"
#include "ui/key_action_menu.h"
#include "ui/language_menu.h"
#include "shell/main_form.h"
#include "ui/ui_font.h"
#include "shell/tray_icon.h"
#include "skin/skin.h"

namespace z472::shell {

using namespace z472::ui;

namespace {

constexpr int kTextConfiguration = 5;
constexpr int kTextExit = 6;
constexpr int kTextCheckUpdate = 214;

// Host action codes the computer has nothing to do for (profile cycle, open driver, ...):
// the keyboard handles them itself.
bool IsKeyboardOwnAction(unsigned code) { return code >= 0xF0 && code <= 0xF3; }

}  // namespace

// ---- Program watch and profile switch ------------------------------------------------------

void TForm1::ProgramStarted(const QString& path) {
    if (path.size() < 2 || !registry_) return;
    const std::u16string exe = path.toStdU16String();
    for (int i = 0; i < registry_->GetDeviceCount(); ++i) {
        device::TClassDevice* d = registry_->GetDevice(i);
        if (!d) continue;
        for (int j = 0; j < 5; ++j) {
            if (d->MatchProfileProgram(j, exe) < 0) continue;
            // Posted, as the window message was: the switch runs from the event loop. Several
            // matches post several switches; the last one wins.
            const quint32 wParam = static_cast<quint32>(j + 256 * i);
            QMetaObject::invokeMethod(this, [this, wParam] { ProfileSwitch(wParam); },
                                      Qt::QueuedConnection);
        }
    }
}

void TForm1::ProfileSwitch(quint32 wParam) {
    const int profile = static_cast<int>(wParam & 0xFF);
    const int deviceIndex = static_cast<int>((wParam >> 8) & 0xFF);
    if (!registry_ || deviceIndex >= registry_->DeviceCount || profile >= 5) return;
    device::TClassDevice* d = registry_->GetDevice(deviceIndex);
    if (!d) return;
    d->ShowProfile(profile);
    RefreshProfileSelector();
    d->WriteShownProfile(false);
    registry_->KeepAliveDevices(deviceIndex);
}

// ---- Host actions ----------------------------------------------------------------------------

void TForm1::HostAction(quint32 wParam) {
    const unsigned code = wParam & 0xFF;
    const int deviceIndex = static_cast<int>((wParam >> 8) & 0xFF);
    if (!registry_ || deviceIndex >= registry_->DeviceCount || !(code & 0x80) ||
        IsKeyboardOwnAction(code))
        return;
    device::TClassDevice* d = registry_->GetDevice(deviceIndex);
    if (!d) return;
    const int slot = static_cast<int>(code & 0x3F);
    const int profile = d->ActiveProfile;
    std::string why;
    if (code & 0x40) {
        const std::optional<std::u16string> text = d->GetSendString(slot, nullptr, profile);
        if (!text || text->empty()) return;
        // The characters go to the window that has the keyboard focus, whichever program
        // it belongs to, as the user would type them.
        const bool ok = typer_ && typer_->typeText(*text, &why);
        lastHostAction_ = ok ? "typed " + std::to_string(text->size()) + " characters" : why;
        emit hostActionDone(QStringLiteral("type"), ok ? QString() : QString::fromStdString(why));
    } else {
        const std::optional<std::u16string> path = d->GetLaunchProgram(slot, nullptr, profile);
        if (!path || path->empty()) return;
        const bool ok = launcher_ && launcher_->launch(*path, &why);
        lastHostAction_ = ok ? "launched " + Utf16ToUtf8(*path) : why;
        emit hostActionDone(QStringLiteral("launch"), ok ? QString() : QString::fromStdString(why));
    }
    if (!why.empty()) std::fprintf(stderr, "brimvale-z472: %s\n", why.c_str());
}

// ---- Restart polling --------------------------------------------------------------------------

void TForm1::SkinRestartPolling() {
    if (!registry_) return;
    for (int i = 0; i < registry_->GetDeviceCount(); ++i)
        if (auto* d = registry_->GetDevice(i)) d->RestartPolling();
}

// ---- Languages -------------------------------------------------------------------------------

void TForm1::ApplyTexts() {
    tray_->SetTexts(Text(kTextConfiguration), Text(kTextCheckUpdate), Text(kTextExit));
    keyActionMenu_->ApplyTexts([this](int id) { return texts_->GetText(id); });
    RefreshProfileSelector();
    ApplyMainWindowTexts();
    RefreshDeviceCaptions();
    RefreshUpdateTool();
    for (int i = 0; i < registry_->GetDeviceCount(); ++i)
        if (auto* d = registry_->GetDevice(i)) d->ApplyLanguage();
}

void TForm1::ChangeLanguage(int index) { languageMenu_->ChangeLanguage(index); }

void TForm1::ChooseUiFont() { uiFont_->ChooseUiFont(formState_.IsTerminating()); }

QString TForm1::UiFontName() const { return uiFont_->UiFontName(); }

int TForm1::UiCharset() const { return uiFont_->UiCharset(); }

}  // namespace z472::shell
