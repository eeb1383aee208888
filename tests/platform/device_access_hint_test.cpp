// The command of the access hint follows where the udev rule is: in a folder udev reads,
// shipped beside the program (build tree or install), or nowhere.
#include "platform/device_access_hint.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "test_util.h"

namespace z472 {
namespace {

void Touch(const std::string& path) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path) << "# rule\n";
}

TEST(DeviceAccessHint, TheCommandFollowsWhereTheRuleIs) {
    test::TempDir dir;
    const std::string udev = dir.folder() + "udev/";
    const std::string prefix = dir.folder() + "prefix/";
    const std::string bin = prefix + "bin/";
    std::filesystem::create_directories(udev);
    std::filesystem::create_directories(bin);
    const std::string apply =
        "sudo udevadm control --reload && sudo udevadm trigger --subsystem-match=hidraw "
        "--action=add";

    // Nowhere: the command writes the rule, then applies it.
    const std::string write = DeviceAccessFixCommand(bin, {udev});
    EXPECT_EQ(write.rfind("echo 'SUBSYSTEM==\"hidraw\", ATTRS{idVendor}==\"062a\", "
                          "ATTRS{idProduct}==\"8566\", TAG+=\"uaccess\"' | sudo tee "
                          "/etc/udev/rules.d/60-brimvale-z472.rules >/dev/null && ",
                          0),
              0u)
        << write;
    EXPECT_NE(write.find(apply), std::string::npos) << write;

    // Installed under a prefix udev does not read: copied from there.
    Touch(prefix + "lib/udev/rules.d/60-brimvale-z472.rules");
    EXPECT_EQ(DeviceAccessFixCommand(bin, {udev}), "sudo cp '" + prefix +
                                                       "lib/udev/rules.d/60-brimvale-z472.rules' " +
                                                       "/etc/udev/rules.d/ && " + apply);

    // Beside the program (a build tree) it is taken first.
    Touch(bin + "60-brimvale-z472.rules");
    EXPECT_EQ(DeviceAccessFixCommand(bin, {udev}),
              "sudo cp '" + bin + "60-brimvale-z472.rules' /etc/udev/rules.d/ && " + apply);

    // In a folder udev reads: udev only has to apply it.
    Touch(udev + "60-brimvale-z472.rules");
    EXPECT_EQ(DeviceAccessFixCommand(bin, {dir.folder() + "other/", udev}), apply);
}

TEST(DeviceAccessHint, APathWithAQuoteStaysOneShellWord) {
    test::TempDir dir;
    const std::string bin = dir.folder() + "it's here/";
    Touch(bin + "60-brimvale-z472.rules");
    EXPECT_EQ(
        DeviceAccessFixCommand(bin, {}).rfind("sudo cp '" + dir.folder() + "it'\\''s here/", 0),
        0u);
}

TEST(DeviceAccessHint, TheHintNamesTheNodeAndTheCommand) {
    EXPECT_EQ(DeviceAccessHint("/dev/hidraw3", "CMD"),
              "The keyboard is plugged in (/dev/hidraw3), but this user may not open it. To "
              "allow it, run: CMD");
}

}  // namespace
}  // namespace z472
