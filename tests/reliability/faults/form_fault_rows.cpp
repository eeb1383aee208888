// The exchange fault campaign through the real main form: the configurator's window
// (offscreen) on its emulated keyboard, each operation started the way the user starts it
// (the keyboard plugged in, "SAVE", another profile picked, a change made on the keyboard,
// "RESET DEFAULT" confirmed, a firmware flash while the window runs), with a lost
// acknowledgement and with the keyboard pulled out half-way. Afterwards the window is still
// there and usable, the profile selector shows the shown profile, the files are valid, and
// once the keyboard is plugged in again it and the files agree and the window shows it.
#include <QApplication>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "core/profile_record.h"
#include "core/profile_store.h"
#include "core/synthetic_firmware.h"
#include "device/class_device_4172.h"
#include "device/firmware_update.h"
#include "emulator/emulator_plug.h"
#include "emulator/keyboard_emulator.h"
#include "fault_operations.h"
#include "hid/inprocess_backend.h"
#include "shell/main_form.h"
#include "shell/shell_options.h"
#include "shell_test_util.h"
#include "test_util.h"
#include "ui/message_box.h"

namespace z472::test {
namespace {

using emulator::FaultRepeat;
using emulator::ReplyFault;

constexpr int kStartWaitMs = 10000;
// The keyboard acknowledges within 5 s: an operation with one fault ends well within this.
constexpr int kOperationBoundMs = 15000;

using faults::Op;
using faults::OpName;
enum class Fault { LostAck, Unplug };

// Answers the next message box of the form with `item` once it is up.
void AnswerMessageBox(shell::TForm1& form, std::string_view item) {
    QTimer::singleShot(0, [&form, item] {
        ui::TFormHint& box = form.MessageBoxForm();
        if (!WaitFor([&] { return box.isVisible() && box.Skin(); }, kStartWaitMs)) return;
        box.activateWindow();
        QApplication::setActiveWindow(&box);
        WaitFor([&] { return box.isActiveWindow(); });
        ClickSkinItem(&box, box.Image1(), box.Skin(), item);
        if (!WaitFor([&] { return !box.isVisible(); }, 3000)) box.done(99);
    });
}

// A flash presenter that picks the file and confirms.
class Presenter : public device::FlashPresenter {
public:
    std::string file;
    std::string ChooseFirmwareFile(const std::string&) override { return file; }
    bool ConfirmFlash(const std::string&, const std::string&) override { return true; }
    void ShowFileError(int, const std::string&) override {}
    void ShowPathText(const std::string&) override {}
    void SetPathEnabled(bool) override {}
    void ShowStatus(int, const std::string&) override {}
    void SetProgressRange(int, int, int) override {}
    void SetProgress(int) override {}
    void FillProgress() override {}
};

class FormFaultRows : public ::testing::TestWithParam<std::tuple<Op, Fault>> {
protected:
    void SetUp() override {
        ::setenv("XDG_RUNTIME_DIR", runtime_.folder().c_str(), 1);
        ::setenv("XDG_CURRENT_DESKTOP", "X-Test", 1);
        ::setenv("Z472_FLASH_UNLOCK", Z472_FLASH_UNLOCK_FILE, 1);
        shell::ShellOptions options = shell::ParseShellOptions({"--emulate"});
        options.configDir = config_.folder();
        options.skinFolder = Z472_BUILT_SKINS;
        form_ = std::make_unique<shell::TForm1>(options);
        ASSERT_EQ(form_->StartResultCode(), shell::TForm1::StartResult::Running)
            << form_->StartFailure();
        form_->PostCreateInit();
        ASSERT_TRUE(WaitFor([&] { return form_->isVisible() && kb().DataLoaded; }, kStartWaitMs));
    }
    void TearDown() override { form_.reset(); }

    device::TClassDevice4172& kb() { return *form_->Registry()->GetKeyboard(); }
    emulator::KeyboardEmulator& emu() { return *form_->Emulator(); }
    std::string Files() const { return config_.folder() + "emulated/"; }

    void Unplug() {
        form_->EmulatorBackend()->unplug(&emu());
        WaitFor([&] { return !kb().HidDevice; });
    }
    bool Plug() {
        QString why;
        const bool ok = emulator::PlugEmulator(*form_->EmulatorBackend(), emu(), &why);
        EXPECT_TRUE(ok) << why.toStdString();
        return ok;
    }

    QString SelectorCaption() {
        TSkinButton* b = FindButton(form_->MainSkin(), "Profile Select");
        return b ? b->Caption : QString();
    }

