/*
 * Runs one firmware update from start to end. UpdateFirmware refuses re-entry through
 * g_flashRunning, then picks and checks the image and asks for confirmation. Only after that does
 * it load the unlock payload and hand everything to a FirmwareFlasher. Two scope guards undo state
 * on every return: RunningMark covers the whole call and FlashingState covers only the flash
 * sequence. The sequence's outcome is kept in g_lastSucceeded.
 */
#include "device/firmware_update.h"

#include <cstdio>
#include <memory>

#include "core/firmware_image.h"
#include "core/firmware_name.h"
#include "core/unlock_payload.h"
#include "device/class_device.h"
#include "device/firmware_flasher.h"

namespace z472::device {
namespace {

bool g_flashRunning = false;
// Reset at the start of each call that gets past the re-entry check, so a declined or rejected
// update reads as false.
bool g_lastSucceeded = false;

// Ends the flashing state on every way out of UpdateFirmware.
class FlashingState {
public:
    // Disables the UI before setting the flag and device; the destructor undoes them in reverse
    // order.
    FlashingState(MainFormState& form, const TClassDevice& device) : form_(form) {
        form_.SetUiEnabled(false);
        form_.flashInProgress = true;
        form_.flashDevice = &device;
    }
    ~FlashingState() {
        form_.flashInProgress = false;
        form_.flashDevice = nullptr;
        form_.SetUiEnabled(true);
    }
    FlashingState(const FlashingState&) = delete;
    FlashingState& operator=(const FlashingState&) = delete;

private:
    MainFormState& form_;
};

// Marks the flash as running for the whole of UpdateFirmware.
class RunningMark {
public:
    RunningMark() { g_flashRunning = true; }
    ~RunningMark() { g_flashRunning = false; }
    RunningMark(const RunningMark&) = delete;
    RunningMark& operator=(const RunningMark&) = delete;
};

}  // namespace

std::string FirmwareVersionText(int version) {
    // Masks to 16 bits and prints each nibble as one digit: 0x0123 gives "1.23" and 0x2105 gives
    // "21.05".
    const unsigned v = static_cast<unsigned>(version) & 0xFFFFu;
    char text[16];
    if (v >= 0x1000)
        std::snprintf(text, sizeof text, "%u%u.%u%u", v >> 12, (v >> 8) & 15, (v >> 4) & 15,
                      v & 15);
    else
        std::snprintf(text, sizeof text, "%u.%u%u", (v >> 8) & 15, (v >> 4) & 15, v & 15);
    return text;
}

bool LastFlashSucceeded() {
    return g_lastSucceeded;
}

bool IsFlashRunning() {
    return g_flashRunning;
}

int UpdateFirmware(TClassDevice& device, FlashPresenter& presenter, bool confirmInternal,
                   bool internal) {
    // A nested call returns before its RunningMark exists, so the running flash's flag and form
    // state are left alone.
    if (g_flashRunning) return kFlashRejected;
    const RunningMark running;
    g_lastSucceeded = false;
    MainFormState& form = device.Form();
    // The device being flashed; its transfers are refused only once the flash runs.
    form.flashDevice = &device;
    presenter.SetPathEnabled(false);

    std::string model;
    device.GetModelName(model);
    const std::string filter = device.FirmwareFileTypeName() + "|" + device.FirmwareFileMask();
    const std::string name =
        internal ? device.FirmwareFileName : presenter.ChooseFirmwareFile(filter);

    int result = kFlashNoFile;
    if (!name.empty()) {
        result = kFlashRejected;
        std::string why;
        // The image lives on the heap: 64 KiB is too much for a stack that runs nested event
        // loops.
        auto image = std::make_unique<FlashImage>();
        FirmwareCheck found;
        // For the built-in image, a missing EmbeddedImage short-circuits before CheckFirmware and
        // the next line supplies the reason. For a file, null and 0 are passed in place of the
        // built-in buffer.
        const bool valid = (!internal || device.EmbeddedImage) &&
                           CheckFirmware(name, internal ? device.EmbeddedImage : nullptr,
                                         internal ? device.EmbeddedImageLength : 0,
                                         device.FirmwareImageName(), *image, found, &why);
        if (internal && !device.EmbeddedImage) why = std::string(kNoBuiltInFirmware);
        if (internal && confirmInternal)
            presenter.ShowPathText(model +
                                   "(V: " + FirmwareVersionText(device.FirmwareFileVersion) + ")");
        else
            presenter.ShowPathText(name);

        if (!valid) {
            presenter.ShowFileError(kTextFirmwareFileError, why);
        } else {
            result = kFlashDone;
            // Only the built-in flash without confirmInternal skips ConfirmFlash.
            if (!(internal && !confirmInternal) &&
                !presenter.ConfirmFlash(model, FirmwareVersionText(found.version))) {
                result = kFlashRejected;  // declined: no file error
            } else {
                std::string payloadWhy;
                const std::optional<UnlockPayload> unlock = LoadUnlockPayload(&payloadWhy);
                // A missing unlock payload is shown as an initial failure, yet the call still
                // returns kFlashDone because the flash was confirmed.
                if (!unlock) {
                    presenter.ShowStatus(kTextDeviceInitialFailed,
                                         "no unlock payload: " + payloadWhy);
                } else {
                    const FlashingState flashing(form, device);
                    // Declared after FlashingState, so the flasher is destroyed first and the
                    // window leaves its flashing state only once the sequence is over.
                    FirmwareFlasher flasher(device, *image, *unlock, presenter);
                    g_lastSucceeded = flasher.RunFlashSequence();
                }
            }
        }
    }
    presenter.SetPathEnabled(true);
    // Cleared here as well, because flashDevice was set before any check and FlashingState clears
    // it only when a flash ran.
    form.flashDevice = nullptr;
    return result;
}

}  // namespace z472::device
