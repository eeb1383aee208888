// z472ctl devices / read / apply N / reset: the keyboard itself, reached through the same
// HID controller, device registry and keyboard model as the program, so a read attaches
// exactly as the program attaches (and adopts the keyboard's data into the active profile
// file of the same configuration folder). The keyboard is a real one on hidraw, the
// in-process emulator (--emulate) or a device on a HID bridge socket (--hid-bridge PATH).
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "commands.h"
#include "core/config_folder.h"
#include "core/firmware_offer.h"
#include "core/utf16.h"
#include "device/class_device_4172.h"
#include "device/device_registry.h"
#include "device/main_form_state.h"
#include "emulator/emulator_plug.h"
#include "emulator/keyboard_emulator.h"
#include "flash_command.h"
#include "hid/bridge_backend.h"
#include "hid/hid_controller.h"
#include "hid/hidraw_backend.h"
#include "hid/inprocess_backend.h"
#include "profile_print.h"

namespace z472ctl {
namespace {

namespace hid = z472::hid;
using z472::device::TClassDevice4172;

constexpr const char* kDeviceCommands[] = {"devices", "read", "apply", "reset", "flash"};

// Runs the event loop until `done` holds or `timeoutMs` passed; true when it holds.
bool RunUntil(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        const qint64 left = timeoutMs - clock.elapsed();
        if (left <= 0) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, static_cast<int>(left));
    }
    return true;
}

std::string VersionText(std::uint16_t version) {
    char text[16];
    std::snprintf(text, sizeof text, "%X.%02X", version >> 8, version & 0xFF);
    return text;
}

// Everything a device command runs on. Member order: the registry (and its keyboard) goes
// before the controller it claims from, the controller before the emulator it drives.
class Session {
public:
    explicit Session(const Args& args) : args_(args) {}

    // Builds the controller, its backend and the registry; false with the reason in why.
    bool Start(bool attach, std::string& why) {
        folder_ = z472::ResolveConfigFolder(args_.configDir);
        if (args_.emulate) {
            if (!z472::EnsureConfigFolder(folder_, &why)) return false;
            // The emulated keyboard keeps its memory in emulated/, and the program uses that
            // folder as its configuration folder, so a real keyboard's profiles stay as they are.
            folder_ += "emulated/";
        }
        if (!z472::EnsureConfigFolder(folder_, &why)) return false;

        QString qwhy;
        hid::InProcessBackend* inProcess = nullptr;
        if (args_.emulate) {
            z472::emulator::EmulatorOptions options;
            options.memoryFolder = folder_;
            options.timing = z472::emulator::UsbTiming::FullSpeed();
            emulator_ = std::make_unique<z472::emulator::KeyboardEmulator>(options);
            auto backend = std::make_unique<hid::InProcessBackend>();
            inProcess = backend.get();
            if (!controller_.addBackend(std::move(backend), &qwhy)) return Failed(qwhy, why);
        } else if (!args_.hidBridge.empty()) {
            auto backend =
                std::make_unique<hid::BridgeBackend>(QString::fromStdString(args_.hidBridge));
            if (!controller_.addBackend(std::move(backend), &qwhy)) return Failed(qwhy, why);
        } else {
            auto backend = std::make_unique<hid::HidrawBackend>();
            if (!controller_.addBackend(std::move(backend), &qwhy)) return Failed(qwhy, why);
        }

        if (attach) {
            z472::device::RegistryEnvironment env;
            env.controller = &controller_;
            env.form = &form_;
            env.configFolder = folder_;
            registry_ = std::make_unique<z472::device::DeviceRegistry>(env);
            if (!registry_->CreateClassDevices()) {
                why = "cannot create the keyboard object: " + registry_->LastError();
                return false;
            }
            keyboard_ = registry_->GetKeyboard();
            // The program's post-create initialisation: events on, then one look at what is
            // already plugged in.
            registry_->ShowOnFirstArrival = false;
            registry_->EventsEnabled = true;
            registry_->HidCtrlDeviceChange();
        }
        if (emulator_ && !z472::emulator::PlugEmulator(*inProcess, *emulator_, &qwhy))
            return Failed(qwhy, why);
        return true;
    }

