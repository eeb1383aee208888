// Flashing a device's firmware: the whole update as the update window, the automatic
// built-in flash and z472ctl run it. UpdateFirmware picks the image (a file the user chooses,
// or the image built into the program), runs every check before any device traffic, asks
// for confirmation, puts the main window into its flashing state and runs the flash sequence
// (unlock, enter programming, erase, write, verify, restart and the keyboard's return).
//
// The device layer never includes a widget header: whoever shows the update (a skinned
// window, a terminal, a test) implements FlashPresenter, which only speaks in UI text ids,
// plain text and numbers.
//
// The main window while flashing: UpdateFirmware sets MainFormState::flashInProgress and
// flashDevice (the three transfer primitives then refuse that device, WindowBusy() is true,
// so the live preview, the re-read and the live colour poll defer themselves) and calls
// MainFormState::SetUiEnabled(false) around the sequence (nested: a dialog that already
// keeps the window disabled keeps it so); its onUiEnabledChanged disables the window, the
// tray's items (Exit included) and the program watch. Both are undone on every way out,
// also when the flash fails. The restart step clears flashInProgress as soon as the restart
// command went out, so the keyboard's return attaches through the normal Connect path.
//
// The end of the program during a flash: every wait of the sequence ends when the
// application terminates (MainFormState::RequestTerminate or QCoreApplication::quit); the
// sequence then stops at once without reporting success. IsFlashRunning() tells the end of
// the program that a flash is still on the call stack (it then waits for UpdateFirmware to
// return, which it does within one transfer's time).
#pragma once

#include <string>

namespace z472::device {

class TClassDevice;

// UI text ids the flashing shows.
inline constexpr int kTextFirmwareFileError = 220;    // "Firmware file error!"
inline constexpr int kTextConfirmFirmware = 221;      // "Are you sure to update the firmware?"
inline constexpr int kTextDeviceInitial = 222;        // "Device initial…"
inline constexpr int kTextDeviceInitialFailed = 223;  // "Device initial failed!"
inline constexpr int kTextDataWriting = 224;          // "Data written in ..."
inline constexpr int kTextDataWriteFailed = 225;      // "Data write failed!"
inline constexpr int kTextDataVerifying = 226;        // "Data Verification ..."
inline constexpr int kTextDataVerifyFailed = 227;     // "Data validation failed!"
inline constexpr int kTextDeviceReboot = 228;         // "Device reboot…"
inline constexpr int kTextDeviceRestartFailed = 229;  // "Device restart failed, please ..."
inline constexpr int kTextFirmwareUpdated = 230;      // "Firmware update is successful."

// Results of UpdateFirmware.
inline constexpr int kFlashDone = 0;      // flashed, or at least confirmed and attempted
inline constexpr int kFlashRejected = 1;  // file rejected, declined or failed to load
inline constexpr int kFlashNoFile = -1;   // no file chosen

// What the flashing shows and asks. Every call comes on the GUI thread, from inside
// UpdateFirmware; the presenter must outlive that call. Texts are UTF-8.
class FlashPresenter {
public:
    virtual ~FlashPresenter() = default;

    // The firmware open dialog. `filter` is FirmwareFileTypeName + "|" + FirmwareFileMask
    // (for the keyboard "Z472 F/W file|QV-4172-TR3391B-??????-*.??-????-????"); the dialog
    // adds its default extension ".hex". Returns the chosen file's path, empty when cancelled.
    virtual std::string ChooseFirmwareFile(const std::string& filter) = 0;

    // Asks whether to flash, with the message skin "skin_message.ini": the message is UI text
    // kTextConfirmFirmware followed by "\n\n(FW: <versionText>)", the title `modelName`.
    // True when the user agreed.
    virtual bool ConfirmFlash(const std::string& modelName, const std::string& versionText) = 0;

    // The file was refused before any device traffic: show UI text `textId`
    // (kTextFirmwareFileError) with the hint skin "skin_message_hint.ini". `reason` is the
    // first failed check in English ("image sum 0x1234 does not match 0x288A in the name"),
    // for a log, a tooltip or the command line.
    virtual void ShowFileError(int textId, const std::string& reason) = 0;

    // The path edit ("local file name"): its text (the file path, or for the confirmed
    // built-in image the model name followed by "(V: x.xx)"), enabled while nothing runs.
    virtual void ShowPathText(const std::string& text) = 0;
    virtual void SetPathEnabled(bool enabled) = 0;

    // The status caption: one of the UI texts kTextDeviceInitial .. kTextFirmwareUpdated.
    // `detail` is empty or says in English why a step failed ("verify of 0x8400: data
    // differs"), for a log or the command line.
    virtual void ShowStatus(int textId, const std::string& detail) = 0;

    // The progress bar: a new range (start of the write and of the verify), a value (bytes
    // done, every 1024 bytes), and the end (the range's maximum as its value).
    virtual void SetProgressRange(int min, int max, int value) = 0;
    virtual void SetProgress(int value) = 0;
    virtual void FillProgress() = 0;
};

// The whole update of `device` (the device shown in the main window).
//   internal: flash the image built into the program (FirmwareFileName), else the file the
//             user picks through presenter.ChooseFirmwareFile.
//   confirmInternal: with internal, ask before flashing (the automatic built-in flash);
//             a user file is always confirmed.
// Returns kFlashDone (0) when the flash was confirmed and attempted (whether it succeeded is
// in the last status: kTextFirmwareUpdated, or one of the failure texts), kFlashRejected (1)
// when the file was rejected (after ShowFileError), declined or failed to load, kFlashNoFile
// (-1) when no file was chosen. Never runs two flashes at once: a call while one is running
// returns kFlashRejected without touching anything.
int UpdateFirmware(TClassDevice& device, FlashPresenter& presenter, bool confirmInternal,
                   bool internal);

// The outcome of the last UpdateFirmware that flashed: true only when verify passed and the
// keyboard came back (status kTextFirmwareUpdated).
bool LastFlashSucceeded();

// A flash is running further down the call stack (UpdateFirmware has not returned).
bool IsFlashRunning();

// The version as the update texts show it: 0x0005 gives "0.05", 0x1234 gives "12.34" (BCD
// digits; a leading digit only from 0x1000 on).
std::string FirmwareVersionText(int version);

}  // namespace z472::device
