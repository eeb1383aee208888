// A keyboard this user may not open (its hidraw node refuses with EACCES, as without the udev
// rule) is said to be there, with the command that gives access: the window opens with the
// hint, the status line and the tray's tooltip say it; unplugged, the hint goes and the
// window hides again. With "Hide" the window stays closed and the tooltip still says it.
// The real hidraw backend and device registry run; only the node's opener is the test's.
#include <QSystemTrayIcon>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../core/test_util.h"
#include "hid/hidraw_backend.h"
#include "hid/hidraw_node_info.h"
#include "shell/main_form.h"
#include "shell/tray_icon.h"
#include "shell_test_util.h"
#include "skin/skin.h"
#include "skin/skin_button.h"

namespace z472::shell {
namespace {

using test::TempDir;
using test::WaitFor;

// The keyboard's vendor collection (usage page and usage 0xFF19, report 8, 63 bytes each way).
const std::vector<std::uint8_t> kKeyboardDescriptor = {
    0x06, 0x19, 0xFF, 0x0A, 0x19, 0xFF, 0xA1, 0x01, 0x85, 0x08, 0x15, 0x00, 0x26, 0xFF,
    0x00, 0x75, 0x08, 0x95, 0x3F, 0x09, 0x01, 0x81, 0x02, 0x09, 0x01, 0x91, 0x02, 0xC0};
const char* const kSyspath = "/sys/devices/test/hidraw/hidraw9";

// The kernel's backend with one node of the keyboard that this user may not open.
class RefusedNodeBackend : public hid::HidrawBackend {
public:
    bool start(QString*) override {
        plug();
        return true;
    }
    void plug() {
        hid::HidrawUdevFacts facts;
        facts.syspath = kSyspath;
        facts.devnode = "/dev/hidraw9";
        facts.hidId = "0003:0000062A:00008566";
        facts.usbBcdDevice = "0005";
        facts.usbProductName = "Z472-PLT";
        hid::HidrawNodeInfo info;
        std::string why;
        ASSERT_TRUE(hid::DescribeHidrawNode(facts, kKeyboardDescriptor, info, &why)) << why;
        addNode(std::move(info), [this](const std::string&) {
            ++opens;
            errno = EACCES;
            return -1;
        });
    }
    void unplug() { removeNode(kSyspath); }
    int opens = 0;
};

QString CaptionOf(TForm1& form, std::string_view name) {
    TSkinButton* b = FindButton(form.MainSkin(), name);
    return b ? b->Caption : QStringLiteral("<missing>");
}

struct AccessCase {
    std::vector<std::string> arguments;
    bool windowOpens;
};

class AccessHintTest : public ::testing::TestWithParam<AccessCase> {
protected:
    void SetUp() override {
        ::setenv("XDG_RUNTIME_DIR",
                 runtime_.folder().substr(0, runtime_.folder().size() - 1).c_str(), 1);
        ::setenv("XDG_CURRENT_DESKTOP", "X-Test", 1);
    }
    TempDir config_;
    TempDir runtime_;
};

TEST_P(AccessHintTest, AKeyboardThisUserMayNotOpenIsSaidWithTheFix) {
    ShellOptions options = ParseShellOptions(GetParam().arguments);
    options.configDir = config_.folder();
    options.skinFolder = Z472_BUILT_SKINS;
    RefusedNodeBackend* backend = nullptr;
    options.hidBackend = [&backend] {
        auto owned = std::make_unique<RefusedNodeBackend>();
        backend = owned.get();
        return owned;
    };
    TForm1 form(options);
    ASSERT_EQ(form.StartResultCode(), TForm1::StartResult::Running) << form.StartFailure();
    form.PostCreateInit();
    ASSERT_NE(backend, nullptr);

    ASSERT_TRUE(WaitFor([&] { return !form.AccessHint().isEmpty(); }, 5000));
    const QString hint = form.AccessHint();
    EXPECT_GT(backend->opens, 0);  // the registry tried to claim it
    EXPECT_TRUE(hint.contains("/dev/hidraw9")) << hint.toStdString();
    EXPECT_TRUE(hint.contains("may not open it")) << hint.toStdString();
    EXPECT_TRUE(hint.contains("sudo udevadm trigger --subsystem-match=hidraw"))
        << hint.toStdString();
    EXPECT_FALSE(form.Registry()->AnyDeviceAvailable(false));
    EXPECT_EQ(CaptionOf(form, "Not Support Caption"), "No access to the keyboard: see above");
    EXPECT_TRUE(form.Tray().Icon()->toolTip().contains(hint));
    // The window opens (or not) in the same step that finds the hint.
    EXPECT_EQ(form.isVisible(), GetParam().windowOpens);

    // Unplugged: no hint, no window, the tooltip is the plain hint again.
    backend->unplug();
    ASSERT_TRUE(WaitFor([&] { return form.AccessHint().isEmpty(); }, 5000));
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.Tray().Icon()->toolTip(), ShellTray::kHint);
    EXPECT_NE(CaptionOf(form, "Not Support Caption"), "No access to the keyboard: see above");
}

INSTANTIATE_TEST_SUITE_P(Start, AccessHintTest,
                         ::testing::Values(AccessCase{{}, true}, AccessCase{{"Hide"}, false}));

}  // namespace
}  // namespace z472::shell
