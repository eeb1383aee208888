// The update window opened from the main window on the emulated keyboard (offscreen): which
// keyboards are offered, the list page's rows and buttons, the progress page on its own with
// "Borwse", the automatic built-in flash (asked after 100 ms; declining closes), a full flash
// through the window with the keyboard coming back at its new version, in process and over
// the bridge, and the main window and the tray held while it runs.
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "../core/test_util.h"
#include "../shell/shell_test_util.h"
#include "core/firmware_name.h"
#include "core/synthetic_firmware.h"
#include "device/class_device_4172.h"
#include "device/firmware_update.h"
#include "emulator/keyboard_emulator.h"
#include "hid/bridge_client.h"
#include "shell/main_form.h"
#include "shell/tray_icon.h"
#include "skin/names/main_names.h"
#include "skin/names/update_names.h"
#include "skin/skin.h"
#include "skin/skin_button.h"
#include "skin/skin_setters.h"
#include "ui/message_box.h"
#include "update/update_form.h"

namespace z472::update {
namespace {

using test::TempDir;
using test::WaitFor;
namespace items = names::update;

// kStartWaitMs bounds each wait for loaded keyboard data, at start and after each re-attach;
// kFlashWaitMs bounds a whole flash through the window.
constexpr int kStartWaitMs = 10000;
constexpr int kFlashWaitMs = 60000;

// Uses the main window's own update window, opened by clicking the main window's items, with the
// keyboard either emulated in process or attached over a bridge socket.
class UpdateWindowTest : public ::testing::Test {
protected:
    // With no bridge the shell starts with --emulate and the helper waits until the keyboard's
    // data is loaded; with a bridge socket no keyboard exists yet, so the test plugs one in and
    // waits itself.
    void Start(const std::string& hidBridge = {}) {
        ::setenv("XDG_RUNTIME_DIR",
                 runtime_.folder().substr(0, runtime_.folder().size() - 1).c_str(), 1);
        ::setenv("XDG_CURRENT_DESKTOP", "X-Test", 1);
        shell::ShellOptions options = shell::ParseShellOptions(
            hidBridge.empty() ? std::vector<std::string>{"--emulate"} : std::vector<std::string>{});
        options.hidBridge = hidBridge;
        options.configDir = config_.folder();
        options.skinFolder = Z472_BUILT_SKINS;
        form_ = std::make_unique<shell::TForm1>(options);
        ASSERT_EQ(form_->StartResultCode(), shell::TForm1::StartResult::Running)
            << form_->StartFailure();
        form_->PostCreateInit();
        if (hidBridge.empty()) {
            ASSERT_TRUE(
                WaitFor([&] { return form_->isVisible() && kb().DataLoaded; }, kStartWaitMs));
        }
    }

    device::TClassDevice4172& kb() { return *form_->Registry()->GetKeyboard(); }
    // The main window's own update window, the one its items open; the online tests build a
    // separate one instead.
    TFormUpdate& window() { return *form_->UpdateForm(); }

    // The program as if built with `fw` as its firmware image.
    void BuildInImage(const SyntheticFirmware& fw) {
        builtIn_ = fw.bytes();
        kb().FirmwareFileName = fw.fileName;
        kb().FirmwareFileVersion = HeaderVersion(fw);
        kb().EmbeddedImage = builtIn_.data();
        kb().EmbeddedImageLength = static_cast<std::uint32_t>(builtIn_.size());
    }
    // Returns whatever version the parser reads from the file name; the sum it reads is dropped.
    static int HeaderVersion(const SyntheticFirmware& fw) {
        int version = -1, sum = -1;
        ParseFirmwareFileName(fw.fileName, version, sum);
        return version;
    }
    // The qualified call is needed: inside the class this member hides
    // z472::ParseFirmwareFileName, and an unqualified call would pick the member itself and
    // recurse. The fourth argument is passed as nullptr.
    static bool ParseFirmwareFileName(const std::string& name, int& v, int& s) {
        return z472::ParseFirmwareFileName(name, v, s, nullptr);
    }

    // The keyboard restarts with firmware `version`, as after a flash elsewhere.
    void KeyboardAtVersion(std::uint16_t version) {
        form_->Emulator()->setVersion(version);
        emit form_->Emulator()->reenumerateRequested(20);
        ASSERT_TRUE(WaitFor([&] { return kb().FirmwareVersion == version && kb().DataLoaded; },
                            kStartWaitMs));
    }

