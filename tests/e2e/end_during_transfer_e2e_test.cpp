// Ending the program while it is busy with the keyboard. The built configurator runs as its
// own process with a HID bridge; z472-emulator plugs in over the bridge, slowed by its delay
// fault so that an attach, a SAVE, a live preview or a re-read takes long enough to be
// caught in the middle, and traces every report so the test knows when it is. Then the
// program is asked to end in each of the three ways a user has: the tray menu's "Exit", a
// second start with "Destroy", and SIGTERM (a logout). Whatever the moment, the program must
// end by itself with status 0 and without a sanitizer report (this test also runs in the
// AddressSanitizer build), leave valid profile files, and leave the keyboard's stored
// blocks whole (every block sum right).
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "core/file_io.h"
#include "core/profile_record.h"
#include "e2e_desktop.h"
#include "e2e_program.h"
#include "e2e_skin_items.h"
#include "emulator/keyboard_memory.h"
#include "test_util.h"
// Its own connection to the X server; no Xlib header comes with it.
#include "e2e_x11.h"

namespace z472::e2e {
namespace {

constexpr char kTitle[] = "Brimvale Z472-PLT";
// Bounds on failures only; passing waits end as soon as their condition holds.
constexpr int kStartMs = 30000;
constexpr int kStepMs = 15000;
// The keyboard answers every report this late while the operation runs: a SAVE of an
// unchanged profile (five commands) then lasts well over a second. An attach has over 20
// commands: slowed less, it still ends well inside the 10 s a "Destroy" waits.
constexpr int kSlowReplyMs = 300;
constexpr int kSlowAttachReplyMs = 100;

enum class Operation { Attach, Save, Preview, ReRead };
enum class EndRequest { TrayExit, Destroy, Terminate };

const char* NameOf(Operation op) {
    switch (op) {
        case Operation::Attach:
            return "Attach";
        case Operation::Save:
            return "Save";
        case Operation::Preview:
            return "Preview";
        case Operation::ReRead:
            return "ReRead";
    }
    return "?";
}

const char* NameOf(EndRequest end) {
    switch (end) {
        case EndRequest::TrayExit:
            return "TrayExit";
        case EndRequest::Destroy:
            return "Destroy";
        case EndRequest::Terminate:
            return "Terminate";
    }
    return "?";
}

struct Case {
    Operation op;
    EndRequest end;
};

std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
    return std::string(NameOf(info.param.op)) + "_" + NameOf(info.param.end);
}

// The number of lines of a text file that start with `prefix`.
int CountLines(const std::string& path, const std::string& prefix) {
    std::ifstream in(path);
    int n = 0;
    for (std::string line; std::getline(in, line);)
        if (line.rfind(prefix, 0) == 0) ++n;
    return n;
}

class EndDuringTransferE2eTest : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        Z472_REQUIRE_DESKTOP();
        ASSERT_TRUE(x_.connected());
        ASSERT_EQ(::pipe2(keyboardInput_.data(), O_CLOEXEC), 0);
    }

    void TearDown() override {
        for (int fd : keyboardInput_)
            if (fd >= 0) ::close(fd);
    }

    std::string Socket() const { return folder_.file("bridge.sock"); }
    std::string ConfigFolder() const { return folder_.folder() + "config/"; }
    std::string Trace() const { return folder_.file("keyboard.log"); }

    std::unique_ptr<Configurator> Start(const std::vector<std::string>& arguments,
                                        const std::string& logName,
                                        std::string program = Z472_CONFIGURATOR, int stdinFd = -1) {
        auto run = std::make_unique<Configurator>(EnvVars{{"XDG_RUNTIME_DIR", runtime_.folder()}},
                                                  folder_.file(logName), std::move(program));
        std::string why;
        EXPECT_TRUE(run->start(arguments, &why, stdinFd)) << why;
        return run;
    }

    // A command line for the emulated keyboard (its stdin).
    void TellKeyboard(const std::string& line) {
        const std::string text = line + "\n";
        ASSERT_EQ(::write(keyboardInput_[1], text.data(), text.size()), ssize_t(text.size()));
    }

    bool TraceShows(const std::string& prefix, int atLeast = 1) {
        return WaitUntil([&] { return CountLines(Trace(), prefix) >= atLeast; }, kStepMs);
    }
    // Runs `act` and waits until the trace shows one more report starting with `prefix`.
    bool TraceShowsAfter(const std::string& prefix, const std::function<void()>& act) {
        const int before = CountLines(Trace(), prefix);
        act();
        return TraceShows(prefix, before + 1);
    }

    // The main window's origin on the screen and a click on an item of a skin in it.
    void ClickItem(unsigned long window, const std::string& ini, const std::string& name,
                   int offsetX = 0, int offsetY = 0) {
        const std::optional<ScreenRect> item =
            SkinItemRect(std::string(Z472_BUILT_SKINS) + ini, name);
        ASSERT_TRUE(item.has_value()) << name << " not in " << ini;
        const ScreenRect origin = x_.rootGeometry(window);
        x_.click(origin.x + offsetX + item->centreX(), origin.y + offsetY + item->centreY());
    }

    // Opens the tray icon's menu with a right click and clicks its last item, "Exit".
    void ClickTrayExit(pid_t pid, unsigned long mainWindow) {
        unsigned long icon = 0;
        ASSERT_TRUE(WaitUntil(
            [&] {
                for (unsigned long w : x_.viewableWindowsOf(pid)) {
                    const ScreenRect r = x_.rootGeometry(w);
                    if (w != mainWindow && r.width > 0 && r.width <= 64 && r.height <= 64) icon = w;
                }
                return icon != 0;
            },
            kStepMs))
            << "no tray icon";
        const ScreenRect at = x_.rootGeometry(icon);
        x_.rightClick(at.centreX(), at.centreY());
        unsigned long menu = 0;
        ASSERT_TRUE(WaitUntil(
            [&] {
                for (unsigned long w : x_.viewableWindowsOf(pid)) {
                    const ScreenRect r = x_.rootGeometry(w);
                    if (w != mainWindow && w != icon && r.height > 40) menu = w;
                }
                return menu != 0;
            },
            kStepMs))
            << "the tray menu did not open";
        const ScreenRect r = x_.rootGeometry(menu);
        // "Exit" is the last item; its middle lies a little above the menu's bottom edge.
        x_.click(r.centreX(), r.y + r.height - 12);
    }

    // The configurator's profile files are whole, and so is every block the keyboard stores.
    void ExpectDataWhole() {
        for (int i = 1; i <= 5; ++i) {
            const std::string path = ConfigFolder() + "Default" + std::to_string(i) + ".Z472";
            const FileContents file = ReadFileLimited(path, 1 << 20);
            ASSERT_EQ(file.status, ReadStatus::Ok) << path << ": " << file.error;
            std::string why;
            EXPECT_TRUE(ParseProfileRecord(file.bytes, &why).has_value()) << path << ": " << why;
        }
        const FileContents image =
            ReadFileLimited(ConfigFolder() + "emulated/" + emulator::kMemoryImageFileName, 1 << 20);
        ASSERT_EQ(image.status, ReadStatus::Ok) << image.error;
        std::string why;
        const auto parsed = emulator::ParseMemoryImage(image.bytes, &why);
        ASSERT_TRUE(parsed.has_value()) << why;
        const emulator::KeyboardMemory& m = parsed->memory;
        struct Block {
            const char* name;
            ByteSpan bytes;
        };
        std::vector<Block> blocks = {{"settings", m.settingsBlock()}, {"matrix", m.matrixBlock()}};
        for (int key = 0; key < emulator::kActionCount; ++key)
            blocks.push_back({"action", m.actionBlock(key)});
        for (const Block& b : blocks) {
            const std::size_t data = b.bytes.size() - 2;
            EXPECT_EQ(BlockSum(b.bytes.first(data)), GetU16(&b.bytes[data])) << b.name;
        }
    }

    test::TempDir folder_;
    test::TempDir runtime_;
    XSession x_;
    std::array<int, 2> keyboardInput_{-1, -1};
};

