// Flashing the emulated keyboard in tests: a presenter that records what the flashing shows
// and answers its questions, synthetic firmware written to HEX files, and the restart's
// re-enumeration over the in-process bridge link of the device test rig.
#pragma once

#include <QTimer>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/synthetic_firmware.h"
#include "device/firmware_update.h"
#include "device_test_rig.h"

namespace z472::device::test {

class RecordingPresenter : public FlashPresenter {
public:
    std::string fileToChoose;  // empty: the dialog is cancelled
    bool confirm = true;

    std::vector<std::string> filters;
    std::vector<std::pair<std::string, std::string>> confirmations;  // model, version text
    std::vector<int> fileErrors;
    std::string fileErrorReason;
    std::vector<std::string> pathTexts;
    std::vector<bool> pathEnabled;
    std::vector<int> statuses;
    std::vector<std::string> details;
    // Progress events: a range start as {-1, max}, a value as {value, max}.
    std::vector<std::pair<int, int>> progress;
    int progressMax = 0;
    // Runs inside ShowStatus (while the flash is going on).
    std::function<void(int textId)> onStatus;

    std::string ChooseFirmwareFile(const std::string& filter) override {
        filters.push_back(filter);
        return fileToChoose;
    }
    bool ConfirmFlash(const std::string& model, const std::string& version) override {
        confirmations.emplace_back(model, version);
        return confirm;
    }
    void ShowFileError(int textId, const std::string& reason) override {
        fileErrors.push_back(textId);
        fileErrorReason = reason;
    }
    void ShowPathText(const std::string& text) override { pathTexts.push_back(text); }
    void SetPathEnabled(bool enabled) override { pathEnabled.push_back(enabled); }
    void ShowStatus(int textId, const std::string& detail) override {
        statuses.push_back(textId);
        details.push_back(detail);
        if (onStatus) onStatus(textId);
    }
    void SetProgressRange(int, int max, int) override {
        progressMax = max;
        progress.emplace_back(-1, max);
    }
    void SetProgress(int value) override { progress.emplace_back(value, progressMax); }
    void FillProgress() override { progress.emplace_back(progressMax, progressMax); }

    // The details joined, for failure messages.
    std::string Details() const {
        std::string all;
        for (const auto& d : details)
            if (!d.empty()) all += d + "; ";
        return all;
    }
};

// Writes `fw` as an Intel HEX file named by its file name into `folder`; returns the path.
inline std::string WriteFirmwareFile(const TempDir& folder, const SyntheticFirmware& fw,
                                     const std::string& name = {}) {
    const std::string path = folder.file(name.empty() ? fw.fileName : name);
    std::ofstream(path, std::ios::binary)
        << WriteIntelHex(fw.image, 0, static_cast<std::uint32_t>(fw.length - 1));
    return path;
}

// Timings for flashing tests: the keyboard's own retries, a short wait for its return.
inline DeviceTimings FlashTimings(int reenumerateMs = 3000) {
    DeviceTimings t = FastTimings();
    t.reenumerateTimeoutMs = reenumerateMs;
    return t;
}

// Over the bridge link of the rig the emulator is a BridgeClient in this process: its
// restart closes the connection and connects again, as z472-emulator does.
inline void FollowRestarts(Rig& rig) {
    if (rig.link != Link::Bridge) return;
    QObject::connect(&rig.emu, &emulator::KeyboardEmulator::reenumerateRequested, rig.client.get(),
                     [&rig](int downMs) {
                         rig.client->disconnectFromBridge();
                         QTimer::singleShot(downMs, &rig.emu, [&rig] {
                             rig.emu.plugBackIn();
                             rig.client = std::make_unique<hid::BridgeClient>(rig.emu);
                             hid::BridgeClient* plugged = rig.client.get();
                             QObject::connect(&rig.emu,
                                              &emulator::KeyboardEmulator::unplugRequested, plugged,
                                              [plugged] { plugged->disconnectFromBridge(); });
                             QString why;
                             if (!plugged->connectTo(rig.socketPath, &why))
                                 ADD_FAILURE() << why.toStdString();
                             FollowRestarts(rig);
                         });
                     });
}

}  // namespace z472::device::test