    // Opens the window with `open` (a click on the main window) and runs `script` once it is
    // up; a window still open long after is closed, so a failing script cannot hang the test.
    void WithWindow(const std::function<void()>& open, const std::function<void()>& script,
                    int guardMs = 15000) {
        bool ran = false;
        QTimer poll;
        poll.setInterval(5);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (ran || !form_->UpdateForm()->IsRunning()) return;
            ran = true;
            poll.stop();
            script();
        });
        poll.start();
        QTimer::singleShot(guardMs, form_.get(), [this] {
            if (form_->UpdateForm()->IsRunning()) {
                ADD_FAILURE() << "the update window was still open";
                form_->MessageBoxForm().reject();
                form_->UpdateForm()->done(TFormUpdate::kResultCancel);
            }
        });
        open();
        EXPECT_TRUE(ran) << "the update window did not open";
    }

    // Empty when the skin has no such item, so a missing caption fails a comparison instead of
    // dereferencing null.
    static std::u16string CaptionText(TSkin* skin, std::string_view name) {
        const TSkinButton* b = FindButton(skin, name);
        return b ? b->Caption.toStdU16String() : std::u16string();
    }

    TempDir config_, runtime_;
    std::unique_ptr<shell::TForm1> form_;
    // Owns the bytes that the keyboard's EmbeddedImage points to.
    std::vector<std::uint8_t> builtIn_;
};

TEST_F(UpdateWindowTest, OffersOnlyOlderOrUnsupportedFirmwareAndOnlyWithABuiltInImage) {
    Start();
    // No image built in (this build): nothing is offered, whatever the keyboard runs.
    KeyboardAtVersion(0x0004);
    form_->CheckForUpdates();
    EXPECT_FALSE(kb().UpdateOffered);
    EXPECT_EQ(form_->PendingUpdateCount(), 0);

    struct Case {
        std::uint16_t keyboard;
        bool offered;
    };
    // With the 0x0005 image built in: a keyboard at 0x0004 is older and offered, one at 0x0005 is
    // equal and not offered, and one at 0x00A0, above the image, is offered too.
    for (const Case c : {Case{0x0004, true}, Case{0x0005, false}, Case{0x00A0, true}}) {
        SCOPED_TRACE(c.keyboard);
        KeyboardAtVersion(c.keyboard);  // the re-attach clears any offer
        EXPECT_FALSE(kb().UpdateOffered);
        BuildInImage(MakeSyntheticFirmware(0x0005));
        form_->CheckForUpdates();
        EXPECT_EQ(kb().UpdateOffered, c.offered);
        EXPECT_EQ(form_->PendingUpdateCount(), c.offered ? 1 : 0);
        TSkin* main = form_->MainSkin();
        // The main Update button and the update tool's hint follow the offer; the hint shows the
        // image version 0x0005 as "V: 0.05".
        EXPECT_EQ(IsButtonEnabled(main, names::main_window::kUpdateButton), c.offered);
        const QString hint = FindButton(main, names::main_window::kUpdateTool)->Hint;
        EXPECT_EQ(hint.contains(QStringLiteral("Z472(Z472 F/W file, V: 0.05)")), c.offered)
            << hint.toStdString();
    }
}

// Without an offer the update tool opens the progress page directly in local mode, where Browse,
// Close and Exit work and the progress bar stays off.
TEST_F(UpdateWindowTest, NothingOfferedShowsTheProgressPageForAUserFile) {
    Start();
    WithWindow([&] { form_->ClickItem(names::main_window::kUpdateTool); },
               [&] {
                   EXPECT_TRUE(window().LocalMode());
                   EXPECT_TRUE(window().ProgressPageShown());
                   TSkin* s = window().ProgressSkin();
                   EXPECT_TRUE(IsButtonEnabled(s, items::kBrowse));
                   EXPECT_TRUE(IsButtonEnabled(s, items::kClose));
                   EXPECT_TRUE(IsButtonEnabled(s, items::kExit));
                   EXPECT_FALSE(IsButtonEnabled(s, items::kProgressBar));
                   // The file path field is shown but cannot be typed into.
                   EXPECT_TRUE(window().LocalFirmwareEdit()->isVisible());
                   EXPECT_TRUE(window().LocalFirmwareEdit()->isReadOnly());
                   window().ClickItem(items::kClose);
               });
    EXPECT_FALSE(window().IsRunning());
}

