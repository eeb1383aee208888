// Ending the program while the key-combination editor is open and holds the keyboard grab.
// The built configurator runs as its own process on the emulated keyboard; the editor is
// opened as the user opens it (the assignment page's tab, the key's button, the key action
// menu by keyboard), then the program is asked to end by SIGTERM (a logout) or by a second
// start with "Destroy". It must end by itself with status 0 and without a sanitizer report
// (this test also runs in the AddressSanitizer build), and the keyboard must be free again.
#include <signal.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "e2e_desktop.h"
#include "e2e_program.h"
#include "e2e_skin_items.h"
#include "test_util.h"
// Its own connection to the X server; no Xlib header comes with it.
#include "e2e_x11.h"

namespace z472::e2e {
namespace {

constexpr char kTitle[] = "Brimvale Z472-PLT";
// Bounds on failures only; passing waits end as soon as their condition holds.
constexpr int kStartMs = 30000;
constexpr int kStepMs = 15000;
// The key-combination editor's picture (skin_shortcut.ini).
constexpr int kEditorWidth = 480;
constexpr int kEditorHeight = 262;

enum class EndRequest { Terminate, Destroy };

class MacroWindowEndE2eTest : public ::testing::TestWithParam<EndRequest> {
protected:
    void SetUp() override {
        Z472_REQUIRE_DESKTOP();
        ASSERT_TRUE(x_.connected());
    }

    std::string ConfigFolder() const { return folder_.folder() + "config/"; }

    std::unique_ptr<Configurator> Start(const std::vector<std::string>& arguments,
                                        const std::string& logName) {
        auto run = std::make_unique<Configurator>(EnvVars{{"XDG_RUNTIME_DIR", runtime_.folder()}},
                                                  folder_.file(logName));
        std::string why;
        EXPECT_TRUE(run->start(arguments, &why)) << why;
        return run;
    }

    void ClickItem(unsigned long window, const std::string& ini, const std::string& name,
                   int offsetX = 0, int offsetY = 0) {
        const std::optional<ScreenRect> item =
            SkinItemRect(std::string(Z472_BUILT_SKINS) + ini, name);
        ASSERT_TRUE(item.has_value()) << name << " not in " << ini;
        const ScreenRect origin = x_.rootGeometry(window);
        x_.click(origin.x + offsetX + item->centreX(), origin.y + offsetY + item->centreY());
    }

    // A viewable window of the program other than `except` whose size passes `fits`.
    template <class Fits>
    unsigned long WindowOf(pid_t pid, unsigned long except, Fits fits) {
        for (unsigned long w : x_.viewableWindowsOf(pid)) {
            const ScreenRect r = x_.rootGeometry(w);
            if (w != except && fits(r)) return w;
        }
        return 0;
    }

    test::TempDir folder_;
    test::TempDir runtime_;
    XSession x_;
};

TEST_P(MacroWindowEndE2eTest, TheProgramEndsCleanlyWithTheEditorOpenAndTheKeyboardIsFree) {
    auto program = Start({"--emulate", "--config-dir", ConfigFolder()}, "program.log");
    unsigned long window = 0;
    ASSERT_TRUE(WaitUntil(
        [&] {
            window = x_.findClientWindow(program->pid(), kTitle);
            return window != 0 && x_.isViewable(window);
        },
        kStartMs))
        << "the window did not open" << program->log();

    // The assignment page, then the menu under key G1 (the page exists once the keyboard's
    // data is read, so the clicks are repeated until the menu opens).
    const std::optional<ScreenRect> page =
        SkinItemRect(std::string(Z472_BUILT_SKINS) + "skin_main.ini", "Page Pos");
    ASSERT_TRUE(page.has_value());
    auto isMenu = [](const ScreenRect& r) { return r.height > 100 && r.width < 600; };
    unsigned long menu = 0;
    for (int attempt = 0; attempt < 20 && menu == 0; ++attempt) {
        ClickItem(window, "skin_main.ini", "Page3");
        ClickItem(window, "Z472/skin_assignment.ini", "Macro Button1", page->x, page->y);
        WaitUntil([&] { return (menu = WindowOf(program->pid(), window, isMenu)) != 0; }, 1000);
    }
    ASSERT_NE(menu, 0u) << "the key action menu did not open" << program->log();

    // "Combo Key" is the menu's last item but one: up twice from nothing chosen, Enter.
    x_.tapKey("Up");
    x_.tapKey("Up");
    x_.tapKey("Return");
    auto isEditor = [](const ScreenRect& r) {
        return r.width == kEditorWidth && r.height == kEditorHeight;
    };
    ASSERT_TRUE(WaitUntil([&] { return WindowOf(program->pid(), window, isEditor) != 0; }, kStepMs))
        << "the key-combination editor did not open" << program->log();
    // The editor holds the keyboard.
    ASSERT_TRUE(WaitUntil([&] { return !x_.keyboardGrabbable(); }, kStepMs));

    std::unique_ptr<Configurator> destroy;
    if (GetParam() == EndRequest::Terminate)
        program->signal(SIGTERM);
    else
        destroy = Start({"Destroy", "--config-dir", ConfigFolder()}, "destroy.log");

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
    EXPECT_TRUE(x_.keyboardGrabbable());
}

INSTANTIATE_TEST_SUITE_P(SignalAndSecondStart, MacroWindowEndE2eTest,
                         ::testing::Values(EndRequest::Terminate, EndRequest::Destroy),
                         [](const ::testing::TestParamInfo<EndRequest>& info) {
                             return info.param == EndRequest::Terminate ? "Terminate" : "Destroy";
                         });

}  // namespace
}  // namespace z472::e2e
