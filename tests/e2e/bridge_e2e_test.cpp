// Plugging and unplugging over the HID bridge: the program listens on a socket, the emulated
// keyboard plugs in through a bridge client as z472-emulator does. The window and the tray
// follow the keyboard.
#include <QSystemTrayIcon>
#include <memory>

#include "e2e_form.h"
#include "emulator/keyboard_emulator.h"
#include "hid/bridge_client.h"
#include "shell/tray_icon.h"
// Its own connection to the X server; no Xlib header comes with it.
#include "e2e_x11.h"

namespace z472::e2e {
namespace {

class BridgeE2eTest : public FormTest {};

TEST_F(BridgeE2eTest, UnpluggingHidesTheWindowAndPluggingInRestoresThePluggedTray) {
    shell::ShellOptions options = Options({});
    options.hidBridge = config_.file("bridge.sock");
    auto form = StartWith(options);
    shell::ShellTray& tray = form->Tray();
    int trayClicks = 0;
    QObject::connect(tray.Icon(), &QSystemTrayIcon::activated, [&] { ++trayClicks; });

    // Until the keyboard comes only the tray icon shows, in its unplugged look.
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(tray.Icon()->isVisible());
    EXPECT_TRUE(tray.IsUnpluggedLookShown());
    EXPECT_FALSE(tray.ConfigEnabled());

    emulator::KeyboardEmulator keyboard;  // memory not kept, answers at once
    const QString socket = QString::fromStdString(options.hidBridge);
    auto plugIn = [&] {
        auto client = std::make_unique<hid::BridgeClient>(keyboard);
        QString why;
        EXPECT_TRUE(client->connectTo(socket, &why)) << why.toStdString();
        return client;
    };

    // The first arrival opens the window.
    auto client = plugIn();
    ASSERT_TRUE(WaitUntil([&] { return ShownWithData(*form); }));
    EXPECT_FALSE(tray.IsUnpluggedLookShown());
    EXPECT_TRUE(tray.ConfigEnabled());
    EXPECT_EQ(CaptionOf(*form, "HW Version"), "FW: 0.05");
    XSession x;
    const unsigned long window = form->winId();
    ASSERT_TRUE(WaitUntil([&] { return x.isViewable(window); }));

    // Unplugged: the window goes, the tray shows the unplugged look, "Configuration" greys.
    client->disconnectFromBridge();
    ASSERT_TRUE(WaitUntil([&] {
        return !form->isVisible() && tray.IsUnpluggedLookShown() && !tray.ConfigEnabled();
    }));
    EXPECT_TRUE(WaitUntil([&] { return !x.isViewable(window); }));

    // A click on the tray icon does nothing while no keyboard is there.
    const QRect icon = tray.Icon()->geometry();
    ASSERT_FALSE(icon.isEmpty()) << "the tray icon is not embedded in the tray";
    x.click(icon.center().x(), icon.center().y());
    ASSERT_TRUE(WaitUntil([&] { return trayClicks >= 1; }));
    FlushEvents();
    EXPECT_FALSE(form->isVisible());

    // Plugged in again: the plugged look and "Configuration" come back. Only the first
    // arrival opens the window; now the user opens it from the tray.
    client.reset();  // the old connection lets go of the keyboard before the new one takes it
    client = plugIn();
    ASSERT_TRUE(WaitUntil([&] {
        return Keyboard(*form).DataLoaded && !tray.IsUnpluggedLookShown() && tray.ConfigEnabled();
    }));
    FlushEvents();
    EXPECT_FALSE(form->isVisible());
    x.click(icon.center().x(), icon.center().y());
    EXPECT_TRUE(WaitUntil([&] { return form->isVisible() && x.isViewable(window); }));
    EXPECT_EQ(CaptionOf(*form, "HW Version"), "FW: 0.05");
}

}  // namespace
}  // namespace z472::e2e