TEST_P(EndDuringTransferE2eTest, TheProgramEndsCleanlyAndKeepsEverythingWhole) {
    const Case c = GetParam();
    auto program = Start({"--hid-bridge", Socket(), "--config-dir", ConfigFolder()}, "program.log");
    ASSERT_TRUE(WaitUntil([&] { return PathExists(Socket()); }, kStartMs)) << program->log();

    std::vector<std::string> keyboardArgs = {"--connect",    Socket(),  "--config-dir",
                                             ConfigFolder(), "--trace", "--no-timing"};
    if (c.op == Operation::Attach) {
        keyboardArgs.push_back("--delay");
        keyboardArgs.push_back(std::to_string(kSlowAttachReplyMs));
    }
    auto keyboard = Start(keyboardArgs, "keyboard.log", Z472_EMULATOR, keyboardInput_[0]);

    unsigned long window = 0;
    if (c.op != Operation::Attach) {
        ASSERT_TRUE(WaitUntil(
            [&] {
                window = x_.findClientWindow(program->pid(), kTitle);
                return window != 0 && x_.isViewable(window);
            },
            kStartMs))
            << "the window did not open" << program->log();
        TellKeyboard("delay " + std::to_string(kSlowReplyMs));
        ASSERT_TRUE(TraceShows("ok delay")) << keyboard->log();
    }

    // The operation, caught when its first slow report is on its way.
    bool exitRefused = false;  // the tray's "Exit" is greyed while the window is busy
    switch (c.op) {
        case Operation::Attach:
            ASSERT_TRUE(TraceShows("OUT 08 01")) << keyboard->log();
            break;
        case Operation::Save:
            ASSERT_TRUE(
                TraceShowsAfter("OUT 08 02", [&] { ClickItem(window, "skin_main.ini", "Apply"); }))
                << keyboard->log() << program->log();
            exitRefused = true;
            break;
        case Operation::Preview: {
            const std::optional<ScreenRect> page =
                SkinItemRect(std::string(Z472_BUILT_SKINS) + "skin_main.ini", "Page Pos");
            ASSERT_TRUE(page.has_value());
            // One of the two rollover radios is not chosen yet: choosing it previews. The
            // performance page is brought to the front first (a click on its tab).
            const int before = CountLines(Trace(), "OUT 08 21");
            const char* const radios[] = {"Key Game Mode", "Key Std Mode"};
            for (int attempt = 0; attempt < 6; ++attempt) {
                ClickItem(window, "skin_main.ini", "Page1");
                ClickItem(window, "Z472/skin_performance.ini", radios[attempt % 2], page->x,
                          page->y);
                if (WaitUntil([&] { return CountLines(Trace(), "OUT 08 21") > before; }, 2000))
                    break;
            }
            ASSERT_TRUE(TraceShows("OUT 08 21", before + 1)) << keyboard->log() << program->log();
            break;
        }
        case Operation::ReRead:
            ASSERT_TRUE(TraceShowsAfter("OUT 08 03", [&] { TellKeyboard("fn-brightness-up"); }))
                << keyboard->log() << program->log();
            break;
    }

    std::unique_ptr<Configurator> destroy;
    switch (c.end) {
        case EndRequest::TrayExit:
            ClickTrayExit(program->pid(), window);
            break;
        case EndRequest::Destroy:
            destroy = Start({"Destroy", "--config-dir", ConfigFolder()}, "destroy.log");
            break;
        case EndRequest::Terminate:
            program->signal(SIGTERM);
            break;
    }

    if (c.end == EndRequest::TrayExit && exitRefused) {
        // Greyed while SAVE runs: the program goes on and finishes the write, and "Exit"
        // ends it once the window is usable again.
        ASSERT_TRUE(TraceShows("OUT 08 07", CountLines(Trace(), "OUT 08 02"))) << keyboard->log();
        EXPECT_TRUE(program->running()) << "Exit was not refused during SAVE" << program->log();
        TellKeyboard("delay 0");
        for (int attempt = 0; attempt < 10 && program->running(); ++attempt) {
            x_.tapKey("Escape");  // a menu still open from the refused click
            ClickTrayExit(program->pid(), window);
            (void)program->waitForExit(1500);
        }
    }

    const std::optional<int> status = program->waitForExit(kStartMs);
    ASSERT_TRUE(status.has_value()) << "the program did not end" << program->log();
    EXPECT_EQ(*status, 0) << program->log();
    const std::string output = test::TailOfFile(program->logPath(), 100000);
    EXPECT_EQ(output.find("Sanitizer"), std::string::npos) << output;
    EXPECT_EQ(output.find("runtime error"), std::string::npos) << output;
    if (destroy) {
        const std::optional<int> destroyStatus = destroy->waitForExit(kStartMs);
        ASSERT_TRUE(destroyStatus.has_value()) << destroy->log();
        EXPECT_EQ(*destroyStatus, 0) << destroy->log();
    }
    // The keyboard ends with the connection and keeps its memory.
    ::close(keyboardInput_[1]);
    keyboardInput_[1] = -1;
    ASSERT_TRUE(keyboard->waitForExit(kStartMs).has_value()) << keyboard->log();
    ExpectDataWhole();
}

std::vector<Case> AllCases() {
    std::vector<Case> cases;
    for (Operation op : {Operation::Attach, Operation::Save, Operation::Preview, Operation::ReRead})
        for (EndRequest end : {EndRequest::TrayExit, EndRequest::Destroy, EndRequest::Terminate})
            cases.push_back({op, end});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(EveryOperationAndRequest, EndDuringTransferE2eTest,
                         ::testing::ValuesIn(AllCases()), CaseName);

}  // namespace
}  // namespace z472::e2e