    // A plugged-in HID device that is this keyboard's configuration interface.
    static bool IsKeyboard(const hid::HidDevice& device) {
        const hid::HidAttributes a = device.attributes();
        const hid::HidCaps caps = device.caps();
        return device.isPluggedIn() && a.vendorId == z472::device::kKeyboardVendorId &&
               a.productId == z472::device::kKeyboardProductId &&
               caps.usagePage == z472::device::kKeyboardUsagePage &&
               caps.usage == z472::device::kKeyboardUsage;
    }
    bool AnyKeyboardPlugged() const {
        for (const auto& d : controller_.devices())
            if (d && IsKeyboard(*d)) return true;
        return false;
    }

    // Waits (on a bridge: up to --wait seconds) until a keyboard is there; with a registry
    // until the keyboard object has attached and read it, or its attach failed.
    bool WaitForKeyboard() {
        const int waitMs = args_.hidBridge.empty() ? 0 : args_.waitSeconds * 1000;
        if (!keyboard_) return RunUntil([this] { return AnyKeyboardPlugged(); }, waitMs);
        return RunUntil([this] { return Attached() || AttachFailed(); }, waitMs) && Attached();
    }
    bool Attached() const { return keyboard_->IsUsable() && keyboard_->DataLoaded; }
    // A keyboard is plugged in and the attach ran, but the object is not usable with data.
    bool AttachFailed() const {
        return AnyKeyboardPlugged() && !keyboard_->Busy && !Attached() &&
               (keyboard_->AttachCount > 0 || !controller_.lastOpenError().isEmpty());
    }

    // Why no keyboard could be used.
    std::string NoKeyboardReason() const {
        if (keyboard_ && !keyboard_->LastError().empty())
            return "the keyboard could not be used: " + keyboard_->LastError();
        if (!controller_.lastOpenError().isEmpty())
            return "the keyboard could not be opened: " + controller_.lastOpenError().toStdString();
        if (!args_.hidBridge.empty())
            return "no keyboard plugged into " + args_.hidBridge + " within " +
                   std::to_string(args_.waitSeconds) + " s";
        return "no keyboard found";
    }

    TClassDevice4172& Keyboard() { return *keyboard_; }
    hid::HidController& Controller() { return controller_; }
    const std::string& Folder() const { return folder_; }

    // Keeps the emulator's memory written before the process ends.
    void Finish() {
        if (emulator_) {
            std::string why;
            if (!emulator_->saveMemory(&why))
                std::fprintf(stderr, "z472ctl: warning: emulated keyboard memory not kept: %s\n",
                             why.c_str());
        }
    }

private:
    static bool Failed(const QString& reason, std::string& why) {
        why = reason.toStdString();
        return false;
    }

    const Args& args_;
    std::string folder_;
    std::unique_ptr<z472::emulator::KeyboardEmulator> emulator_;
    hid::HidController controller_;
    z472::device::MainFormState form_;
    std::unique_ptr<z472::device::DeviceRegistry> registry_;
    TClassDevice4172* keyboard_ = nullptr;
};

int Devices(Session& session, bool json) {
    session.WaitForKeyboard();
    Json out;
    out.beginArray();
    int count = 0;
    const std::optional<int> builtIn = z472::BuiltInFirmwareVersion();
    for (const auto& d : session.Controller().devices()) {
        if (!d || !Session::IsKeyboard(*d)) continue;
        ++count;
        const hid::HidAttributes a = d->attributes();
        const std::string product = Printable(d->productName());
        const bool offered = z472::FirmwareUpdateOffered(a.versionNumber, builtIn);
        if (json) {
            out.beginObject()
                .field("location", d->location().toStdString())
                .field("vendorId", Hex(a.vendorId, 4))
                .field("productId", Hex(a.productId, 4))
                .field("version", Hex(a.versionNumber, 4))
                .field("firmware", VersionText(a.versionNumber))
                .field("product", product)
                .field("updateOffered", offered)
                .endObject();
        } else {
            std::printf("%s: %s:%s version %s (FW: %s) \"%s\" update: %s\n",
                        d->location().toStdString().c_str(), Hex(a.vendorId, 4).c_str(),
                        Hex(a.productId, 4).c_str(), Hex(a.versionNumber, 4).c_str(),
                        VersionText(a.versionNumber).c_str(), product.c_str(),
                        offered ? ("offered (built-in firmware " +
                                   VersionText(static_cast<std::uint16_t>(*builtIn)) + ")")
                                      .c_str()
                        : builtIn ? "none (up to date)"
                                  : "none (no built-in firmware)");
        }
    }
    out.endArray();
    if (json) std::fputs(out.str().c_str(), stdout);
    if (count == 0) return Fail(session.NoKeyboardReason());
    return kExitOk;
}