TEST_F(UpdateWindowTest, ListPageRowsTickAndTheUpdateButtonFollows) {
    Start();
    KeyboardAtVersion(0x0004);
    BuildInImage(MakeSyntheticFirmware(0x0005));
    form_->CheckForUpdates();
    WithWindow([&] { form_->ClickItem(names::main_window::kUpdateTool); },
               [&] {
                   TSkin* s = window().ListSkin();
                   EXPECT_FALSE(window().ProgressPageShown());
                   // Row 0 is the program's (no newer version known: hidden); the keyboard
                   // comes next, not ticked at first.
                   EXPECT_EQ(window().RowMap(0), -1);
                   EXPECT_EQ(window().RowMap(1), 1);
                   EXPECT_EQ(window().RowMap(2), -1);
                   EXPECT_FALSE(FindButton(s, items::kRows[0])->Visible);
                   EXPECT_TRUE(FindButton(s, items::kRows[1])->Visible);
                   EXPECT_EQ(FindButton(s, items::kRows[1])->Caption.toStdString(),
                             "Z472(Z472 F/W file, V: 0.05)");
                   EXPECT_FALSE(IsButtonEnabled(s, items::kUpdate));
                   // Ticking row 1 clears the keyboard's UpdateDeselected flag and enables Update,
                   // while Download stays off for a device row.
                   window().ClickItem(items::kRows[1]);
                   EXPECT_FALSE(kb().UpdateDeselected);
                   EXPECT_TRUE(IsButtonEnabled(s, items::kUpdate));
                   EXPECT_FALSE(IsButtonEnabled(s, items::kDownload));  // devices never download
                   // Unticking every row disables "Update".
                   window().ClickItem(items::kRows[1]);
                   EXPECT_TRUE(kb().UpdateDeselected);
                   EXPECT_FALSE(IsButtonEnabled(s, items::kUpdate));
                   // Cancel closes the list page, which the check after WithWindow confirms.
                   window().ClickItem(items::kCancel);
               });
    EXPECT_FALSE(window().IsRunning());
}

// A built-in 0x0006 against the keyboard's 0x0005 is offered; the main Update button opens the
// window in local mode with Browse off, and the window asks itself before flashing.
TEST_F(UpdateWindowTest, AutomaticBuiltInFlashAsksAfterItOpensAndDecliningCloses) {
    Start();
    BuildInImage(MakeSyntheticFirmware(0x0006));
    form_->CheckForUpdates();
    ASSERT_TRUE(kb().UpdateOffered);
    form_->Emulator()->log().clear();
    std::u16string message;
    bool asked = false;
    // The question comes from the window's own timer, inside its event loop: it is answered
    // from a timer too.
    QTimer poll;
    poll.setInterval(5);
    // Rejects the first box shown and keeps its caption, which is how declining is tested.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        ui::TFormHint& box = form_->MessageBoxForm();
        if (asked || !box.IsShowingBox()) return;
        asked = true;
        message = CaptionText(box.Skin(), "Caption Message");
        box.reject();
    });
    WithWindow([&] { form_->ClickItem(names::main_window::kUpdateButton); },
               [&] {
                   EXPECT_TRUE(window().LocalMode());
                   EXPECT_FALSE(IsButtonEnabled(window().ProgressSkin(), items::kBrowse));
                   EXPECT_FALSE(asked);  // not before the window is up
                   // The poll starts only once the window is up and asked is still false then, so
                   // the question cannot have come earlier.
                   poll.start();
               });
    EXPECT_TRUE(asked);
    EXPECT_FALSE(window().IsRunning());
    // The question names the image version 0x0006 as "FW: 0.06".
    EXPECT_EQ(message, u"Are you sure to update the firmware?\n\n(FW: 0.06)");
    // Nothing went to the keyboard's programming interface.
    for (const auto& exchange : form_->Emulator()->log().entries())
        EXPECT_FALSE(!exchange.bytes.empty() && (exchange.bytes[0] == 5 || exchange.bytes[0] == 6))
            << "a programming report";
    // The keyboard stays at its starting version 0x0005.
    EXPECT_EQ(kb().FirmwareVersion, 0x0005);
}