    TempDir config_;
    TempDir runtime_;
    std::unique_ptr<shell::TForm1> form_;
};

TEST_P(FormFaultRows, TheWindowStaysUsableAndTheNextAttachAgrees) {
    const auto [op, fault] = GetParam();
    TempDir files;
    std::string firmwareFile;
    if (op == Op::Flash) {
        const SyntheticFirmware fw = MakeSyntheticFirmware(0x0006, 0x8000 + 1024);
        firmwareFile = files.file(fw.fileName);
        std::ofstream(firmwareFile, std::ios::binary)
            << WriteIntelHex(fw.image, 0, static_cast<std::uint32_t>(fw.length - 1));
    }
    if (op == Op::Attach) Unplug();
    if (op == Op::Save) {
        ProfileRecord& shown = *kb().Store().Profile(kb().ShownProfile);
        shown.setSetting(2, shown.setting(2) == 5 ? 3 : 5);
        shown.setMatrixColour(0, 0, static_cast<std::uint8_t>(shown.matrixColour(0, 0) % 8 + 1));
    }

    // The fault, half-way through the operation.
    if (fault == Fault::LostAck) {
        const std::uint8_t code = op == Op::Save      ? emulator::kCmdWriteSettingMemory
                                  : op == Op::Preview ? emulator::kCmdBeginPreview
                                  : op == Op::Reset   ? emulator::kCmdResetProfile
                                                      : emulator::kCmdReadMemory;
        if (op == Op::Flash) {
            emulator::IspFault f;
            f.step = emulator::IspStep::Write;
            f.kind = emulator::IspFaultKind::LostReply;
            f.atPacket = 3;
            f.persistent = true;
            emu().isp().addFault(f);
        } else {
            emu().addCommandFault({code, ReplyFault::NoAcknowledgement, FaultRepeat::Once});
        }
    } else {
        const int n = op == Op::Attach    ? 20
                      : op == Op::Save    ? 5
                      : op == Op::Preview ? 3
                      : op == Op::ReRead  ? 8
                      : op == Op::Reset   ? 10
                                          : 30;
        emu().unplugAfter(n);
    }

    QElapsedTimer clock;
    clock.start();
    const int other = (kb().ShownProfile + 1) % 5;
    switch (op) {
        case Op::Attach:
            Plug();
            break;
        case Op::Save:
            form_->ClickItem("Apply");
            break;
        case Op::Preview:
            kb().ShowProfile(other);
            form_->RefreshProfileSelector();
            break;
        case Op::ReRead:
            emu().changeSettingOnKeyboard(2, emu().memory().setting(2) == 5 ? 2 : 5);
            WaitFor([&] { return kb().ReReadPending() || !kb().IsUsable(); }, kOperationBoundMs);
            WaitFor([&] { return !kb().ReReadPending() && kb().IsIdle(); }, kOperationBoundMs);
            break;
        case Op::Reset:
            AnswerMessageBox(*form_, "Ok");
            form_->ClickItem("RESET DEFAULT");
            break;
        case Op::Flash: {
            Presenter ui;
            ui.file = firmwareFile;
            (void)device::UpdateFirmware(kb(), ui, false, false);
            EXPECT_FALSE(device::LastFlashSucceeded()) << "a faulted flash reported success";
            break;
        }
    }
    WaitFor([&] { return kb().IsIdle(); }, kOperationBoundMs);
    const qint64 took = clock.elapsed();
    EXPECT_LT(took, kOperationBoundMs) << OpName(op);

    // What the user sees now: the window, enabled, the selector on the shown profile (with
    // the keyboard gone the window goes to the tray, as it does whenever no keyboard is
    // there; a failed flash leaves it up, its status is for the user to read).
    if (op != Op::Flash) {
        EXPECT_EQ(form_->isVisible(), kb().IsUsable());
    }
    EXPECT_TRUE(form_->FormState().UiEnabled()) << "the window stayed disabled";
    EXPECT_FALSE(form_->FormState().flashInProgress);
    EXPECT_EQ(SelectorCaption(), "PROFILE" + QString::number(kb().ShownProfile + 1));
    for (int i = 0; i < 5; ++i) {
        std::string why;
        const std::vector<std::uint8_t> bytes = ReadAll(kb().Store().ProfileFilePath(i));
        EXPECT_TRUE(ParseProfileRecord(bytes, &why)) << "profile " << i + 1 << ": " << why;
    }

    // The keyboard plugged in again (after a failed flash, flashed again).
    emu().clearFaults();
    emu().isp().clearFaults();
    WaitFor([&] { return false; }, 50);
    if (kb().HidDevice) Unplug();
    ASSERT_TRUE(WaitFor([&] { return !kb().HidDevice; }));
    ASSERT_TRUE(Plug());
    if (op == Op::Flash && emu().version() != 0x0006) {
        Presenter ui;
        ui.file = firmwareFile;
        (void)device::UpdateFirmware(kb(), ui, false, false);
        EXPECT_TRUE(device::LastFlashSucceeded()) << "a second flash did not repair it";
        WaitFor([&] { return kb().IsUsable() && kb().DataLoaded && kb().IsIdle(); }, 5000);
    }
    ASSERT_TRUE(WaitFor([&] { return kb().IsUsable() && kb().DataLoaded && kb().IsIdle(); }));
    EXPECT_TRUE(form_->FormState().UiEnabled());
    std::printf("%s: %lld ms, window %s after the next attach\n", OpName(op),
                static_cast<long long>(took), form_->isVisible() ? "shown" : "in the tray");
    EXPECT_EQ(emu().memory().blocksWithWrongSums(), 0u);
    std::string why;
    const auto active =
        ParseProfileRecord(ReadAll(kb().Store().ProfileFilePath(kb().ActiveProfile)), &why);
    ASSERT_TRUE(active) << why;
    DeviceMirror mirror;
    mirror.copyFrom(*active);
    EXPECT_TRUE(std::equal(mirror.bytes.begin(), mirror.bytes.end(), emu().memory().bytes.begin()))
        << "the keyboard and the active profile file disagree";
    EXPECT_EQ(SelectorCaption(), "PROFILE" + QString::number(kb().ShownProfile + 1));
}

std::string RowName(const ::testing::TestParamInfo<std::tuple<Op, Fault>>& info) {
    std::string name = OpName(std::get<0>(info.param));
    name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
    return name + (std::get<1>(info.param) == Fault::LostAck ? "_LostAck" : "_Unplug");
}

INSTANTIATE_TEST_SUITE_P(Rows, FormFaultRows,
                         ::testing::Combine(::testing::Values(Op::Attach, Op::Save, Op::Preview,
                                                              Op::ReRead, Op::Reset, Op::Flash),
                                            ::testing::Values(Fault::LostAck, Fault::Unplug)),
                         RowName);

}  // namespace
}  // namespace z472::test

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
