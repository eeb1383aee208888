// The emulated keyboard over the bridge: in this process through BridgeClient, and as the
// z472-emulator program in a child process, driven through its stdin.
#include <filesystem>

#include "bridge_test_util.h"
#include "emulator/keyboard_emulator.h"
#include "emulator/z472_report_descriptor.h"
#include "emulator_process.h"

namespace z472::hid::bridge_test {
namespace {

using emulator::KeyboardEmulator;

// The keyboard model's match (vendor, product, vendor usage page and usage, 64-byte input
// and output reports, report id 8 for both).
bool MatchesKeyboard(const HidDevice& d) {
    // The capabilities are read once and reused for the usage page, usage and both report lengths
    // below.
    const HidCaps caps = d.caps();
    // True when report id 8 is among the ids the device lists for the given report type; both
    // input and output must list it.
    auto has8 = [&](ReportType type) {
        const auto ids = d.reportIds(type);
        return std::find(ids.begin(), ids.end(), 8) != ids.end();
    };
    // Every condition must hold, so an unplugged device, or one that differs in any single field,
    // is not checked out by the callback.
    return d.isPluggedIn() && d.attributes().vendorId == 0x062A &&
           d.attributes().productId == 0x8566 && caps.usagePage == 0xFF19 && caps.usage == 0xFF19 &&
           caps.inputReportByteLength == 64 && caps.outputReportByteLength == 64 &&
           has8(ReportType::Input) && has8(ReportType::Output);
}

// Builds a full 64-byte output report, the length MatchesKeyboard requires: byte 0 is the command
// report id, byte 1 the command code, and the rest stays zero.
Bytes Command(std::uint8_t code) {
    Bytes r(64, 0);
    r[0] = emulator::kCommandReportId;
    r[1] = code;
    return r;
}

// Sends a command and waits for the input report that echoes it.
bool CommandAcknowledged(BridgeRig& rig, HidDevice& device, std::uint8_t code) {
    // Only reports that arrive after this write count, so an echo of the same code left from an
    // earlier command cannot make the wait pass at once.
    const std::size_t from = rig.inputs.size();
    const Bytes report = Command(code);
    std::size_t written = 0;
    // A write that moves fewer than 64 bytes is treated as a failure, the same as one that fails
    // outright.
    if (!device.writeOutput(report.data(), report.size(), &written) || written != 64) return false;
    return WaitUntil([&] {
        // The report id is checked apart from the data, and the echoed code is the first data
        // byte.
        for (std::size_t i = from; i < rig.inputs.size(); ++i)
            if (rig.inputs[i].id == 8 && static_cast<std::uint8_t>(rig.inputs[i].data[0]) == code)
                return true;
        return false;
    });
}

// Scans every input received since the rig started, whatever its report id, so a report that
// arrived before the call is still found.
bool SawCode(const BridgeRig& rig, std::uint8_t code) {
    for (const auto& input : rig.inputs)
        if (static_cast<std::uint8_t>(input.data[0]) == code) return true;
    return false;
}

TEST(BridgeEmulator, KeyboardInThisProcessIsMatchedAndAnswersLikeInProcess) {
    BridgeRig rig;
    // The BridgeClient below presents this emulator to the rig's socket as a device, all within
    // this test's process.
    KeyboardEmulator emu;  // factory memory, no timing model, nothing kept on disk
    BridgeClient client(emu);
    QString why;
    ASSERT_TRUE(client.connectTo(rig.path, &why)) << why.toStdString();
    // One arrival means the rig has accepted the device's HELLO.
    ASSERT_TRUE(WaitUntil([&] { return rig.arrivals == 1; }));
    auto device = rig.controller.checkOutByCallback(MatchesKeyboard);
    ASSERT_TRUE(device);
    EXPECT_EQ(device->productName(), emulator::kDefaultProductName);
    EXPECT_EQ(device->attributes().versionNumber, emu.version());

    EXPECT_TRUE(CommandAcknowledged(rig, *device, emulator::kCmdReportSettings));
    // The data holds the 64-byte report without its id byte, which is carried in `id`.
    EXPECT_EQ(rig.inputs.back().data.size(), 63);

    // A feature read gives what the keyboard gives when asked directly.
    const std::size_t length = emulator::kSettingsFeatureBytes + 1;
    // Byte 0 carries the feature report id, so the buffer is one byte longer than the feature
    // data.
    Bytes viaBridge(length, 0);
    viaBridge[0] = emulator::kFeatureSettings;
    std::size_t got = 0;
    ASSERT_TRUE(device->getFeature(viaBridge.data(), viaBridge.size(), &got));
    Bytes direct;
    // The reference answer comes straight from the emulator, with the same id and length. Only the
    // first `got` bytes of the bridge buffer are compared, because the buffer may be longer than
    // the reply.
    ASSERT_TRUE(emu.onGetFeature(emulator::kFeatureSettings, length, direct));
    EXPECT_EQ(got, direct.size());
    EXPECT_EQ(Bytes(viaBridge.begin(), viaBridge.begin() + static_cast<std::ptrdiff_t>(got)),
              direct);

    // An all-zero matrix is sent only to check that a feature write passes through the bridge; its
    // content is not checked.
    Bytes matrix(emulator::kCustomMatrixBytes + 1, 0);
    matrix[0] = emulator::kFeatureCustomMatrix;
    EXPECT_TRUE(device->setFeature(matrix.data(), matrix.size()));

    // A change made on the keyboard reaches the program as the keyboard's own reports.
    emu.pressFnBrightnessDown();
    // A press made on the emulator side must arrive unasked, as an input report carrying the
    // settings-changed code.
    ASSERT_TRUE(WaitUntil([&] { return SawCode(rig, emulator::kReportSettingsChanged); }));
}

// ---- z472-emulator as a child process -----------------------------------------------------

using test::EmulatorProcess;
using test::kEmulatorProgram;

TEST(BridgeEmulator, EmulatorProgramPlugsInIsDrivenFromStdinAndUnplugsOnQuit) {
    ASSERT_TRUE(std::filesystem::exists(kEmulatorProgram.toStdString()))
        << "build the z472-emulator target first";
    BridgeRig rig;
    // The configuration folder lies inside the rig's temporary folder, so the memory the emulator
    // keeps on disk is removed with the rig.
    const QString config = QString::fromStdString(rig.dir.folder() + "config");
    // The firmware version given here comes back as the device's versionNumber checked below. The
    // 10000 ms waits leave time for a child process to start.
    EmulatorProcess emu({"--connect", rig.path, "--no-timing", "--config-dir", config,
                         "--firmware-version", "0x0099"});
    ASSERT_TRUE(WaitUntil([&] { return rig.arrivals == 1; }, 10000)) << emu.err.toStdString();
    auto device = rig.controller.checkOutByCallback(MatchesKeyboard);
    ASSERT_TRUE(device);
    EXPECT_EQ(device->attributes().versionNumber, 0x0099);
    EXPECT_TRUE(CommandAcknowledged(rig, *device, emulator::kCmdReportSettings));

    emu.say("fn-brightness-down\n");
    EXPECT_TRUE(WaitUntil([&] { return SawCode(rig, emulator::kReportSettingsChanged); }));
    // A malformed command only prints a usage error; the program keeps reading stdin, which is why
    // the later "quit" still works.
    emu.say("press 7\n");
    EXPECT_TRUE(WaitUntil([&] { return emu.out.contains("error: usage: press N"); }));

    emu.say("quit\n");
    // finished() waits for the child to exit; quitting must also unplug the device from the
    // program's side.
    ASSERT_TRUE(emu.finished());
    EXPECT_EQ(emu.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(emu.process.exitCode(), 0);
    ASSERT_TRUE(WaitUntil([&] { return !device->isPluggedIn(); }));
    // The keyboard kept its memory in the emulated/ folder of the configuration folder.
    EXPECT_FALSE(std::filesystem::is_empty((config + "/emulated").toStdString()));
}

TEST(BridgeEmulator, EmulatorProgramUnplugFaultAndPlugAgain) {
    BridgeRig rig;
    const QString config = QString::fromStdString(rig.dir.folder() + "config");
    EmulatorProcess emu(
        {"--connect", rig.path, "--no-timing", "--config-dir", config, "--unplug-after", "2"});
    ASSERT_TRUE(WaitUntil([&] { return rig.arrivals == 1; }, 10000)) << emu.err.toStdString();
    auto device = rig.controller.checkOutByCallback(MatchesKeyboard);
    ASSERT_TRUE(device);
    EXPECT_TRUE(CommandAcknowledged(rig, *device, emulator::kCmdReportSettings));
    const Bytes report = Command(emulator::kCmdReportSettings);
    std::size_t written = 0;
    (void)device->writeOutput(report.data(), report.size(), &written);  // the second transfer
    ASSERT_TRUE(WaitUntil([&] { return !device->isPluggedIn(); }));
    EXPECT_TRUE(WaitUntil([&] { return emu.out.contains("unplugged:"); }));
    // The dead device is handed back to the controller before the emulator plugs in again.
    rig.controller.checkIn(device);

    emu.say("plug\n");
    ASSERT_TRUE(WaitUntil([&] { return rig.arrivals == 2; }, 10000)) << emu.err.toStdString();
    device = rig.controller.checkOutByCallback(MatchesKeyboard);
    ASSERT_TRUE(device);
    // Each connection gets the next location number, so the second plug-in shows up as bridge:2.
    EXPECT_EQ(device->location(), "bridge:2");
    EXPECT_TRUE(CommandAcknowledged(rig, *device, emulator::kCmdReportSettings));
    emu.say("quit\n");
    EXPECT_TRUE(emu.finished());
}

TEST(BridgeEmulator, EmulatorProgramEndsWhenTheProgramCloses) {
    test::TempDir config;
    // The rig is held by a pointer so it can be destroyed partway through, closing the socket from
    // the program's side while the emulator still runs.
    std::unique_ptr<BridgeRig> rig = std::make_unique<BridgeRig>();
    EmulatorProcess emu({"--connect", rig->path, "--no-timing", "--config-dir",
                         QString::fromStdString(config.folder())});
    ASSERT_TRUE(WaitUntil([&] { return rig->arrivals == 1; }, 10000)) << emu.err.toStdString();
    // Destroying the rig closes the connection; the emulator must then exit by itself with code 0
    // and report why.
    rig.reset();
    ASSERT_TRUE(emu.finished());
    EXPECT_EQ(emu.process.exitCode(), 0);
    EXPECT_TRUE(emu.out.contains("unplugged: the program closed the connection"))
        << emu.out.toStdString();
}

TEST(BridgeEmulator, EmulatorProgramCommandLineErrors) {
    test::TempDir dir;
    const QString config = QString::fromStdString(dir.folder());
    struct Case {
        const char* name;
        QStringList arguments;
        int exitCode;
        const char* text;  // on stdout for --help, else on stderr
    };
    // Help exits with 0 and prints to stdout. Argument errors exit with 2. A socket path that
    // nobody listens on exits with 1.
    const Case cases[] = {
        {"help", {"--help"}, 0, "--no-timing"},
        {"no socket", {"--config-dir", config}, 2, "--connect PATH is required"},
        {"unknown option", {"--connect", "x", "--colour"}, 2, "unknown option --colour"},
        {"bad fault kind", {"--connect", "x", "--fault", "0x05:sulk"}, 2, "bad fault"},
        {"bad version",
         {"--connect", "x", "--firmware-version", "0x10000"},
         2,
         "bad firmware version"},
        {"nobody listening",
         {"--connect", QString::fromStdString(dir.file("none.sock")), "--config-dir", config,
          "--no-timing"},
         1,
         "cannot connect"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EmulatorProcess emu(c.arguments);
        ASSERT_TRUE(emu.finished());
        EXPECT_EQ(emu.process.exitCode(), c.exitCode);
        // The expected text is looked for on stdout only for the case that exits with 0, and on
        // stderr otherwise.
        const QString& text = c.exitCode == 0 ? emu.out : emu.err;
        EXPECT_TRUE(text.contains(c.text)) << text.toStdString();
    }
}

}  // namespace
}  // namespace z472::hid::bridge_test