// The whole flash through the window: the built-in image (59,776 bytes, version 0.06) on a
// keyboard at 0.05, with the main window and the tray held meanwhile.
void FlashBuiltInThroughTheWindow(UpdateWindowTest& t, shell::TForm1& form,
                                  const std::function<device::TClassDevice4172&()>& kb) {
    // heldWhileFlashing turns true at the first 1 ms tick during flashInProgress at which the main
    // UI, the tray's Exit and Config actions and the main image control are all disabled; once
    // true it is not checked again.
    bool heldWhileFlashing = false;
    QTimer watch;
    watch.setInterval(1);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!form.FormState().flashInProgress || heldWhileFlashing) return;
        heldWhileFlashing =
            !form.FormState().UiEnabled() && !form.Tray().ExitAction()->isEnabled() &&
            !form.Tray().ConfigAction()->isEnabled() && !form.MainSkin()->ImageControl->isEnabled();
    });
    watch.start();
    (void)t;
    update::TFormUpdate& window = *form.UpdateForm();
    bool answered = false;
    QTimer poll;
    poll.setInterval(5);
    // Answers the first box with Return, then clicks Close only once the window is idle and shows
    // the firmware-updated text, so the window is never closed before the flash has ended.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        ui::TFormHint& box = form.MessageBoxForm();
        if (!answered && box.IsShowingBox()) {
            answered = true;
            QTest::keyClick(&box, Qt::Key_Return);
        }
        // Once the flash is over the window is closed as the user would.
        if (answered && window.IsRunning() && !window.IsBusy() &&
            window.LastStatusText() == device::kTextFirmwareUpdated)
            window.ClickItem(items::kClose);
    });
    poll.start();
    // A window still open after kFlashWaitMs fails the test; it is cancelled only when idle, so
    // the guard never cuts off a running flash.
    QTimer::singleShot(kFlashWaitMs, &form, [&] {
        if (window.IsRunning()) {
            ADD_FAILURE() << "the flash did not end; last status " << window.LastStatusText();
            if (!window.IsBusy()) window.done(TFormUpdate::kResultCancel);
        }
    });
    // Runs until the window closes; every check below sees the finished flash.
    form.ClickItem(names::main_window::kUpdateButton);
    EXPECT_TRUE(answered);
    EXPECT_EQ(window.LastStatusText(), device::kTextFirmwareUpdated)
        << window.LastStatusDetail().toStdString();
    EXPECT_TRUE(device::LastFlashSucceeded());
    EXPECT_TRUE(heldWhileFlashing);
    // The keyboard is back with the new version, and the window and the tray are free again.
    EXPECT_TRUE(
        WaitFor([&] { return kb().FirmwareVersion == 0x0006 && kb().DataLoaded; }, kStartWaitMs));
    // The kb callback reads the keyboard afresh on each WaitFor try; once it shows 0x0006 the main
    // UI, the tray's Exit action and the image control must be enabled again.
    EXPECT_TRUE(form.FormState().UiEnabled());
    EXPECT_TRUE(form.Tray().ExitAction()->isEnabled());
    EXPECT_TRUE(form.MainSkin()->ImageControl->isEnabled());
}

TEST_F(UpdateWindowTest, FullFlashOfTheBuiltInImageBringsTheKeyboardBackAtItsNewVersion) {
    Start();
    const SyntheticFirmware fw = MakeSyntheticFirmware(0x0006);
    ASSERT_EQ(fw.length, 59776u);
    BuildInImage(fw);
    form_->CheckForUpdates();
    ASSERT_TRUE(kb().UpdateOffered);
    FlashBuiltInThroughTheWindow(*this, *form_,
                                 [this]() -> device::TClassDevice4172& { return kb(); });
    // The emulator itself now runs 0x0006, not just the keyboard object.
    EXPECT_EQ(form_->Emulator()->version(), 0x0006);
    // The re-attach forgot the offer; with the same image built in it is not offered again.
    EXPECT_FALSE(kb().UpdateOffered);
    // The same image built in again is no longer newer than the keyboard, so nothing is offered,
    // the count is 0, the button is off and the version caption reads "FW: 0.06".
    BuildInImage(fw);
    form_->CheckForUpdates();
    EXPECT_FALSE(kb().UpdateOffered);
    EXPECT_EQ(form_->PendingUpdateCount(), 0);
    EXPECT_FALSE(IsButtonEnabled(form_->MainSkin(), names::main_window::kUpdateButton));
    EXPECT_EQ(FindButton(form_->MainSkin(), "HW Version")->Caption.toStdString(), "FW: 0.06");
}

