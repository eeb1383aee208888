// A minimal host for the emulator tests: the emulated keyboard plugged into the in-process
// backend of a HidController, claimed as the device layer claims it, with helpers that send
// commands and wait (on the event loop) for the keyboard's reports.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "emulator/emulator_plug.h"
#include "emulator/keyboard_emulator.h"
#include "emulator/z472_report_descriptor.h"
#include "hid/hid_controller.h"
#include "hid/inprocess_backend.h"

namespace z472::emulator::test {

struct InputReport {
    std::uint8_t id = 0;
    QByteArray data;  // without the id, as the device layer gets it
    std::uint8_t code() const { return data.isEmpty() ? 0 : static_cast<std::uint8_t>(data[0]); }
};

// Runs the event loop until `done` holds or `timeoutMs` passed; true when it holds.
inline bool WaitUntil(const std::function<bool()>& done, int timeoutMs = 5000) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        const qint64 left = timeoutMs - clock.elapsed();
        if (left <= 0) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, static_cast<int>(left));
    }
    return true;
}

inline bool IsKeyboard(const hid::HidDevice& d) {
    return d.attributes().vendorId == kKeyboardVendorId &&
           d.attributes().productId == kKeyboardProductId;
}

class EmulatorHost {
public:
    explicit EmulatorHost(EmulatorOptions options = {}) : emu(std::move(options)) {
        auto owned = std::make_unique<hid::InProcessBackend>();
        backend = owned.get();
        QString why;
        EXPECT_TRUE(controller.addBackend(std::move(owned), &why)) << why.toStdString();
        QObject::connect(&controller, &hid::HidController::deviceData, &controller,
                         [this](hid::HidDevice*, std::uint8_t id, const QByteArray& data) {
                             inputs.push_back({id, data});
                         });
        EXPECT_TRUE(PlugEmulator(*backend, emu, &why)) << why.toStdString();
        device = controller.checkOutByCallback(IsKeyboard);
        EXPECT_TRUE(device);
    }

    // The output report of a command, 64 bytes, as the device layer builds it.
    static std::vector<std::uint8_t> CommandReport(std::uint8_t code, std::uint16_t param,
                                                   const std::vector<std::uint8_t>& data,
                                                   std::optional<std::uint8_t> length = {}) {
        std::vector<std::uint8_t> r(kReportBytes, 0);
        r[0] = kCommandReportId;
        r[1] = code;
        r[2] = static_cast<std::uint8_t>(param & 0xFF);
        r[3] = static_cast<std::uint8_t>(param >> 8);
        r[4] = length ? *length : static_cast<std::uint8_t>(data.size());
        std::copy(data.begin(), data.end(), r.begin() + 5);
        return r;
    }

    bool write(std::uint8_t code, std::uint16_t param = 0,
               const std::vector<std::uint8_t>& data = {},
               std::optional<std::uint8_t> length = {}) {
        const auto r = CommandReport(code, param, data, length);
        std::size_t written = 0;
        return device && device->writeOutput(r.data(), r.size(), &written) && written == r.size();
    }

    // Sends a command and waits for the first report after it whose code is `code`.
    std::optional<InputReport> command(std::uint8_t code, std::uint16_t param = 0,
                                       const std::vector<std::uint8_t>& data = {},
                                       std::optional<std::uint8_t> length = {},
                                       int timeoutMs = 5000) {
        const std::size_t from = inputs.size();
        if (!write(code, param, data, length)) return std::nullopt;
        return awaitCode(code, from, timeoutMs);
    }

    std::optional<InputReport> awaitCode(std::uint8_t code, std::size_t from,
                                         int timeoutMs = 5000) {
        std::optional<InputReport> found;
        WaitUntil(
            [&] {
                for (std::size_t i = from; i < inputs.size(); ++i)
                    if (inputs[i].code() == code) {
                        found = inputs[i];
                        return true;
                    }
                return false;
            },
            timeoutMs);
        return found;
    }

    // Reads memory through ReadMemory commands of at most 59 bytes.
    std::vector<std::uint8_t> readMemory(std::uint16_t address, std::size_t length) {
        std::vector<std::uint8_t> out;
        while (out.size() < length) {
            const auto n =
                static_cast<std::uint8_t>(std::min<std::size_t>(59, length - out.size()));
            const auto reply =
                command(kCmdReadMemory, static_cast<std::uint16_t>(address + out.size()), {}, n);
            if (!reply) return {};
            out.insert(out.end(), reply->data.begin() + 4, reply->data.begin() + 4 + n);
        }
        return out;
    }

    // Writes memory in chunks of 59 bytes with 0x04 or 0x05, each acknowledged.
    bool writeMemory(std::uint8_t code, std::uint16_t address,
                     const std::vector<std::uint8_t>& data) {
        for (std::size_t at = 0; at < data.size(); at += 59) {
            const std::size_t n = std::min<std::size_t>(59, data.size() - at);
            if (!command(code, static_cast<std::uint16_t>(address + at),
                         {data.begin() + static_cast<std::ptrdiff_t>(at),
                          data.begin() + static_cast<std::ptrdiff_t>(at + n)}))
                return false;
        }
        return true;
    }

    // A feature report read: the bytes after the id, or nullopt on failure.
    std::optional<std::vector<std::uint8_t>> getFeature(std::uint8_t id, std::size_t length) {
        std::vector<std::uint8_t> buffer(length + 1, 0);
        buffer[0] = id;
        std::size_t got = 0;
        if (!device || !device->getFeature(buffer.data(), buffer.size(), &got) || got == 0 ||
            buffer[0] != id)
            return std::nullopt;
        return std::vector<std::uint8_t>(buffer.begin() + 1,
                                         buffer.begin() + static_cast<std::ptrdiff_t>(got));
    }

    bool setFeature(std::uint8_t id, const std::vector<std::uint8_t>& data) {
        std::vector<std::uint8_t> buffer = {id};
        buffer.insert(buffer.end(), data.begin(), data.end());
        return device && device->setFeature(buffer.data(), buffer.size());
    }

    std::vector<std::uint8_t> liveColours() {
        return getFeature(kFeatureLiveColours, kLiveColoursMaxBytes)
            .value_or(std::vector<std::uint8_t>{});
    }

    // Member order matters: the controller (and with it the backend) goes before the
    // emulator it drives.
    KeyboardEmulator emu;
    hid::HidController controller;
    hid::InProcessBackend* backend = nullptr;
    std::shared_ptr<hid::HidDevice> device;
    std::vector<InputReport> inputs;
};

}  // namespace z472::emulator::test
