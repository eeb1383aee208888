/*
 * Runs the flash command in two steps. CheckFlashFile validates a firmware file into a FlashPlan
 * before any keyboard is touched. RunFlash then hands the plan's path to UpdateFirmware through
 * TerminalPresenter, which answers the update's questions without asking and turns its status and
 * progress callbacks into stderr lines. After the update, RunFlash builds any failure reason from
 * the presenter's last status, detail and file error, and compares the keyboard's reported version
 * with the plan's.
 */
#include "flash_command.h"

#include <unistd.h>
#include <cstdio>

#include "cli.h"
#include "core/firmware_image.h"
#include "core/firmware_name.h"
#include "core/ui_texts.h"
#include "core/utf16.h"
#include "device/firmware_update.h"

namespace z472ctl {
namespace {

using namespace z472::device;

// The English UI text `id`.
std::string EnglishText(int id) {
    // An id outside the English list gives "[id]" instead of a text; for example, the presenter's
    // starting lastStatus_ of -1 prints as "[-1]".
    const auto list = z472::TextListEntries(z472::kLanguageEnglish);
    if (id < 0 || static_cast<std::size_t>(id) >= list.size())
        return "[" + std::to_string(id) + "]";
    return z472::Utf16ToUtf8(std::u16string(list[static_cast<std::size_t>(id)]));
}

// Status and progress on stderr; no questions: the file is the one given, and it is flashed.
class TerminalPresenter : public FlashPresenter {
public:
    // tty_ is fixed at construction from whether file descriptor 2 (stderr) is a terminal. It
    // decides between redrawing one progress line and printing one line per update.
    explicit TerminalPresenter(std::string path) : path_(std::move(path)), tty_(isatty(2) != 0) {}

    // Neither question waits for input: the file is always the constructor's path, and the flash
    // is always confirmed.
    std::string ChooseFirmwareFile(const std::string&) override { return path_; }
    bool ConfirmFlash(const std::string&, const std::string&) override { return true; }
    void ShowFileError(int textId, const std::string& reason) override {
        // An open progress line is ended first, so the message starts on a line of its own.
        EndLine();
        std::fprintf(stderr, "z472ctl: %s %s\n", EnglishText(textId).c_str(), reason.c_str());
        // Kept so RunFlash can tell a refused file apart from other failures.
        fileError_ = reason;
    }
    void ShowPathText(const std::string&) override {}
    void SetPathEnabled(bool) override {}
    void ShowStatus(int textId, const std::string& detail) override {
        EndLine();
        lastStatus_ = textId;
        if (detail.empty())
            std::fprintf(stderr, "%s\n", EnglishText(textId).c_str());
        else
            std::fprintf(stderr, "%s (%s)\n", EnglishText(textId).c_str(), detail.c_str());
        // Only a non-empty detail replaces lastDetail_, so a later status without detail keeps the
        // earlier one for the failure message.
        if (!detail.empty()) lastDetail_ = detail;
    }
    void SetProgressRange(int, int max, int value) override {
        max_ = max;
        Show(value);
    }
    void SetProgress(int value) override { Show(value); }
    void FillProgress() override { Show(max_); }

    int lastStatus() const { return lastStatus_; }
    const std::string& lastDetail() const { return lastDetail_; }
    const std::string& fileError() const { return fileError_; }

private:
    void Show(int value) {
        // With no range yet (max_ of 0) nothing is printed, which also keeps the division below
        // from dividing by zero.
        if (max_ <= 0) return;
        // The product is taken in long long so large byte counts cannot overflow int; for example,
        // value 32768 of max 65536 gives 3276800 / 65536 = 50.
        const int percent = static_cast<int>(100LL * value / max_);
        if (tty_) {
            std::fprintf(stderr, "\r  %3d%%  %d of %d bytes", percent, value, max_);
            // The carriage return redraws the same line, and open_ records that this line still
            // needs a newline before any other text.
            open_ = true;
        } else {
            std::fprintf(stderr, "  %3d%%  %d of %d bytes\n", percent, value, max_);
        }
        std::fflush(stderr);
    }
    void EndLine() {
        if (open_) std::fputc('\n', stderr);
        open_ = false;
    }

    std::string path_;
    bool tty_;
    bool open_ = false;
    int max_ = 0;
    int lastStatus_ = -1;
    std::string lastDetail_;
    std::string fileError_;
};

}  // namespace

bool CheckFlashFile(const std::string& path, FlashPlan& plan, std::string& refusal) {
    auto image = std::make_unique<z472::FlashImage>();
    z472::FirmwareCheck found;
    std::string why;
    // On refusal the plan is left untouched and refusal carries CheckFirmware's reason with the
    // prefix.
    if (!z472::CheckFirmware(path, nullptr, 0, z472::kFirmwareImageName, *image, found, &why)) {
        refusal = "firmware file refused: " + why;
        return false;
    }
    plan.path = path;
    plan.version = found.version;
    plan.fileName = std::string(z472::FileNamePart(path));
    return true;
}

int RunFlash(TClassDevice4172& keyboard, const FlashPlan& plan) {
    std::fprintf(stderr, "flashing %s (FW: %s) into the keyboard at FW: %s\n",
                 plan.fileName.c_str(), FirmwareVersionText(plan.version).c_str(),
                 FirmwareVersionText(keyboard.FirmwareVersion).c_str());
    TerminalPresenter presenter(plan.path);
    const int result = UpdateFirmware(keyboard, presenter, false, false);
    // Three gates follow in order. UpdateFirmware must return kFlashDone, LastFlashSucceeded must
    // hold, and the keyboard's FirmwareVersion afterwards must equal the version in the plan.
    if (result != kFlashDone)
        return Fail(presenter.fileError().empty()
                        ? "the firmware was not flashed"
                        : "firmware file refused: " + presenter.fileError());
    // The reason is the last status text shown, followed by its last non-empty detail in
    // parentheses.
    if (!LastFlashSucceeded())
        return Fail("flashing failed: " + EnglishText(presenter.lastStatus()) +
                    (presenter.lastDetail().empty() ? "" : " (" + presenter.lastDetail() + ")"));
    if (keyboard.FirmwareVersion != plan.version)
        return Fail(
            "the keyboard came back with FW: " + FirmwareVersionText(keyboard.FirmwareVersion) +
            ", not the flashed FW: " + FirmwareVersionText(plan.version));
    std::printf("flashed: the keyboard runs FW: %s\n",
                FirmwareVersionText(keyboard.FirmwareVersion).c_str());
    return kExitOk;
}

}  // namespace z472ctl