// The shell is started on a socket in the config folder, and a local KeyboardEmulator reaches it
// through a BridgeClient, so every flash report crosses the bridge.
TEST_F(UpdateWindowTest, FullFlashOverTheBridge) {
    const std::string socket = config_.file("bridge.sock");
    Start(socket);
    emulator::KeyboardEmulator keyboard;
    std::unique_ptr<hid::BridgeClient> client;
    // The keyboard's restart closes its connection and connects again, as z472-emulator does.
    std::function<void()> plugIn = [&] {
        client = std::make_unique<hid::BridgeClient>(keyboard);
        QString why;
        ASSERT_TRUE(client->connectTo(QString::fromStdString(socket), &why)) << why.toStdString();
    };
    // On a re-enumeration request the client disconnects; after downMs the keyboard is plugged
    // back in and a new client connects, which brings the keyboard back with its new version.
    QObject::connect(&keyboard, &emulator::KeyboardEmulator::reenumerateRequested, form_.get(),
                     [&](int downMs) {
                         client->disconnectFromBridge();
                         QTimer::singleShot(downMs, form_.get(), [&] {
                             keyboard.plugBackIn();
                             client.reset();
                             plugIn();
                         });
                     });
    plugIn();
    // The wait comes here, after plugIn, since Start does not wait when a bridge is used.
    ASSERT_TRUE(WaitFor([&] { return form_->isVisible() && kb().DataLoaded; }, kStartWaitMs));
    // The emulator starts at 0x0005, so the built-in 0x0006 is newer and offered.
    ASSERT_EQ(kb().FirmwareVersion, 0x0005);
    const SyntheticFirmware fw = MakeSyntheticFirmware(0x0006);
    BuildInImage(fw);
    form_->CheckForUpdates();
    ASSERT_TRUE(kb().UpdateOffered);
    FlashBuiltInThroughTheWindow(*this, *form_,
                                 [this]() -> device::TClassDevice4172& { return kb(); });
    EXPECT_EQ(keyboard.version(), 0x0006);
    BuildInImage(fw);
    form_->CheckForUpdates();
    EXPECT_FALSE(kb().UpdateOffered);
    // Closes the bridge connection before the test body ends.
    client.reset();
}

TEST_F(UpdateWindowTest, CloseDuringTheFlashWaitsForItsEnd) {
    // The end of the program rejects every open dialog; a flash in progress is never cut
    // off: the window closes once the keyboard is back.
    Start();
    BuildInImage(MakeSyntheticFirmware(0x0006));
    form_->CheckForUpdates();
    bool closedWhileWriting = false, answered = false;
    QTimer poll;
    // A 2 ms poll so the writing status is caught while it lasts.
    poll.setInterval(2);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!answered && form_->MessageBoxForm().IsShowingBox()) {
            answered = true;
            QTest::keyClick(&form_->MessageBoxForm(), Qt::Key_Return);
        }
        // reject() during writing leaves the window running; ClickItem returns only once the flash
        // has finished and the window has closed, as the checks after it show.
        if (!closedWhileWriting && window().LastStatusText() == device::kTextDataWriting) {
            closedWhileWriting = true;
            window().reject();
            EXPECT_TRUE(window().IsRunning());
        }
    });
    poll.start();
    form_->ClickItem(names::main_window::kUpdateButton);
    EXPECT_TRUE(closedWhileWriting);
    EXPECT_FALSE(window().IsRunning());
    EXPECT_EQ(window().LastStatusText(), device::kTextFirmwareUpdated);
    EXPECT_TRUE(device::LastFlashSucceeded());
    EXPECT_TRUE(WaitFor([&] { return kb().FirmwareVersion == 0x0006; }, kStartWaitMs));
}

