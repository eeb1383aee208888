// The main form's notes on its status line: a keyboard this user may not open (with the
// command that fixes it), in a Wayland session the backend of each desktop service, and a
// desktop without a system tray (closing the window then ends the program).
#include <QLabel>
#include <QSystemTrayIcon>
#include <algorithm>
#include <cstdio>

#include "device/keyboard_protocol.h"
#include "platform/device_access_hint.h"
#include "shell/main_form.h"
#include "shell/tray_icon.h"

namespace z472::shell {

namespace {

// The keyboard's configuration interface, by its ids (what the keyboard object claims).
bool IsKeyboard(const hid::HidDevice& device) {
    const hid::HidAttributes a = device.attributes();
    const hid::HidCaps caps = device.caps();
    return a.vendorId == device::kKeyboardVendorId && a.productId == device::kKeyboardProductId &&
           caps.usagePage == device::kKeyboardUsagePage && caps.usage == device::kKeyboardUsage;
}

// The hint's place: the page area, where the keyboard's pages would be.
constexpr int kHintMargin = 40;
constexpr int kHintHeight = 220;

}  // namespace

bool TForm1::SystemTrayAvailable() {
    return QSystemTrayIcon::isSystemTrayAvailable();
}

QString TForm1::StatusNote() const {
    if (!accessHint_.isEmpty()) return QStringLiteral("No access to the keyboard: see above");
    // In a Wayland session several services work only in part, so the line names the
    // backend of each (the no-tray case is among them: "tray: none").
    if (desktopBackends_.session().wayland())
        return QString::fromStdString(desktopBackends_.StatusLine());
    if (!SystemTrayAvailable())
        return QStringLiteral("No system tray: closing this window ends the program");
    return {};
}

void TForm1::RefreshAccessHint() {
    if (!registry_ || formState_.IsTerminating()) return;
    QString hint;
    if (!registry_->AnyDeviceAvailable(false)) {
        for (const auto& d : controller_.devices()) {
            if (!d || !d->isPluggedIn() || d->isCheckedOut() || !d->accessDenied() ||
                !IsKeyboard(*d))
                continue;
            hint = QString::fromStdString(DeviceAccessHint(
                d->location().toStdString(), DeviceAccessFixCommand(options_.programFolder)));
            break;
        }
    }
    if (hint == accessHint_) return;
    accessHint_ = hint;
    tray_->SetNote(hint);
    if (!hint.isEmpty()) std::fprintf(stderr, "brimvale-z472: %s\n", qPrintable(hint));

    if (!accessHintLabel_) {
        accessHintLabel_ = new QLabel(this);
        accessHintLabel_->setWordWrap(true);
        accessHintLabel_->setAlignment(Qt::AlignCenter);
        // The command can be selected and copied.
        accessHintLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
        accessHintLabel_->setStyleSheet(
            QStringLiteral("QLabel { color: #FFFF00; background: transparent; font-size: 16px; "
                           "font-weight: bold; }"));
    }
    accessHintLabel_->setText(hint);
    accessHintLabel_->setGeometry(pagePosLeft_ + kHintMargin, pagePosTop_ + kHintMargin,
                                  std::max(200, width() - 2 * (pagePosLeft_ + kHintMargin)),
                                  kHintHeight);
    accessHintLabel_->setVisible(!hint.isEmpty());
    accessHintLabel_->raise();
    RefreshDeviceCaptions();
    // The window says it where the program would otherwise only show a tray icon for "no
    // keyboard" (and nothing at all without a tray); "Hide" keeps it closed.
    if (!hint.isEmpty() && !options_.switches.hide && !isVisible() && !endRequested_) {
        show();
        raise();
        activateWindow();
    }
}

}  // namespace z472::shell