void PrintKeyboard(TClassDevice4172& kb, const std::string& folder, bool json) {
    const std::string location =
        kb.HidDevice ? kb.HidDevice->location().toStdString() : std::string("(none)");
    const z472::ProfileRecord* active = kb.Store().Profile(kb.ActiveProfile);
    if (!active) return;
    const std::string name = Printable(active->name());
    if (json) {
        Json out;
        out.beginObject()
            .field("keyboard", location)
            .field("product", Printable(kb.ProductName))
            .field("firmwareVersion", Hex(static_cast<std::uint32_t>(kb.FirmwareVersion), 4))
            .field("activeProfile", static_cast<long long>(kb.ActiveProfile))
            .field("activeProfileName", name)
            .field("configFolder", folder);
        WriteProfileJson(out, "profile", "keyboard", location, *active);
        out.endObject();
        std::fputs(out.str().c_str(), stdout);
        return;
    }
    std::printf("product: %s\n", Printable(kb.ProductName).c_str());
    std::printf("firmware: %s (FW: %s)\n",
                Hex(static_cast<std::uint32_t>(kb.FirmwareVersion), 4).c_str(),
                VersionText(static_cast<std::uint16_t>(kb.FirmwareVersion)).c_str());
    std::printf("configuration folder: %s\n", folder.c_str());
    std::printf("active profile: %d (%s)\n", kb.ActiveProfile, name.c_str());
    PrintProfileText("keyboard", location, *active);
}

}  // namespace

bool IsDeviceCommand(const std::string& command) {
    for (const char* c : kDeviceCommands)
        if (command == c) return true;
    return false;
}

int RunDeviceCommand(const std::string& command, const Args& args, int argc, char** argv) {
    const std::size_t wantWords = command == "apply" || command == "flash" ? 1 : 0;
    if (args.words.size() != wantWords)
        return Usage(command == "apply"   ? "usage: z472ctl apply N (profile 0..4)"
                     : command == "flash" ? "usage: z472ctl flash FILE"
                                          : "usage: z472ctl " + command);
    // A file the update window would refuse is refused before any device is opened.
    FlashPlan plan;
    if (command == "flash") {
        std::string refusal;
        if (!CheckFlashFile(args.words[0], plan, refusal)) return Fail(refusal);
    }
    int profile = -1;
    if (command == "apply") {
        const std::string& n = args.words[0];
        if (n.size() != 1 || n[0] < '0' || n[0] > '4')
            return Usage("apply: N must be 0..4, not '" + n + "'");
        profile = n[0] - '0';
    }
    if (args.emulate && !args.hidBridge.empty())
        return Usage("--emulate and --hid-bridge exclude each other");

    QCoreApplication app(argc, argv);
    Session session(args);
    std::string why;
    if (!session.Start(command != "devices", why)) return Fail(why);
    if (command == "devices") {
        const int rc = Devices(session, args.json);
        session.Finish();
        return rc;
    }
    if (!session.WaitForKeyboard()) return Fail(session.NoKeyboardReason());

    TClassDevice4172& kb = session.Keyboard();
    int rc = kExitOk;
    if (command == "apply") {
        // What the profile selector does, then the write that makes it the active profile.
        kb.ShowProfile(profile);
        if (!kb.WriteShownProfile(true))
            rc = Fail("writing profile " + std::to_string(profile) + " failed: " +
                      (kb.LastError().empty() ? "the keyboard did not take it" : kb.LastError()));
        else
            std::printf("profile %d written and active\n", profile);
    } else if (command == "flash") {
        rc = RunFlash(kb, plan);
    } else if (command == "reset") {
        if (!kb.ResetShownProfile())
            rc = Fail("reset failed: " +
                      (kb.LastError().empty() ? "the keyboard did not take it" : kb.LastError()));
        else
            std::printf("profile %d reset to factory defaults\n", kb.ShownProfile);
    } else {
        PrintKeyboard(kb, session.Folder(), args.json);
    }
    session.Finish();
    return rc;
}

}  // namespace z472ctl