TEST_F(UpdateWindowTest, BrowseFlashesTheFileTheUserPicks) {
    Start();
    // The keyboard's image size, made into HEX by GNU objcopy as a user would make it.
    const SyntheticFirmware fw = MakeSyntheticFirmware(0x0007, kFirmwareImageFileBytes, 3);
    TempDir files;
    const std::string bin = files.file("image.bin");
    test::WriteAll(bin, fw.bytes());
    const std::string path = files.file(fw.fileName);
    // objcopy turns the raw bytes into Intel HEX under fw.fileName, a name carrying the version
    // and sum the window checks; the single quotes keep each temp path one argument for the shell,
    // and a non-zero exit fails the test.
    const std::string command = "objcopy -I binary -O ihex '" + bin + "' '" + path + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    bool picked = false, confirmed = false;
    QTimer poll;
    poll.setInterval(5);
    // The poll waits for the file dialog as the active modal widget, selects the file and accepts
    // it; after that it confirms the flash question and clicks Exit once the window is idle.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!picked) {
            if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
                picked = true;
                dialog->selectFile(QString::fromStdString(path));
                QMetaObject::invokeMethod(dialog, "accept");
            }
            return;
        }
        if (!confirmed && form_->MessageBoxForm().IsShowingBox()) {
            confirmed = true;
            QTest::keyClick(&form_->MessageBoxForm(), Qt::Key_Return);
        }
        if (confirmed && window().IsRunning() && !window().IsBusy())
            window().ClickItem(items::kExit);
    });
    WithWindow([&] { form_->ClickItem(names::main_window::kUpdateTool); },
               [&] {
                   ASSERT_TRUE(window().LocalMode());
                   poll.start();
                   window().ClickItem(items::kBrowse);
               },
               kFlashWaitMs);
    EXPECT_TRUE(picked);
    EXPECT_TRUE(confirmed);
    EXPECT_EQ(window().LastStatusText(), device::kTextFirmwareUpdated)
        << window().LastStatusDetail().toStdString();
    EXPECT_TRUE(
        WaitFor([&] { return kb().FirmwareVersion == 0x0007 && kb().DataLoaded; }, kStartWaitMs));
}

TEST_F(UpdateWindowTest, ARejectedFileSaysSoAndSendsNothing) {
    Start();
    const SyntheticFirmware fw = MakeSyntheticFirmware(0x0007, 0x8000 + 4096, 3);
    TempDir files;
    // The image sum in the name is not the image's.
    const std::string path = files.file("QV-4172-TR3391B-240101-SYNTH.00-0007-0000.hex");
    // Writes the image from address 0 through length - 1 as Intel HEX, under a name whose sum does
    // not match it.
    test::WriteText(path, WriteIntelHex(fw.image, 0, static_cast<std::uint32_t>(fw.length - 1)));
    form_->Emulator()->log().clear();
    bool picked = false;
    std::u16string boxText;
    QTimer poll;
    poll.setInterval(5);
    // The file dialog is answered as in the Browse test; the error box is rejected and kept, then
    // the idle window is closed.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!picked) {
            if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
                picked = true;
                dialog->selectFile(QString::fromStdString(path));
                QMetaObject::invokeMethod(dialog, "accept");
            }
            return;
        }
        ui::TFormHint& box = form_->MessageBoxForm();
        if (boxText.empty() && box.IsShowingBox()) {
            boxText = CaptionText(box.Skin(), "Caption Message");
            box.reject();
        }
        if (!boxText.empty() && window().IsRunning() && !window().IsBusy())
            window().ClickItem(items::kClose);
    });
    WithWindow([&] { form_->ClickItem(names::main_window::kUpdateTool); },
               [&] {
                   poll.start();
                   window().ClickItem(items::kBrowse);
               });
    // The error box shows, the detail mentions the sum, no programming report reaches the keyboard
    // and its version stays 0x0005.
    EXPECT_EQ(boxText, u"Firmware file error!");
    EXPECT_TRUE(window().LastStatusDetail().contains("sum"))
        << window().LastStatusDetail().toStdString();
    for (const auto& exchange : form_->Emulator()->log().entries())
        EXPECT_FALSE(!exchange.bytes.empty() && (exchange.bytes[0] == 5 || exchange.bytes[0] == 6))
            << "a programming report";
    EXPECT_EQ(kb().FirmwareVersion, 0x0005);
}

}  // namespace
}  // namespace z472::update
